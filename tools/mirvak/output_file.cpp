// Temporary file, checked write, rename: POSIX calls, and their Windows counterparts,
// where rename does not replace and MoveFileEx does, and where the temporary file is
// opened so that the console's interrupt handler may delete it while it is open.
#include "tools/mirvak/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>

#include "image/bmp_file.h"
#include "image/file_path.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mirvak::tool {

namespace {

// The longest file name (one path component) the file systems we write to take:
// 255 bytes on Linux, 255 UTF-16 units on Windows (never more than the UTF-8 bytes).
constexpr size_t kMaxNameBytes = 255;

// The temporary file being written, for the interrupt handler: its path, and whether
// it is set. The handler (a signal handler, or on Windows the console's handler thread)
// reads both and nothing else; a lock-free atomic orders the path's bytes before the
// flag for either.
char g_temporary_path[4096 + 256];
#ifdef _WIN32
// The same name as the system takes it, for the console's handler thread.
wchar_t g_temporary_wide[4096 + 256];
#endif
std::atomic<bool> g_temporary_set{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt handler reads the flag");

bool RememberTemporary(const std::string& path) {
  if (path.size() >= sizeof g_temporary_path) return false;
  g_temporary_set = false;
  std::memcpy(g_temporary_path, path.c_str(), path.size() + 1);
#ifdef _WIN32
  const std::wstring wide = WidePath(path.c_str());
  if (wide.empty() || wide.size() >= sizeof g_temporary_wide / sizeof g_temporary_wide[0]) return false;
  std::memcpy(g_temporary_wide, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
#endif
  g_temporary_set = true;
  return true;
}

void ForgetTemporary() { g_temporary_set = false; }

// Where the last folder separator of path is, npos when it has none.
size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\");
#else
  return path.find_last_of('/');
#endif
}

std::string FolderOf(const std::string& path) {
  const size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// name in the folder of target.
std::string BesideTarget(const std::string& target, const std::string& name) {
  const size_t slash = LastSeparator(target);
  return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

// How a target is written.
enum class TargetKind {
  kReplace,  // a regular file or a free name: temporary file, then rename
  kDirect,   // a device or a named pipe: opened and written as it is
};

#ifdef _WIN32
int ProcessId() { return _getpid(); }

// A UTF-8 name as the system takes it (empty for one that is not UTF-8, which then
// names no file).
std::wstring Wide(const std::string& path) { return WidePath(path.c_str()); }

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, text, sizeof text, nullptr);
  std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

// A console device (NUL, CON, COM1, ...) or a pipe is written directly; everything
// else, folders included (whose rename then fails), goes through a temporary file.
bool ResolveTarget(const std::string& path, std::string& target, TargetKind& kind, std::string&) {
  target = path;
  kind = TargetKind::kReplace;
  HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) kind = TargetKind::kDirect;
  return true;
}

// Shared for deleting, so that the interrupt handler can remove it while it is open.
int OpenNewTemporary(const std::string& path) {
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The C library's words for the system's reason, as the POSIX build gives them.
    switch (GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME: errno = ENOENT; break;
      case ERROR_ACCESS_DENIED: errno = EACCES; break;
      case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
      default: errno = EIO; break;
    }
    return -1;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) CloseHandle(handle);
  return descriptor;
}
int OpenExisting(const std::string& path) { return _wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY); }
int FlushToDisk(std::FILE* file) { return _commit(_fileno(file)); }
int CloseDescriptor(int descriptor) { return _close(descriptor); }

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  reason = LastErrorText();
  return false;
}
int MakeDirectory(const char* path) { return _wmkdir(Wide(path).c_str()); }
int RemoveName(const std::string& path) { return _wremove(Wide(path).c_str()); }

// Windows has no flush of a folder's entries; MoveFileEx's write-through stands for it.
bool SyncFolder(const std::string&, std::string&) { return true; }

BOOL WINAPI OnConsoleInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (g_temporary_set) DeleteFileW(g_temporary_wide);
  // TerminateProcess, not ExitProcess: the main thread may hold the C library's locks.
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}
#else
int ProcessId() { return static_cast<int>(getpid()); }

// Follows symbolic links to the file they finally name (a free name when the last link
// dangles), so that the link stays and its target is replaced.
bool ResolveTarget(const std::string& path, std::string& target, TargetKind& kind, std::string& reason) {
  target = path;
  // A link to a device or a pipe is opened as it is: /dev/stdout's chain ends in a
  // /proc link whose text ("pipe:[123]") names no file.
  struct stat followed;
  if (stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
    kind = TargetKind::kDirect;
    return true;
  }
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0) {
      if (errno == ENOENT) {
        kind = TargetKind::kReplace;
        return true;
      }
      reason = std::strerror(errno);
      return false;
    }
    switch (info.st_mode & S_IFMT) {
      case S_IFREG:
        kind = TargetKind::kReplace;
        return true;
      case S_IFDIR:
        reason = std::strerror(EISDIR);
        return false;
      case S_IFLNK: {
        // The size lstat gives is only a hint (/proc's links report 64 for any text):
        // the buffer grows until the text fits.
        std::vector<char> text(static_cast<size_t>(info.st_size > 255 ? info.st_size : 255) + 2);
        ssize_t length = readlink(target.c_str(), text.data(), text.size());
        while (length >= 0 && static_cast<size_t>(length) >= text.size() && text.size() < 65536) {
          text.resize(text.size() * 2);
          length = readlink(target.c_str(), text.data(), text.size());
        }
        if (length < 0 || static_cast<size_t>(length) >= text.size()) {
          reason = length < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG);
          return false;
        }
        const std::string link(text.data(), static_cast<size_t>(length));
        target = link[0] == '/' ? link : BesideTarget(target, link);
        break;
      }
      default:  // character and block devices, named pipes, sockets
        kind = TargetKind::kDirect;
        return true;
    }
  }
  reason = std::strerror(ELOOP);
  return false;
}

