// The millisecond clock: the multimedia timer on Windows, CLOCK_MONOTONIC elsewhere.
#include "filters/millisecond_clock.h"

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#else
#include <time.h>
#endif

namespace mirvak {

uint32_t MillisecondClock() {
#if defined(_WIN32)
  return static_cast<uint32_t>(timeGetTime());
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u +
                                static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);
#endif
}

}  // namespace mirvak
