// Drives windows from inside a test program: a thread timer runs the test's steps one
// after another while the host's message loop, a dialog's or a message box's runs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace mirvak::testing {

class HostDriver {
 public:
  // A step returns true when it is done; false to be called again on the next tick.
  using Step = std::function<bool()>;

  HostDriver& Then(Step step);
  // A step that waits the given time (measured from when the step is first called).
  HostDriver& Wait(uint32_t ms);

  // Starts ticking, runs the host with the command line, stops; returns the host's result.
  int Run(const char* command_line);
  // For modal calls of the test's own: tick while body runs.
  void During(const std::function<void()>& body);

  // 1 when every step ran to its end before the loop ended.
  int finished = 0;
  // 1 when the watchdog had to end a run that did not end by itself.
  int watchdog_fired = 0;
  uint32_t watchdog_ms = 20000;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Start();
  void Stop();
  void RunSteps();
  void EndEverything();

  std::vector<Step> steps_;
  size_t next_ = 0;
  bool in_step_ = false;
  uint32_t started_ms_ = 0;
  UINT_PTR timer_ = 0;
};

// Milliseconds since an arbitrary start, for waits within steps.
uint32_t NowMs();

// The first visible top-level window of this thread with the class, or null.
HWND FindThreadWindow(const wchar_t* class_name);

// The pixels of a window's client area as 0x00RRGGBB, read back through its device context.
std::vector<uint32_t> ReadClientPixels(HWND hwnd, int* width, int* height);

}  // namespace mirvak::testing
