// The millisecond clock the timed filter runners read.
#pragma once

#include <cstdint>

namespace mirvak {

// A millisecond count that only moves forward and wraps at 2^32: timeGetTime on
// Windows, the monotonic clock elsewhere.
uint32_t MillisecondClock();

// Milliseconds from start to end, right across a wrap of the clock.
inline uint32_t ElapsedMilliseconds(uint32_t start, uint32_t end) { return end - start; }

}  // namespace mirvak
