// A folder's entries through the C runtime: POSIX dirent and stat, and on Windows the
// CRT's wide find and stat functions on UTF-16 names (image/file_path.h converts them
// exactly both ways), so a folder named in any script is read whatever the code page.
// std::filesystem would serve too, but on Windows it links libstdc++'s whole locale and
// stream machinery into the .scr.
#pragma once

#include <string>
#include <vector>

namespace mirvak {

// Whether path (UTF-8) names a folder (links followed; a separator at the end is allowed).
bool IsFolderPath(const char* path);

struct FolderEntry {
  std::string name;  // the entry's own name (UTF-8), without the folder
  bool regular_file = false;  // a plain file (links followed), not a folder or device
  bool folder = false;        // a folder (links followed)
  // Hidden as the platform has it: the hidden or system attribute on Windows, a name
  // beginning with "." elsewhere.
  bool hidden = false;
  // A folder that is a link or junction (a reparse point). Only Windows says; elsewhere
  // FolderIdentity tells a link's folder from any other.
  bool link = false;
};

// The entries of folder (UTF-8) other than "." and "..", in the order the system gives
// them. False (entries empty) when the folder cannot be read.
bool ReadFolderEntries(const char* folder, std::vector<FolderEntry>& entries);

// A text that is the same for every path naming the same folder: device and file number
// outside Windows. Windows' C runtime gives no such number, so there it is the full path,
// lowercased in ASCII (which does not see through links). False when folder cannot be
// resolved.
bool FolderIdentity(const char* folder, std::string& identity);

// folder and name joined by the platform's separator, with none added after a folder
// that already ends in one (or, on Windows, after a bare drive such as "C:").
std::string JoinFolderPath(const std::string& folder, const std::string& name);

}  // namespace mirvak
