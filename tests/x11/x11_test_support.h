// What the X11 tests share: an Xvfb of their own, the module started as a process, the
// screen read back, and the shared-memory segments a process made. A test that runs the
// module as another user (the daemon's) gives it copies in a FolderForAnotherUser.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/another_user.h"

namespace mirvak {

// Xvfb on a display number it picks itself, ended with the object.
class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // screen as "WxHxDEPTH"; extra arguments such as "-extension", "MIT-SHM". Returns 0
  // once the server accepts clients.
  int Start(const std::string& screen, const std::vector<std::string>& extra = {});
  const std::string& Name() const { return name_; }
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A started program, its output in a file; killed with the object if still running.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Runs argv with the current environment plus environment ("NAME=value").
  int Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  pid_t Pid() const { return pid_; }
  // When Start was called (wall-clock seconds).
  time_t StartedAt() const { return started_at_; }
  // Waits up to timeout_ms; 1 with the wait status in *status when it ended, else 0.
  int WaitExit(int timeout_ms, int* status);
  // 1 while the process exists and is not a zombie (read from /proc).
  int IsRunning() const;
  void Signal(int signal_number) const;
  std::string Output() const;  // its stdout and stderr so far

 private:
  pid_t pid_ = -1;
  time_t started_at_ = 0;
  int exited_ = 0;
  std::string output_path_;
};

// The program under test, from the build. A process of another user may not reach it
// there: give that one folder.Copy(ModuleProgram()).
std::string ModuleProgram();

// A window's pixels as 0x00RRGGBB, top-down (a TrueColor window of 24 or 32 bits).
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
int ReadWindowPixels(Display* display, Window window, ScreenPixels* out);

// Reads the window until its pixels equal expected (width x height, 0x00RRGGBB,
// stride_pixels apart) or timeout_ms pass. Returns the number of differing pixels at
// the last read (0 when they matched) and describes the first difference in *detail.
int64_t WaitForPixels(Display* display, Window window, const uint32_t* expected,
                      int32_t stride_pixels, int width, int height, int timeout_ms,
                      std::string* detail);

// Running processes (not zombies) whose first argument is program and whose
// environment holds DISPLAY=display, from /proc: the modules started on one test's
// server, whatever other tests run beside it.
std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& display);

// System V shared-memory segments the process created, from /proc/sysvipc/shm; with
// marked_for_removal_only, only those already marked to go with their last detach.
// Segments left behind by an earlier process that had the same pid (an interrupted
// program's, never marked) are told apart by their attach time, before this one started.
int CountSegmentsOf(const ChildProcess& process, bool marked_for_removal_only = false);

// Waits up to timeout_ms for predicate() to hold; returns its last value.
template <typename Predicate>
bool WaitUntil(int timeout_ms, Predicate predicate);

void SleepMsec(int msec);

// Writes an 8-bit PNG of width x height, gray (one byte a pixel) or RGB (three), each
// row filled by fill(y, row) top-down, a row at a time: a large picture of few values
// stays small. True when written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, bool colour,
              const std::function<void(uint32_t y, uint8_t* row)>& fill);

template <typename Predicate>
bool WaitUntil(int timeout_ms, Predicate predicate) {
  for (int waited = 0;; waited += 10) {
    if (predicate()) return true;
    if (waited >= timeout_ms) return false;
    SleepMsec(10);
  }
}

}  // namespace mirvak
