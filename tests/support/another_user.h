// What a test needs to run a program as another user (POSIX): a folder of the test's
// own that this user can enter, holding copies of everything the program reads, and the
// words that start a program as the unprivileged user when the tests run as root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mirvak::testing {

// The unprivileged user and group ("nobody") that root's tests run programs as.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

// A fresh folder under /tmp that every user can enter and read, removed with
// everything in it when the object ends. The build and source trees may sit in a
// folder other users cannot traverse (a checkout in root's home folder), so a program
// run as another user gets copies of its program file, pictures and settings here.
class FolderForAnotherUser {
 public:
  explicit FolderForAnotherUser(const std::string& prefix = "mirvak-shared");
  ~FolderForAnotherUser();
  FolderForAnotherUser(const FolderForAnotherUser&) = delete;
  FolderForAnotherUser& operator=(const FolderForAnotherUser&) = delete;

  // False when the folder could not be made; Path() is empty then.
  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string In(const std::string& name) const { return path_ + "/" + name; }

  // Copies the file in under name (its own last component when empty), readable by
  // every user and executable by every user when the source is executable by its
  // owner. Returns the copy's path, or an empty string when it could not be copied.
  std::string Copy(const std::string& source, const std::string& name = "") const;

  // Hands the folder and what it holds to the unprivileged user, so that a program run
  // as that user may also write there. No-op (true) when not running as root.
  bool GiveToUnprivilegedUser() const;

 private:
  std::string path_;
};

// The words to put before a program's own argv so that it runs as the unprivileged
// user: setpriv when the tests run as root (the XScreenSaver daemon and a test that
// names a system path must not run as root), nothing otherwise.
std::vector<std::string> AsUnprivilegedUser();

}  // namespace mirvak::testing
