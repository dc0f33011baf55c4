/*
 * Makes, fills, hands over and removes a temporary folder with POSIX calls. path_ is set only once
 * the folder exists with its final mode, so Made() guards the other steps. Copy leaves the owner
 * alone, so under root GiveToUnprivilegedUser has to come after the copies it should cover.
 */
#include "tests/support/another_user.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace mirvak::testing {

namespace {

// remove() takes both files and empty folders; a nonzero result stops the nftw walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

bool CopyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    // write may take fewer bytes than asked: of 65536 read, 40000 may go first and 25536 on the
    // next pass. A result of 0 counts as failure, so the loop cannot spin.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put <= 0) return false;
      done += put;
    }
  }
}

}  // namespace

FolderForAnotherUser::FolderForAnotherUser(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + ".XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return;
  // mkdtemp makes it 0700; others must enter it and read what it holds.
  if (chmod(pattern.c_str(), 0755) != 0) {
    rmdir(pattern.c_str());
    return;
  }
  path_ = pattern;
}

FolderForAnotherUser::~FolderForAnotherUser() {
  // Depth first, never following a link: only what lies inside the folder goes.
  if (Made()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string FolderForAnotherUser::Copy(const std::string& source, const std::string& name) const {
  if (!Made()) return {};
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole source is the
  // name.
  const std::string leaf = name.empty() ? source.substr(source.find_last_of('/') + 1) : name;
  const std::string target = In(leaf);
  const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return {};
  struct stat info;
  const bool executable = fstat(from, &info) == 0 && (info.st_mode & S_IXUSR) != 0;
  const mode_t mode = executable ? 0755 : 0644;
  const int to = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  bool copied = to >= 0 && CopyBytes(from, to);
  close(from);
  // The mode given to open is masked by the umask; the copy's must hold as it is.
  if (to >= 0) copied = fchmod(to, mode) == 0 && close(to) == 0 && copied;
  if (!copied) {
    std::remove(target.c_str());
    return {};
  }
  return target;
}

bool FolderForAnotherUser::GiveToUnprivilegedUser() const {
  if (!Made()) return false;
  if (geteuid() != 0) return true;
  struct Hand {
    static int Over(const char* path, const struct stat*, int, struct FTW*) {
      return lchown(path, kUnprivilegedUser, kUnprivilegedGroup);
    }
  };
  // lchown changes a link itself, not its target. Its -1 on failure ends the walk and becomes the
  // result here, so one failed entry gives false.
  return nftw(path_.c_str(), Hand::Over, 16, FTW_PHYS) == 0;
}

std::vector<std::string> AsUnprivilegedUser() {
  if (geteuid() != 0) return {};
  // --clear-groups drops root's supplementary groups, which new user and group ids alone would
  // leave in place.
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUnprivilegedUser),
          "--regid=" + std::to_string(kUnprivilegedGroup), "--clear-groups"};
}

}  // namespace mirvak::testing
