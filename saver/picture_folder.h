// A folder as the picture: its picture files in a shuffled order in which each is shown
// once per round before any repeats, files that cannot be shown dropped as they are met.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/picture_open.h"

namespace mirvak {

// Whether path (UTF-8) names a folder (and not a file).
bool IsPictureFolder(const char* path);

// How far a folder's walk goes: subfolder levels below the folder itself, and entries
// (files and folders) looked at in all.
struct FolderWalkLimits {
  int32_t depth = 8;
  int32_t entries = 100000;
};

// A folder's picture files and whether a bound left some out.
struct FolderListing {
  std::vector<std::string> files;
  bool depth_reached = false;   // a folder below the depth bound was not entered
  bool entries_reached = false; // the walk stopped at the entry bound
};

// The files of the folder and of its subfolders whose names end in a picture extension
// (any case), as full paths (the folder as given, then the names below it, joined with
// the platform's separator). Each folder's names go in byte order, its files and
// subfolders together, so the order is the same on every run. Links to folders are
// followed, but a folder already entered (a loop, or a second link to it) is not entered
// again (on Windows, which gives no folder identity, a link inside a followed link is
// not followed); hidden folders (a name beginning with "." outside Windows, the hidden or system
// attribute on Windows) are left out. Empty when the folder cannot be read.
FolderListing ListFolderPictures(const char* folder, const FolderWalkLimits& limits = FolderWalkLimits{});

// ListFolderPictures' files within the usual bounds.
std::vector<std::string> ListPictureFiles(const char* folder);

// The order in which a folder's pictures are shown.
struct FolderPlaylist {
  std::vector<std::string> files;  // the folder's picture files, in name order
  std::vector<int32_t> round;      // this round's order, indexes into files
  int32_t position = 0;            // next place in round
  std::vector<uint8_t> dropped;    // per file: 1 once it could not be shown
  uint32_t random_state = 1;
};

// Starts a playlist of files with the generator seeded by seed (any value).
void StartPlaylist(FolderPlaylist& playlist, std::vector<std::string> files, uint32_t seed);

// The index of the next file to show, or -1 when every file is dropped. A new round is a
// fresh shuffle of the files not dropped; its first differs from the last one shown
// whenever two or more are left.
int32_t NextPlaylistIndex(FolderPlaylist& playlist);

// Marks a file as one that cannot be shown; it is skipped from then on.
void DropFromPlaylist(FolderPlaylist& playlist, int32_t index);

// Why no picture of a folder could be shown.
enum class FolderPictureResult : int32_t {
  kOpened = 0,
  kNoneReadable,  // no file could be opened (or the folder holds none)
  kAllTwoLevel,   // every file that opened was two-level, which the saver does not show
};

// Opens the next picture of the playlist that can be shown into image (1-bit pictures
// are dropped like unreadable ones when refuse_two_level is true). On kOpened, report
// (may be null) is the opened file's and file_index is its index; otherwise image is
// unchanged and every file is dropped.
FolderPictureResult OpenNextFolderPicture(FolderPlaylist& playlist, bool refuse_two_level, DibImage& image,
                                          PictureOpenReport* report, int32_t* file_index);

// Files of the playlist not dropped.
int32_t PlaylistRemaining(const FolderPlaylist& playlist);

// A folder's restore shows its next picture: it becomes loaded_image before the restore
// copies it. A folder left with one picture keeps the one it has; a file that can no
// longer be opened is skipped, and when none is left loaded_image stays. True when
// loaded_image now holds the next picture. The saver calls this at its restore.
bool TakeNextFolderPicture(FolderPlaylist& playlist, DibImage& loaded_image);

// The first of files that opens (and, with refuse_two_level, is not two-level); the same
// results as OpenNextFolderPicture. For a front end that has listed the folder already.
FolderPictureResult OpenFirstOfFiles(const std::vector<std::string>& files, bool refuse_two_level, DibImage& image,
                                     PictureOpenReport* report);

// The folder's first picture in name order that opens (and, with refuse_two_level, is
// not two-level), for the dialog's preview. Same results as OpenNextFolderPicture.
FolderPictureResult OpenFirstFolderPicture(const char* folder, bool refuse_two_level, DibImage& image,
                                           PictureOpenReport* report);

}  // namespace mirvak
