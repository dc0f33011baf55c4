/*
 * Reads image settings from X resource text, finds a helper program, and runs it as a child whose
 * first output line names a picture. A run goes from Start, which spawns the child with a pipe on
 * its standard output, through repeated Read calls that gather bytes until the output ends, passes
 * the limit or reaches the deadline, to Stop, which kills and reaps whatever is left. The process
 * id is kept both in pid_ and through SetHelperProcess, and the latter is cleared before the child
 * is reaped.
 */
#include "x11/image_preferences.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "x11/module_options.h"
#include "x11/module_signals.h"

extern char** environ;

namespace mirvak {
namespace {

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes above
// 0x7F become where char is signed.
std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  return text.substr(begin, end - begin);
}

bool IsTrue(const std::string& value) {
  std::string lower;
  for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "true" || lower == "on" || lower == "yes" || lower == "1";
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);  // lint: narrow-file-name (POSIX: names are bytes)
  // Failure leaves *text untouched, so a caller can try another file with the same string.
  if (!file) return false;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  *text = buffer.str();
  return true;
}

}  // namespace

void ReadImagePreferences(const std::string& text, ImagePreferences* preferences) {
  std::istringstream lines(text);
  std::string line;
  std::string logical;
  while (std::getline(lines, line)) {
    // The carriage return goes first, as it would otherwise hide a backslash that continues the
    // line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\\') {
      logical += line.substr(0, line.size() - 1);
      continue;
    }
    logical += line;
    const std::string resource = Trimmed(logical);
    // Cleared before any check, so that a skipped comment or a line without a colon does not run
    // into the next one.
    logical.clear();
    const size_t colon = resource.find(':');
    // The colon test has to come first: a resource with a colon is not empty, so resource[0] is a
    // real character.
    if (colon == std::string::npos || resource[0] == '!' || resource[0] == '#') continue;
    std::string name = Trimmed(resource.substr(0, colon));
    // rfind at position 0 is a prefix test. "*imageDirectory" and "xscreensaver.imageDirectory"
    // both become "imageDirectory"; 13 is the length of the second prefix.
    if (name.rfind('*', 0) == 0) {
      name.erase(0, 1);
    } else if (name.rfind("xscreensaver.", 0) == 0) {
      name.erase(0, 13);
    }
    const std::string value = Trimmed(resource.substr(colon + 1));
    if (name == "grabDesktopImages") {
      preferences->grab_desktop = IsTrue(value);
    } else if (name == "chooseRandomImages") {
      preferences->choose_random = IsTrue(value);
    } else if (name == "imageDirectory") {
      preferences->image_directory = value;
    }
  }
}

ImagePreferences LoadImagePreferences(const char* home_env) {
  ImagePreferences preferences;
  std::string text;
  const std::string home = ExpandHome("~", home_env);
  // A result still equal to "~" means that no home was found, so the user's file is passed over.
  if ((home != "~" && ReadText(home + "/.xscreensaver", &text)) ||
      ReadText("/etc/X11/app-defaults/XScreenSaver", &text)) {
    ReadImagePreferences(text, &preferences);
  }
  return preferences;
}

std::string PreferredImageFolder(const ImagePreferences& preferences, const char* home_env) {
  if (!preferences.choose_random || preferences.image_directory.empty()) return std::string();
  return ExpandHome(preferences.image_directory, home_env);
}

std::string FindPictureHelper(const char* path_env) { return FindDaemonHelper("xscreensaver-getimage-file", path_env); }

