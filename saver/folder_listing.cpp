#include "saver/folder_listing.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <dirent.h>
#endif

#include <cstdint>
#include <cstring>
#include <utility>

#include "image/file_path.h"

namespace mirvak {

namespace {

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

}  // namespace

#ifdef _WIN32

namespace {

// Attribute bit of the find functions that the C runtime's header does not name.
constexpr unsigned kReparsePointAttribute = 0x400;
// The longest path the system takes, in UTF-16 units with the terminating zero.
constexpr size_t kLongestPathUnits = 32768;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool IsFolderPath(const char* path) {
  std::wstring wide;
  if (path == nullptr || path[0] == '\0' || !WidePathFromUtf8(path, wide)) return false;
  // The C runtime's stat refuses a folder written with a separator at the end, except
  // a drive's root ("C:\"), so the separators go unless a root is left.
  while (wide.size() > 1 && IsSeparator(wide.back()) && wide[wide.size() - 2] != L':' &&
         !IsSeparator(wide[wide.size() - 2])) {
    wide.pop_back();
  }
  struct _stat64 info;
  return _wstat64(wide.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

bool ReadFolderEntries(const char* folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (folder == nullptr || folder[0] == '\0') return false;
  std::wstring pattern;
  if (!WidePathFromUtf8(JoinFolderPath(folder, "*").c_str(), pattern)) return false;
  struct _wfinddata64_t found;
  const intptr_t search = _wfindfirst64(pattern.c_str(), &found);
  if (search == -1) return false;
  do {
    FolderEntry entry;
    entry.name = Utf8FromWide(found.name);
    if (IsDotEntry(entry.name)) continue;
    // Devices never show up in a folder's listing; what is not a folder is a file.
    entry.folder = (found.attrib & _A_SUBDIR) != 0;
    entry.regular_file = !entry.folder;
    entry.hidden = (found.attrib & (_A_HIDDEN | _A_SYSTEM)) != 0;
    entry.link = entry.folder && (found.attrib & kReparsePointAttribute) != 0;
    entries.push_back(std::move(entry));
  } while (_wfindnext64(search, &found) == 0);
  _findclose(search);
  return true;
}

bool FolderIdentity(const char* folder, std::string& identity) {
  identity.clear();
  std::wstring wide;
  if (folder == nullptr || folder[0] == '\0' || !WidePathFromUtf8(folder, wide)) return false;
  // The C runtime's own buffer would be MAX_PATH units; a long path needs the system's
  // longest.
  std::wstring full(kLongestPathUnits, L'\0');
  if (_wfullpath(&full[0], wide.c_str(), full.size()) == nullptr) return false;
  full.resize(std::wcslen(full.c_str()));
  // A long path comes back in the extended-length form, a short one without it: the same
  // folder must give the same text either way.
  if (full.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    full.replace(0, 8, L"\\\\");
  } else if (full.compare(0, 4, L"\\\\?\\") == 0) {
    full.erase(0, 4);
  }
  identity = Utf8FromWide(full.c_str());
  for (char& c : identity) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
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
  DIR* directory = opendir(folder);  // lint: narrow-file-name (POSIX names are bytes)
  if (directory == nullptr) return false;
  while (const dirent* found = readdir(directory)) {
    FolderEntry entry;
    entry.name = found->d_name;
    if (IsDotEntry(entry.name)) continue;
    struct stat info;
    if (stat(JoinFolderPath(folder, entry.name).c_str(), &info) == 0) {
      entry.regular_file = S_ISREG(info.st_mode);
      entry.folder = S_ISDIR(info.st_mode);
    }
    entry.hidden = entry.name[0] == '.';
    entries.push_back(std::move(entry));
  }
  closedir(directory);
  return true;
}

bool FolderIdentity(const char* folder, std::string& identity) {
  identity.clear();
  struct stat info;
  if (folder == nullptr || folder[0] == '\0' || stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  return true;
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

#endif

}  // namespace mirvak
