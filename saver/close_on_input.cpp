#include "saver/close_on_input.h"

namespace mirvak {

namespace {

// Distance along one axis in 64 bits, so positions at opposite ends of the range cannot overflow.
int64_t Distance(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return d < 0 ? -d : d;
}

}  // namespace

void CloseOnInput::Start(uint32_t now_ms, bool has_pointer, int32_t pointer_x, int32_t pointer_y) {
  start_ms = now_ms;
  has_reference = has_pointer;
  reference_x = pointer_x;
  reference_y = pointer_y;
  was_active = false;
  closing = false;
}

bool CloseOnInput::BeginClosing() {
  if (closing) {
    return false;
  }
  closing = true;
  return true;
}

bool CloseOnInput::MouseMoved(int32_t x, int32_t y, uint32_t now_ms) {
  if (closing) {
    return false;
  }
  if (!has_reference) {
    has_reference = true;
    reference_x = x;
    reference_y = y;
    return false;
  }
  // Unsigned difference: correct across the wrap of the millisecond counter.
  if (now_ms - start_ms < kCloseGracePeriodMs) {
    return false;
  }
  if (Distance(x, reference_x) > kCloseMoveThresholdPixels ||
      Distance(y, reference_y) > kCloseMoveThresholdPixels) {
    return BeginClosing();
  }
  return false;
}

bool CloseOnInput::KeyOrButtonPressed() { return BeginClosing(); }

bool CloseOnInput::ActivationChanged(bool active) {
  if (active) {
    was_active = true;
    return false;
  }
  return was_active && BeginClosing();
}

}  // namespace mirvak
