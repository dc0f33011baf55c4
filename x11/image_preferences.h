// The user's image preferences, as XScreenSaver's image hacks take them: the
// "Image Manipulation" settings that the daemon's settings program writes to
// ~/.xscreensaver (or, when the user has none, the daemon's defaults in its
// app-defaults file), and the picture helper that picks a file from the folder they
// name, run safely: no shell, its own argv, bounded output and time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirvak {

struct ImagePreferences {
  bool grab_desktop = false;   // grabDesktopImages
  bool choose_random = false;  // chooseRandomImages
  std::string image_directory; // imageDirectory, as written ("~" not expanded)
};

// Reads the three resources from the text of a resource file ("name: value" lines, the
// name optionally after "*" or "xscreensaver."; a line ending in "\" goes on on the
// next). Resources not in text keep the values preferences has; a later line wins.
// Booleans are "True", "on", "yes" or "1" (any case), anything else false.
void ReadImagePreferences(const std::string& text, ImagePreferences* preferences);

// The user's preferences: ~/.xscreensaver when it can be read, else the daemon's
// defaults (/etc/X11/app-defaults/XScreenSaver).
ImagePreferences LoadImagePreferences(const char* home_env);

// The folder to ask the picture helper about: imageDirectory with "~" expanded, when
// chooseRandomImages is on and it is not empty; else empty (the preferences give no
// folder).
std::string PreferredImageFolder(const ImagePreferences& preferences, const char* home_env);

// Where the picture helper is: the first "xscreensaver-getimage-file" on path_env (a
// PATH value; null or empty counts as "/usr/bin:/bin") that may be run, else the one in
// /usr/libexec/xscreensaver (where the daemon's PATH finds it); empty when none is.
std::string FindPictureHelper(const char* path_env);
// The same for another of the daemon's helpers by its name ("xscreensaver-getimage").
std::string FindDaemonHelper(const char* name, const char* path_env);

// One run of the picture helper on a folder: started, its standard output read as it
// comes (at most kHelperOutputLimit bytes), ended at its deadline or with the object.
class PictureHelperRun {
 public:
  static constexpr int32_t kHelperOutputLimit = 4096;

  PictureHelperRun() = default;
  ~PictureHelperRun() { Stop(); }
  PictureHelperRun(const PictureHelperRun&) = delete;
  PictureHelperRun& operator=(const PictureHelperRun&) = delete;

  // Runs program with the single argument folder (standard input from /dev/null,
  // standard error the module's, signals at their defaults), to end by deadline_ms of
  // the monotonic clock. False when it could not be started.
  bool Start(const std::string& program, const std::string& folder, int64_t deadline_ms);
  // The same with arguments of its own (its answer, if any, read relative to "/").
  bool Start(const std::vector<std::string>& argv, int64_t deadline_ms);
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Its output to poll for (-1 when not running).
  int Descriptor() const { return output_; }
  int64_t Deadline() const { return deadline_ms_; }

  enum class State { kRunning, kAnswered, kFailed };
  // Reads what the output holds without waiting and, at its end or at the deadline
  // (now_ms past it), ends the run: kAnswered with *path set to the picture the output's
  // first line names (HelperAnswerPath) when the helper exited with status 0; kFailed
  // otherwise (the helper killed if still running).
  State Read(int64_t now_ms, std::string* path);
  // Whether the last run ended by exiting with status 0 (answer or not).
  bool ExitedWell() const { return exited_well_; }
  // Kills the helper if running and waits for it.
  void Stop();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int64_t deadline_ms_ = 0;
  std::string folder_;
  std::string text_;
  bool overflowed_ = false;
  bool exited_well_ = false;
};

// The helper's answer: its first line, a path relative to folder (as the helper prints
// it) or absolute, when it has no control characters and the output was not cut at the
// limit; else empty.
std::string HelperAnswerPath(const std::string& output, bool overflowed, const std::string& folder);

}  // namespace mirvak
