// A folder's entries through the C runtime (POSIX dirent and stat; the Windows CRT's
// _findfirst64 and _stat64), with paths in the process's narrow encoding as every other
// file access here takes them: UTF-8 on Linux and in our programs under Windows, whose
// manifests make UTF-8 the active code page. std::filesystem would do the same, but on
// Windows it links libstdc++'s whole locale and stream machinery into the .scr.
#pragma once

#include <string>
#include <vector>

namespace mirvak {

// Whether path names a folder (symbolic links followed).
bool IsFolderPath(const char* path);

struct FolderEntry {
  std::string name;  // the entry's own name, without the folder
  bool regular_file = false;  // a plain file (symbolic links followed), not a folder or device
};

// The entries of folder other than "." and "..", in the order the system gives them.
// False when the folder cannot be read.
bool ReadFolderEntries(const char* folder, std::vector<FolderEntry>& entries);

// folder and name joined by the platform's separator, with none added after a folder
// that already ends in one (or, on Windows, after a bare drive such as "C:").
std::string JoinFolderPath(const std::string& folder, const std::string& name);

}  // namespace mirvak
