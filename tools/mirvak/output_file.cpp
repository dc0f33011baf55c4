// Temporary file, checked write, flush to disk, rename: POSIX calls, and their MinGW
// counterparts on Windows, where rename does not replace and MoveFileEx does.
#include "tools/mirvak/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/bmp_file.h"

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

#ifdef _WIN32
int ProcessId() { return _getpid(); }
int OpenExclusive(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
std::FILE* StreamOf(int descriptor) { return _fdopen(descriptor, "wb"); }
int FlushToDisk(std::FILE* file) { return _commit(_fileno(file)); }
int CloseDescriptor(int descriptor) { return _close(descriptor); }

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

// Windows' rename refuses an existing target; MoveFileEx replaces a file (never a folder).
bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  reason = LastErrorText();
  return false;
}
int MakeDirectory(const char* path) { return _mkdir(path); }
#else
int ProcessId() { return static_cast<int>(getpid()); }
int OpenExclusive(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
std::FILE* StreamOf(int descriptor) { return fdopen(descriptor, "wb"); }
int FlushToDisk(std::FILE* file) { return fsync(fileno(file)); }
int CloseDescriptor(int descriptor) { return close(descriptor); }

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}
int MakeDirectory(const char* path) { return mkdir(path, 0777); }
#endif

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

// Opens a temporary file of a fresh name beside path; -1 (reason set) when none can be made.
int OpenTemporaryBeside(const std::string& path, std::string& temporary, std::string& reason) {
  static int sequence = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(sequence++);
    const int descriptor = OpenExclusive(temporary.c_str());
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  return -1;
}

}  // namespace

bool WriteBmpAtomically(const DibImage& image, const std::string& path, std::string& reason) {
  std::string temporary;
  const int descriptor = OpenTemporaryBeside(path, temporary, reason);
  if (descriptor < 0) return false;
  std::FILE* file = StreamOf(descriptor);
  if (file == nullptr) {
    reason = std::strerror(errno);
    CloseDescriptor(descriptor);
    std::remove(temporary.c_str());
    return false;
  }
  // errno is cleared first so that a refused block (no system error) reads as such.
  errno = 0;
  bool written = WriteBmp(image.Block(), image.BlockSize(), file) == 1;
  if (!written) reason = errno != 0 ? std::strerror(errno) : "the picture is not a packed bitmap";
  if (written && FlushToDisk(file) != 0) {
    written = false;
    reason = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (written && ReplaceFile(temporary, path, reason)) return true;
  std::remove(temporary.c_str());
  return false;
}

bool MakeFolder(const std::string& path, std::string& reason) {
  if (IsFolder(path)) return true;
  if (MakeDirectory(path.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

}  // namespace mirvak::tool
