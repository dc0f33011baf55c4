// Folder listing through the standard library's file system support outside Windows
// and the C library's find functions on Windows (which give the hidden and system
// attributes with each name); the playlist's shuffle uses its own small generator so
// that a seed gives the same order everywhere.
#include "saver/picture_folder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include "image/file_path.h"

namespace mirvak {

namespace {

// xorshift32: a generator whose sequence is the same on every platform and library.
uint32_t NextRandom(uint32_t& state) {
  uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

// A uniform value in 0..bound-1 (bound > 0), without the bias of a plain remainder.
uint32_t RandomBelow(uint32_t& state, uint32_t bound) {
  const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  uint32_t value = NextRandom(state);
  while (value >= limit) value = NextRandom(state);
  return value % bound;
}

void NewRound(FolderPlaylist& playlist, int32_t last_shown) {
  playlist.round.clear();
  for (size_t i = 0; i < playlist.files.size(); ++i) {
    if (playlist.dropped[i] == 0) playlist.round.push_back(static_cast<int32_t>(i));
  }
  // Fisher-Yates from the end.
  for (size_t i = playlist.round.size(); i > 1; --i) {
    const uint32_t j = RandomBelow(playlist.random_state, static_cast<uint32_t>(i));
    std::swap(playlist.round[i - 1], playlist.round[j]);
  }
  // No picture twice in a row across the rounds' seam.
  if (playlist.round.size() > 1 && playlist.round.front() == last_shown) {
    const uint32_t j = 1 + RandomBelow(playlist.random_state, static_cast<uint32_t>(playlist.round.size() - 1));
    std::swap(playlist.round[0], playlist.round[j]);
  }
  playlist.position = 0;
}

}  // namespace

bool IsPictureFolder(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::filesystem::path folder;
  if (!PathFromUtf8(path, folder)) return false;
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

namespace {

// One name in a folder, as the walk needs it.
struct FolderEntry {
  std::string name;  // UTF-8
  bool folder = false;
  bool regular = false;
  bool hidden = false;
  bool link = false;  // a link or junction to a folder (Windows only; elsewhere the identity tells)
};

#ifdef _WIN32
constexpr char kSeparator = '\\';
// Attribute bits of the find functions that the C library's header does not name.
constexpr unsigned kReparsePointAttribute = 0x400;

// The names of folder (UTF-8), or false when it cannot be read.
bool ReadFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  std::u16string pattern;
  if (!Utf8ToUtf16(folder.data(), folder.size(), pattern)) return false;
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern = ExtendedLengthForm(pattern + u"*");
  const std::wstring wide(pattern.begin(), pattern.end());
  _wfinddata64_t found;
  const intptr_t search = _wfindfirst64(wide.c_str(), &found);
  if (search == -1) return false;
  do {
    const std::wstring name_wide = found.name;
    if (name_wide == L"." || name_wide == L"..") continue;
    FolderEntry entry;
    entry.name = Utf8FromPath(std::filesystem::path(name_wide));  // lint: narrow-file-name (wide)
    entry.folder = (found.attrib & _A_SUBDIR) != 0;
    entry.regular = !entry.folder;
    entry.hidden = (found.attrib & (_A_HIDDEN | _A_SYSTEM)) != 0;
    entry.link = entry.folder && (found.attrib & kReparsePointAttribute) != 0;
    entries.push_back(std::move(entry));
  } while (_wfindnext64(search, &found) == 0);
  _findclose(search);
  return true;
}

// Windows gives no portable identity for a folder: its full path stands for one, and a
// link is not followed from inside another (see WalkFolder), which ends a loop through
// links that the path does not show.
bool FolderIdentity(const std::string& folder, std::string& identity) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(Utf8Path(folder.c_str()), error);
  if (error) return false;
  identity = Utf8FromPath(resolved);
  for (char& c : identity) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}
#else
constexpr char kSeparator = '/';

bool ReadFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  std::error_code error;
  std::filesystem::directory_iterator it(std::filesystem::path(folder), error);  // lint: narrow-file-name (POSIX)
  if (error) return false;
  for (const std::filesystem::directory_entry& found : it) {
    FolderEntry entry;
    entry.name = found.path().filename().native();
    std::error_code entry_error;
    entry.folder = found.is_directory(entry_error);
    entry.regular = !entry.folder && found.is_regular_file(entry_error);
    entry.hidden = entry.name[0] == '.';
    entries.push_back(std::move(entry));
  }
  return true;
}

// The device and file number of the folder a path finally names.
bool FolderIdentity(const std::string& folder, std::string& identity) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) return false;
  identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  return true;
}
#endif

std::string JoinName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  const bool separated = last == '/' || (kSeparator == '\\' && (last == '\\' || last == ':'));
  return separated ? folder + name : folder + kSeparator + name;
}

struct FolderWalk {
  const FolderWalkLimits& limits;
  FolderListing& listing;
  std::set<std::string> entered;
  int64_t entries_seen = 0;
};

