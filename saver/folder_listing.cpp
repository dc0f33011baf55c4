#include "saver/folder_listing.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#endif

#include <cstdint>
#include <cstring>
#include <utility>

namespace mirvak {

namespace {

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

#ifdef _WIN32

bool IsFolderPath(const char* path) {
  struct _stat64 info;
  return path != nullptr && path[0] != '\0' && _stat64(path, &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

bool ReadFolderEntries(const char* folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (folder == nullptr || folder[0] == '\0') return false;
  const std::string pattern = JoinFolderPath(folder, "*");
  struct __finddata64_t found;
  const intptr_t search = _findfirst64(pattern.c_str(), &found);
  if (search == -1) return false;
  do {
    if (IsDotEntry(found.name)) continue;
    FolderEntry entry;
    entry.name = found.name;
    // Devices never show up in a folder's listing; what is not a folder is a file.
    entry.regular_file = (found.attrib & _A_SUBDIR) == 0;
    entries.push_back(std::move(entry));
  } while (_findnext64(search, &found) == 0);
  _findclose(search);
  return true;
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  const bool bare_drive = folder.size() == 2 && last == ':';
  if (last == '\\' || last == '/' || bare_drive) return folder + name;
  return folder + '\\' + name;
}

#else

bool IsFolderPath(const char* path) {
  struct stat info;
  return path != nullptr && path[0] != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadFolderEntries(const char* folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (folder == nullptr || folder[0] == '\0') return false;
  DIR* directory = opendir(folder);
  if (directory == nullptr) return false;
  while (const dirent* found = readdir(directory)) {
    if (IsDotEntry(found->d_name)) continue;
    FolderEntry entry;
    entry.name = found->d_name;
    struct stat info;
    entry.regular_file = stat(JoinFolderPath(folder, entry.name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    entries.push_back(std::move(entry));
  }
  closedir(directory);
  return true;
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

#endif

}  // namespace mirvak
