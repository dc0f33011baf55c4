#include "saver/close_on_input.h"

namespace mirvak {

namespace {

// Distance along one axis in 64 bits, so positions at opposite ends of the range cannot overflow.
int64_t Distance(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return d < 0 ? -d : d;
}

}  // namespace

void CloseOnInput::Start(uint32_t now_ms, int has_pointer, int32_t pointer_x, int32_t pointer_y) {
  start_ms = now_ms;
  has_reference = has_pointer ? 1 : 0;
  reference_x = pointer_x;
  reference_y = pointer_y;
  was_active = 0;
  closing = 0;
}

int CloseOnInput::BeginClosing() {
  if (closing) {
    return 0;
  }
  closing = 1;
  return 1;
}

int CloseOnInput::MouseMoved(int32_t x, int32_t y, uint32_t now_ms) {
  if (closing) {
    return 0;
  }
  if (!has_reference) {
    has_reference = 1;
    reference_x = x;
    reference_y = y;
    return 0;
  }
  // Unsigned difference: correct across the wrap of the millisecond counter.
  if (now_ms - start_ms < kCloseGracePeriodMs) {
    return 0;
  }
  if (Distance(x, reference_x) > kCloseMoveThresholdPixels ||
      Distance(y, reference_y) > kCloseMoveThresholdPixels) {
    return BeginClosing();
  }
  return 0;
}

int CloseOnInput::KeyOrButtonPressed() { return BeginClosing(); }

int CloseOnInput::ActivationChanged(int active) {
  if (active) {
    was_active = 1;
    return 0;
  }
  return was_active ? BeginClosing() : 0;
}

}  // namespace mirvak
