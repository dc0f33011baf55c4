// The millisecond clock's difference across a wrap.
#include "filters/millisecond_clock.h"

#include <gtest/gtest.h>

namespace mirvak {
namespace {

TEST(MillisecondClock, ElapsedTimeIsRightAcrossAWrap) {
  EXPECT_EQ(ElapsedMilliseconds(1000u, 1050u), 50u);
  EXPECT_EQ(ElapsedMilliseconds(0xFFFFFFF0u, 0x10u), 0x20u);
  const uint32_t start = MillisecondClock();
  EXPECT_LT(ElapsedMilliseconds(start, MillisecondClock()), 60000u);
}

}  // namespace
}  // namespace mirvak
