// -fps: the frame rate and load over each second of frames.
#include "x11/fps_meter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mirvak {
namespace {

// Frames every interval_us, each after busy_us of work, for count frames from start.
int64_t ShowFrames(FpsMeter& meter, int64_t start, int64_t interval_us, int64_t busy_us, int count) {
  int64_t now = start;
  for (int i = 0; i < count; ++i) {
    meter.Frame(now, busy_us);
    now += interval_us;
  }
  return now;
}

TEST(FpsMeter, CountsFramesAndWorkOverEachSecond) {
  struct Case {
    int64_t interval_us, busy_us;
    int frames;
    const char* fps;
    const char* load;
  };
  const Case cases[] = {
      {50000, 5000, 21, "FPS: 20.0", "Load: 10.0%"},
      {40000, 40000, 26, "FPS: 25.0", "Load: 100.0%"},
      // Work beyond the time (a clock step) is shown as full load, not more.
      {100000, 250000, 11, "FPS: 10.0", "Load: 100.0%"},
      {250000, 0, 5, "FPS: 4.0", "Load: 0.0%"},
      // A frame every three seconds: each shows the rate over its own gap.
      {3000000, 30000, 2, "FPS: 0.3", "Load: 1.0%"},
  };
  for (const Case& c : cases) {
    FpsMeter meter;
    ShowFrames(meter, 1000000, c.interval_us, c.busy_us, c.frames);
    EXPECT_EQ(meter.FpsLine(), c.fps) << c.interval_us;
    EXPECT_EQ(meter.LoadLine(), c.load) << c.interval_us;
  }
}

TEST(FpsMeter, ShowsNothingBeforeTheFirstSecondAndKeepsTheLastUntilTheNext) {
  FpsMeter meter;
  int64_t now = ShowFrames(meter, 0, 50000, 1000, 20);  // 19 intervals: 0.95 s
  EXPECT_EQ(meter.FpsLine(), "");
  EXPECT_EQ(meter.LoadLine(), "");
  now = ShowFrames(meter, now, 50000, 1000, 1);
  EXPECT_EQ(meter.FpsLine(), "FPS: 20.0");
  // The next second runs slower; until it is over the lines stay.
  now = ShowFrames(meter, now + 50000, 100000, 50000, 9);
  EXPECT_EQ(meter.FpsLine(), "FPS: 20.0");
  ShowFrames(meter, now, 100000, 50000, 1);
  EXPECT_EQ(meter.FpsLine(), "FPS: 10.0");
  EXPECT_EQ(meter.LoadLine(), "Load: 50.0%");
}

}  // namespace
}  // namespace mirvak