int OpenNewTemporary(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int OpenExisting(const std::string& path) { return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }
int FlushToDisk(std::FILE* file) { return fsync(fileno(file)); }
int CloseDescriptor(int descriptor) { return close(descriptor); }

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;  // lint: narrow-file-name (POSIX)
  reason = std::strerror(errno);
  return false;
}
int MakeDirectory(const char* path) { return mkdir(path, 0777); }
int RemoveName(const std::string& path) { return std::remove(path.c_str()); }  // lint: narrow-file-name (POSIX)

bool SyncFolder(const std::string& folder, std::string& reason) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Some file systems cannot flush a folder (EINVAL); there is nothing more to do then.
  const bool synced = fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!synced) reason = std::strerror(errno);
  close(descriptor);
  return synced;
}

void OnInterrupt(int signal_number) {
  if (g_temporary_set) unlink(g_temporary_path);
  _exit(128 + signal_number);
}
#endif

// Writes the bytes to a stream on the descriptor, flushing them to the disk when asked;
// closes it either way.
bool WriteToDescriptor(int descriptor, const StreamWriter& write, bool sync, std::string& reason) {
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    CloseDescriptor(descriptor);
    return false;
  }
  bool written = write(file, reason);
  if (written && sync && FlushToDisk(file) != 0) {
    written = false;
    reason = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  return written;
}

}  // namespace

bool IsFolder(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
#endif
}

std::string TemporaryName(const std::string& name, int process_id, int sequence) {
  const std::string suffix = ".tmp-" + std::to_string(process_id) + "-" + std::to_string(sequence);
  size_t kept = name.size();
  if (kept + suffix.size() > kMaxNameBytes) {
    kept = kMaxNameBytes - suffix.size();
    // Never cut a UTF-8 character in two: back up over its continuation bytes.
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  }
  return name.substr(0, kept) + suffix;
}

bool OutputWriter::Write(const std::string& path, const StreamWriter& write, std::string& reason) {
  std::string target;
  TargetKind kind = TargetKind::kReplace;
  if (!ResolveTarget(path, target, kind, reason)) return false;
  if (kind == TargetKind::kDirect) {
    const int descriptor = OpenExisting(target);
    if (descriptor < 0) {
      reason = std::strerror(errno);
      return false;
    }
    // A device or pipe cannot be flushed to a disk; the bytes are its reader's now.
    return WriteToDescriptor(descriptor, write, false, reason);
  }

  static int sequence = 0;
  const std::string name = NameOf(target);
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = BesideTarget(target, TemporaryName(name, ProcessId(), sequence++));
    // Remembered before it exists, so that no interrupt finds it unnamed; the name is
    // this process's own, so removing it when it was never made removes nothing else.
    if (!RememberTemporary(temporary)) {
      reason = std::strerror(ENAMETOOLONG);
      return false;
    }
    descriptor = OpenNewTemporary(temporary);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    ForgetTemporary();
    reason = std::strerror(errno);
    return false;
  }
  const bool written = WriteToDescriptor(descriptor, write, sync_each_file_, reason) &&
                       ReplaceFile(temporary, target, reason);
  if (!written) RemoveName(temporary);
  ForgetTemporary();
  if (!written) return false;
  const std::string folder = FolderOf(target);
  bool known = false;
  for (const std::string& f : folders_) known = known || f == folder;
  if (!known) folders_.push_back(folder);
  return true;
}

bool OutputWriter::WriteBmp(const DibImage& image, const std::string& path, std::string& reason) {
  return Write(
      path,
      [&image](std::FILE* file, std::string& why) {
        // errno is cleared first so that a refused block (no system error) reads as such.
        errno = 0;
        if (mirvak::WriteBmp(image.Block(), image.BlockSize(), file)) return true;
        why = errno != 0 ? std::strerror(errno) : "the picture is not a packed bitmap";
        return false;
      },
      reason);
}

bool OutputWriter::Finish(std::string& reason) {
  bool synced = true;
  for (const std::string& folder : folders_) {
    std::string why;
    if (!SyncFolder(folder, why) && synced) {
      synced = false;
      reason = why;
    }
  }
  folders_.clear();
  return synced;
}

void RemoveTemporaryOnInterrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
#endif
}

bool MakeFolder(const std::string& path, std::string& reason) {
  if (IsFolder(path)) return true;
  if (MakeDirectory(path.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

bool FolderNames(const std::string& folder, std::vector<std::string>& names, std::string& reason) {
  names.clear();
#ifdef _WIN32
  _WDIR* dir = _wopendir(Wide(folder).c_str());
  if (dir == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  while (const _wdirent* entry = _wreaddir(dir)) {
    const std::string name = Utf8FromWide(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  _wclosedir(dir);
  return true;
#else
  DIR* dir = opendir(folder.c_str());  // lint: narrow-file-name (POSIX)
  if (dir == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return true;
#endif
}

bool RemoveFile(const std::string& path, std::string& reason) {
  if (RemoveName(path) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace mirvak::tool