// Walks folder at depth (0 for the folder asked for); false once the entry bound ends it.
// inside_link is true below a followed link (which only Windows reports).
bool WalkFolder(FolderWalk& walk, const std::string& folder, int32_t depth, bool inside_link) {
  std::string identity;
  if (FolderIdentity(folder, identity) && !walk.entered.insert(identity).second) return true;
  std::vector<FolderEntry> entries;
  if (!ReadFolder(folder, entries)) return true;
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    if (walk.entries_seen >= walk.limits.entries) {
      walk.listing.entries_reached = true;
      return false;
    }
    ++walk.entries_seen;
    if (entry.folder) {
      if (entry.hidden || (entry.link && inside_link)) continue;
      if (depth >= walk.limits.depth) {
        walk.listing.depth_reached = true;
        continue;
      }
      if (!WalkFolder(walk, JoinName(folder, entry.name), depth + 1, inside_link || entry.link)) return false;
    } else if (entry.regular && HasPictureExtension(entry.name.c_str())) {
      walk.listing.files.push_back(JoinName(folder, entry.name));
    }
  }
  return true;
}

}  // namespace

FolderListing ListFolderPictures(const char* folder, const FolderWalkLimits& limits) {
  FolderListing listing;
  if (folder == nullptr || folder[0] == '\0' || Utf16Length(folder) < 0) return listing;
  FolderWalk walk{limits, listing, {}, 0};
  WalkFolder(walk, folder, 0, false);
  return listing;
}

std::vector<std::string> ListPictureFiles(const char* folder) { return ListFolderPictures(folder).files; }

void StartPlaylist(FolderPlaylist& playlist, std::vector<std::string> files, uint32_t seed) {
  playlist.files = std::move(files);
  playlist.dropped.assign(playlist.files.size(), 0);
  // xorshift never leaves 0; any other seed works.
  playlist.random_state = seed != 0 ? seed : 0x9E3779B9u;
  NewRound(playlist, -1);
}

int32_t NextPlaylistIndex(FolderPlaylist& playlist) {
  int32_t last_shown = -1;
  for (int32_t pass = 0; pass < 2; ++pass) {
    while (playlist.position < static_cast<int32_t>(playlist.round.size())) {
      const int32_t index = playlist.round[static_cast<size_t>(playlist.position)];
      ++playlist.position;
      if (playlist.dropped[static_cast<size_t>(index)] == 0) return index;
    }
    if (!playlist.round.empty()) last_shown = playlist.round.back();
    NewRound(playlist, last_shown);
  }
  return -1;
}

void DropFromPlaylist(FolderPlaylist& playlist, int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(playlist.dropped.size())) {
    playlist.dropped[static_cast<size_t>(index)] = 1;
  }
}

int32_t PlaylistRemaining(const FolderPlaylist& playlist) {
  return static_cast<int32_t>(std::count(playlist.dropped.begin(), playlist.dropped.end(), 0));
}

namespace {

// Opens files[index] into image when it can be shown; records why not otherwise.
bool OpenShowable(const std::string& file, bool refuse_two_level, DibImage& image, PictureOpenReport* report,
                  bool& two_level_seen, bool& other_refusal_seen) {
  DibImage candidate;
  PictureOpenReport opened;
  if (OpenPicture(file.c_str(), &candidate, &opened) != PictureOpenStatus::kOpened) {
    other_refusal_seen = true;
    return false;
  }
  if (refuse_two_level && candidate.IsBilevel() != 0) {
    two_level_seen = true;
    return false;
  }
  image.MoveFrom(candidate);
  if (report != nullptr) *report = opened;
  return true;
}

FolderPictureResult NoneShowable(bool two_level_seen, bool other_refusal_seen) {
  return two_level_seen && !other_refusal_seen ? FolderPictureResult::kAllTwoLevel
                                               : FolderPictureResult::kNoneReadable;
}

}  // namespace

FolderPictureResult OpenFirstFolderPicture(const char* folder, bool refuse_two_level, DibImage& image,
                                           PictureOpenReport* report) {
  return OpenFirstOfFiles(ListPictureFiles(folder), refuse_two_level, image, report);
}

FolderPictureResult OpenFirstOfFiles(const std::vector<std::string>& files, bool refuse_two_level, DibImage& image,
                                     PictureOpenReport* report) {
  bool two_level_seen = false;
  bool other_refusal_seen = false;
  for (const std::string& file : files) {
    if (OpenShowable(file, refuse_two_level, image, report, two_level_seen, other_refusal_seen)) {
      return FolderPictureResult::kOpened;
    }
  }
  return NoneShowable(two_level_seen, other_refusal_seen);
}

FolderPictureResult OpenNextFolderPicture(FolderPlaylist& playlist, bool refuse_two_level, DibImage& image,
                                          PictureOpenReport* report, int32_t* file_index) {
  bool two_level_seen = false;
  bool other_refusal_seen = false;
  // Each try either succeeds or drops a file, so this ends.
  for (size_t tries = 0; tries <= playlist.files.size(); ++tries) {
    const int32_t index = NextPlaylistIndex(playlist);
    if (index < 0) break;
    if (OpenShowable(playlist.files[static_cast<size_t>(index)], refuse_two_level, image, report, two_level_seen,
                     other_refusal_seen)) {
      if (file_index != nullptr) *file_index = index;
      return FolderPictureResult::kOpened;
    }
    DropFromPlaylist(playlist, index);
  }
  return NoneShowable(two_level_seen, other_refusal_seen);
}

bool TakeNextFolderPicture(FolderPlaylist& playlist, DibImage& loaded_image) {
  if (PlaylistRemaining(playlist) <= 1) return false;
  DibImage next;
  if (OpenNextFolderPicture(playlist, true, next, nullptr, nullptr) != FolderPictureResult::kOpened) return false;
  loaded_image.MoveFrom(next);
  return true;
}

}  // namespace mirvak
