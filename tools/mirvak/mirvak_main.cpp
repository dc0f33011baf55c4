// mirvak: the picture tool's entry; everything but the process set-up is in commands.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mirvak/arguments.h"
#include "tools/mirvak/commands.h"
#include "tools/mirvak/output_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Standard output is written when the program ends: a full disk or a closed pipe there
// is an output not written, said on standard error.
int FinishStandardOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  const char* reason = errno != 0 ? std::strerror(errno) : "write error";
  std::fprintf(stderr, "mirvak: standard output: not written: %s\n", reason);
  return status == mirvak::tool::kExitSuccess ? mirvak::tool::kExitNotWritten : status;
}

int Run(int argc, char** argv) {
#ifdef _WIN32
  // File names come and go in UTF-8; the console shows them as such.
  SetConsoleOutputCP(CP_UTF8);
#else
  // A write past the file-size limit then fails with EFBIG and is reported, instead of
  // ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  mirvak::tool::RemoveTemporaryOnInterrupt();
  mirvak::tool::Arguments arguments;
  const mirvak::tool::ParseOutcome outcome = mirvak::tool::ParseArguments(argc, argv, arguments);
  if (!outcome.run) {
    std::fputs(outcome.out_text.c_str(), stdout);
    std::fputs(outcome.err_text.c_str(), stderr);
    return FinishStandardOutput(outcome.exit_status);
  }
  const int status = mirvak::tool::RunCommand(arguments, stdout, stderr);
  return FinishStandardOutput(status);
}

}  // namespace

#ifdef _WIN32
// The arguments as the system holds them, in UTF-16, made UTF-8 here: the narrow ones
// are in the ANSI code page, which is UTF-8 only where the manifest is honoured.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, &text[0], bytes, nullptr, nullptr);
    text.pop_back();
    arguments.push_back(std::move(text));
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
