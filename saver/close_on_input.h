// When user activity ends the full-screen saver: the rules as a small state machine,
// fed with input events and the time, free of any window system.
#pragma once

#include <cstdint>

namespace mirvak {

// The pointer must move more than this many pixels in x or in y from where it was first
// seen; smaller moves are the jitter of a mouse lying on the desk.
inline constexpr int32_t kCloseMoveThresholdPixels = 10;
// Moves in the first second are ignored: Windows and Wine send moves of their own when
// a window appears under the pointer.
inline constexpr uint32_t kCloseGracePeriodMs = 1000;

class CloseOnInput {
 public:
  // Starts watching at now_ms. When the pointer's position is known (has_pointer), it
  // is where the pointer was first seen; otherwise the first move sets that place.
  void Start(uint32_t now_ms, bool has_pointer, int32_t pointer_x, int32_t pointer_y);

  // Each of these is true when the event ends the saver, once; afterwards (closing)
  // every event is false.
  bool MouseMoved(int32_t x, int32_t y, uint32_t now_ms);
  bool KeyOrButtonPressed();
  // Loss of activation counts only after the window has been active once.
  bool ActivationChanged(bool active);

  uint32_t start_ms = 0;
  bool has_reference = false;
  int32_t reference_x = 0;
  int32_t reference_y = 0;
  bool was_active = false;
  bool closing = false;

 private:
  bool BeginClosing();
};

}  // namespace mirvak
