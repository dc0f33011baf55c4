// Process start and capture: fork and exec natively, CreateProcessW under Wine, with
// the two streams sent to files and read back once the program has ended.
#include "tests/tools/run_program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/bmp_builder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace mirvak::testing {

namespace {

// The stream's text; Windows' text-mode streams end lines with CR LF, which become LF.
std::string ReadAndRemove(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::remove(path.c_str());
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
#ifdef _WIN32
    // Only the CR of a CR LF pair is skipped, and the LF is kept on the next turn, so "a\r\nb"
    // becomes "a\nb". A CR that is alone or the last byte stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
#endif
    text += static_cast<char>(bytes[i]);
  }
  return text;
}

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
  // The length -1 makes the count include the closing zero: "ab" gives n = 3, and the resize below
  // cuts the string back to 2 characters.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// mirvak.exe sits in tools\mirvak\ of the build tree, two folders above the tests'.
std::wstring ProgramPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  // The first cut drops the program's own name, the next two a folder each: C:\b\tests\tools\t.exe
  // becomes C:\b.
  for (int i = 0; i < 3; ++i) p = p.substr(0, p.find_last_of(L"\\/"));
  return p + L"\\tools\\mirvak\\mirvak.exe";
}

// The argument quoted as the C runtime splits command lines (backslashes before a quote
// are doubled).
std::wstring Quoted(const std::wstring& argument) {
  // Backslashes are counted and held back until the next character shows whether they need
  // doubling. One before a quote comes out as three and the quote; one before a letter stays
  // single.
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled too; otherwise the
  // last would escape it and the next argument would run into this one.
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE InheritableFile(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
// Starts command + arguments (in working_folder when one is given) with its streams in
// the two files (made or emptied) and waits for it; returns its exit status, -1 when it
// did not start or end normally.
int RunAndWait(const std::vector<std::string>& command, const std::vector<std::string>& arguments,
               const std::string& out_path, const std::string& err_path, int64_t file_size_limit,
               const std::string& working_folder = "") {
  std::vector<std::string> words = command;
  words.insert(words.end(), arguments.begin(), arguments.end());
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(127);
    if (file_size_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}
#endif

}  // namespace

ProgramRun RunMirvak(const std::vector<std::string>& arguments, int64_t file_size_limit) {
  ProgramRun run;
  // Names of this run's own: CTest runs several test processes at once in one folder,
  // and under Wine a file just closed by an ended program may stay open a moment longer.
  static int sequence = 0;
#ifdef _WIN32
  const std::string stem = "mirvak_run_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(sequence++);
#else
  const std::string stem = "mirvak_run_" + std::to_string(getpid()) + "_" + std::to_string(sequence++);
#endif
  const std::string out_path = stem + ".out";
  const std::string err_path = stem + ".err";
#ifdef _WIN32
  (void)file_size_limit;
  std::wstring command = Quoted(ProgramPath());
  for (const std::string& a : arguments) command += L" " + Quoted(Wide(a));
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  HANDLE out = InheritableFile(Wide(out_path).c_str());
  HANDLE err = InheritableFile(Wide(err_path).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &info) != 0;
  CloseHandle(out);
  CloseHandle(err);
  if (started) {
    if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(info.hProcess, &code);
      run.exit_status = static_cast<int>(code);
    } else {
      TerminateProcess(info.hProcess, 99);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
#else
  run.exit_status = RunAndWait({MIRVAK_TOOL_PATH}, arguments, out_path, err_path, file_size_limit);
#endif
  run.out = ReadAndRemove(out_path);
  run.err = ReadAndRemove(err_path);
  return run;
}

#ifndef _WIN32
ProgramRun RunMirvakAsUnprivilegedUser(const FolderForAnotherUser& folder, const std::vector<std::string>& arguments) {
  ProgramRun run;
  const std::string program = folder.In("mirvak");
  struct stat info;
  if (stat(program.c_str(), &info) != 0 && folder.Copy(MIRVAK_TOOL_PATH, "mirvak").empty()) return run;
  // Made before the folder is handed over, so that the other user may open them again
  // by name (/dev/stdout is a link to the file) and replace them.
  const std::string out_path = folder.In("mirvak_run.out");
  const std::string err_path = folder.In("mirvak_run.err");
  if (!WriteFileBytes(out_path, {}) || !WriteFileBytes(err_path, {}) || !folder.GiveToUnprivilegedUser()) return run;
  std::vector<std::string> command = AsUnprivilegedUser();
  command.push_back(program);
  run.exit_status = RunAndWait(command, arguments, out_path, err_path, 0, folder.Path());
  run.out = ReadAndRemove(out_path);
  run.err = ReadAndRemove(err_path);
  return run;
}
#endif

bool IsFolder(const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a folder counts as a folder.
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAW found;
  HANDLE handle = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
  if (handle == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered the first entry, so the loop handles it before asking for
  // another.
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const int n = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    names.push_back(utf8);
  } while (FindNextFileW(handle, &found));
  FindClose(handle);
#else
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
#endif
  // The system lists entries in no promised order; sorting by bytes lets tests compare with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Works depth first, because a folder can be removed only once it is empty. The folder itself is
// kept if it exists; otherwise it is made, but its parent must already be there.
void MakeEmptyFolder(const std::string& folder) {
  for (const std::string& name : FolderEntries(folder)) {
    const std::string path = folder + "/" + name;
    if (IsFolder(path)) {
      MakeEmptyFolder(path);
#ifdef _WIN32
      RemoveDirectoryW(Wide(path).c_str());
#else
      rmdir(path.c_str());
#endif
    } else {
      std::remove(path.c_str());
    }
  }
#ifdef _WIN32
  CreateDirectoryW(Wide(folder).c_str(), nullptr);
#else
  mkdir(folder.c_str(), 0777);
#endif
}

}  // namespace mirvak::testing
