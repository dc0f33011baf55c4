// Runs the built mirvak in a process of its own (natively, or as mirvak.exe under
// Wine) and collects its exit status and both output streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/another_user.h"
#endif

namespace mirvak::testing {

struct ProgramRun {
  int exit_status = -1;  // -1: the program could not be started or did not end
  std::string out;
  std::string err;
};

// Runs mirvak with the arguments (UTF-8) in the current folder. A positive
// file_size_limit caps the bytes any file it writes may hold (POSIX only), so that a
// write fails the way a full disk makes it fail.
ProgramRun RunMirvak(const std::vector<std::string>& arguments, int64_t file_size_limit = 0);

#ifndef _WIN32
// Runs a copy of mirvak in folder, as the unprivileged user when the tests run as root,
// with the folder handed to that user and its output streams in files there. A case that
// names a system path (/dev/stdout) runs this way, so that a slip meets the system's
// permissions and fails the case instead of replacing a system file.
ProgramRun RunMirvakAsUnprivilegedUser(const FolderForAnotherUser& folder, const std::vector<std::string>& arguments);
#endif

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// A fresh, empty folder of that name in the current folder.
void MakeEmptyFolder(const std::string& folder);

bool IsFolder(const std::string& path);

}  // namespace mirvak::testing