std::string FindDaemonHelper(const char* name, const char* path_env) {
  const std::string path = path_env != nullptr && *path_env != '\0' ? path_env : "/usr/bin:/bin";
  std::vector<std::string> folders;
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    // Empty pieces are kept here and dropped in the search below: "/usr/bin::/bin" gives
    // "/usr/bin", "" and "/bin".
    folders.push_back(path.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  folders.push_back("/usr/libexec/xscreensaver");
  for (const std::string& folder : folders) {
    // Only absolute folders: an empty or relative entry would run a program of the
    // working folder's.
    if (folder.empty() || folder[0] != '/') continue;
    std::string program = folder + "/" + name;
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  return std::string();
}

std::string HelperAnswerPath(const std::string& output, bool overflowed, const std::string& folder) {
  if (overflowed) return std::string();
  std::string line = output.substr(0, output.find('\n'));
  if (line.empty()) return std::string();
  for (char c : line) {
    // Bytes from 0x80 up pass, so UTF-8 file names are accepted.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::string();
  }
  if (line[0] == '/') return line;
  // Folder "/pics" or "/pics/" with the line "a.jpg" gives "/pics/a.jpg"; an empty folder leaves
  // the line as it is.
  return folder.empty() || folder.back() == '/' ? folder + line : folder + "/" + line;
}

bool PictureHelperRun::Start(const std::string& program, const std::string& folder, int64_t deadline_ms) {
  if (!Start(std::vector<std::string>{program, folder}, deadline_ms)) return false;
  // Set only after the other Start, which resets folder_ to "/".
  folder_ = folder;
  return true;
}

bool PictureHelperRun::Start(const std::vector<std::string>& arguments, int64_t deadline_ms) {
  Stop();
  exited_well_ = false;
  if (arguments.empty()) return false;
  int ends[2];
  // Close-on-exec keeps both pipe ends out of the helper; the copy made on its standard output
  // does not carry the flag.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  // The helper starts with nothing held back and every signal at its default action.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::vector<char>> texts;
  texts.reserve(arguments.size());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) texts.emplace_back(argument.begin(), argument.end());
  // argv takes its pointers only once texts is complete and each terminator is added, since
  // growing a vector could move the bytes they point to.
  for (std::vector<char>& text : texts) {
    text.push_back('\0');
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Held back until the handler knows the helper, which it then ends with the module.
  const EndingSignalsHeld held;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  if (spawned == 0) SetHelperProcess(pid);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The module's copy of the write end must go, or read would never report the end of the output.
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return false;
  }
  // Lets Read empty the pipe and return instead of waiting for more.
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  output_ = ends[0];
  deadline_ms_ = deadline_ms;
  folder_ = "/";
  text_.clear();
  overflowed_ = false;
  return true;
}

PictureHelperRun::State PictureHelperRun::Read(int64_t now_ms, std::string* path) {
  if (pid_ <= 0) return State::kFailed;
  bool ended = false;
  for (;;) {
    char buffer[512];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got > 0) {
      // With 4000 bytes stored and 200 read, room is 96: 96 bytes are kept and the run counts as
      // overflowed. Exactly 4096 bytes in all do not overflow.
      const size_t room = static_cast<size_t>(kHelperOutputLimit) - text_.size();
      text_.append(buffer, std::min(room, static_cast<size_t>(got)));
      if (static_cast<size_t>(got) > room) overflowed_ = true;
      continue;
    }
    if (got == 0) ended = true;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  // An empty pipe or a read error lands here without ended set, so the run goes on until the
  // deadline. Overflow ends it at once.
  if (!ended && !overflowed_ && now_ms < deadline_ms_) return State::kRunning;
  int status = 0;
  bool exited = false;
  if (ended && !overflowed_) {
    // The output closed: the helper is exiting, and its status tells whether it found a
    // picture. One that lingers with its output closed is given a tenth of a second.
    SetHelperProcess(0);  // still a zombie until reaped: its pid cannot be reused
    for (int waited = 0; waited <= 100 && !exited; waited += 5) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        exited = true;
      } else if (got < 0 && errno != EINTR) {
        break;
      } else {
        usleep(5000);
      }
    }
    // The child is reaped, so Stop must not send a signal to this pid, which may now belong to
    // another process.
    if (exited) pid_ = -1;
  }
  Stop();
  if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return State::kFailed;
  // Set before the answer is looked at: a helper that exits with 0 but prints nothing gives
  // kFailed while ExitedWell is true.
  exited_well_ = true;
  *path = HelperAnswerPath(text_, false, folder_);
  return path->empty() ? State::kFailed : State::kAnswered;
}

// Harmless when nothing runs, so Start, Read and the destructor call it freely. The wait may block
// because SIGKILL cannot be caught, and it is repeated when a signal interrupts it.
void PictureHelperRun::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    SetHelperProcess(0);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (output_ >= 0) close(output_);
  output_ = -1;
}

}  // namespace mirvak
