// mirvak: the picture tool's entry; everything but the process set-up is in commands.
#include <csignal>
#include <cstdio>

#include "tools/mirvak/arguments.h"
#include "tools/mirvak/commands.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // File names come and go in UTF-8 (the program's manifest sets its code page); the
  // console shows them as such.
  SetConsoleOutputCP(CP_UTF8);
#else
  // A write past the file-size limit then fails with EFBIG and is reported, instead of
  // ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  mirvak::tool::Arguments arguments;
  const mirvak::tool::ParseOutcome outcome = mirvak::tool::ParseArguments(argc, argv, arguments);
  if (!outcome.run) {
    std::fputs(outcome.out_text.c_str(), stdout);
    std::fputs(outcome.err_text.c_str(), stderr);
    return outcome.exit_status;
  }
  const int status = mirvak::tool::RunCommand(arguments, stdout, stderr);
  if (std::fflush(stdout) != 0) return mirvak::tool::kExitNotWritten;
  return status;
}
