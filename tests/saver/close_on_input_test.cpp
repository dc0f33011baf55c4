// When activity ends the full-screen saver: thresholds, the grace period, activation.
#include "saver/close_on_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvak {
namespace {

// The grace period is one second: a move at 999 ms is ignored, one at 1000 ms counts.
constexpr uint32_t kAfterGrace = 1000;

// One input event at a time; the expected result says whether it ends the saver.
struct Event {
  enum Kind { kMove, kPress, kActive, kInactive } kind;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t at_ms = 0;  // since Start
  int closes = 0;
};

Event Move(int32_t x, int32_t y, uint32_t at_ms, int closes) { return {Event::kMove, x, y, at_ms, closes}; }
Event Press(int closes) { return {Event::kPress, 0, 0, 0, closes}; }
Event Active() { return {Event::kActive, 0, 0, 0, 0}; }
Event Inactive(int closes) { return {Event::kInactive, 0, 0, 0, closes}; }

struct Scenario {
  const char* name;
  uint32_t start_ms;
  int has_pointer;
  std::vector<Event> events;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class CloseOnInputScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(CloseOnInputScenario, ClosesExactlyWhenExpected) {
  const Scenario& s = GetParam();
  CloseOnInput close;
  close.Start(s.start_ms, s.has_pointer, 500, 400);
  for (size_t i = 0; i < s.events.size(); ++i) {
    const Event& e = s.events[i];
    int result = 0;
    switch (e.kind) {
      case Event::kMove:
        result = close.MouseMoved(e.x, e.y, s.start_ms + e.at_ms);
        break;
      case Event::kPress:
        result = close.KeyOrButtonPressed();
        break;
      case Event::kActive:
        result = close.ActivationChanged(true);
        break;
      case Event::kInactive:
        result = close.ActivationChanged(false);
        break;
    }
    EXPECT_EQ(result, e.closes) << s.name << ", event " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CloseOnInputScenario,
    ::testing::Values(
        Scenario{"KeyOrButtonClosesAtOnce", 0, 1, {Press(1)}},
        Scenario{"KeyClosesDuringGrace", 0, 1, {Move(900, 900, 10, 0), Press(1)}},
        Scenario{"JitterUpToThresholdKeepsRunning", 0, 1,
                 {Move(510, 400, kAfterGrace, 0), Move(490, 410, kAfterGrace + 5, 0),
                  Move(500, 390, kAfterGrace + 9, 0), Move(500, 400, kAfterGrace + 20, 0)}},
        Scenario{"MoveBeyondThresholdInXCloses", 0, 1, {Move(511, 400, kAfterGrace, 1)}},
        Scenario{"MoveBeyondThresholdInYCloses", 0, 1, {Move(500, 389, kAfterGrace, 1)}},
        // The threshold counts from where the pointer was first seen, not from the last
        // move, so a slow drift ends the saver too.
        Scenario{"SlowDriftCloses", 0, 1,
                 {Move(506, 400, kAfterGrace, 0), Move(511, 400, kAfterGrace + 100, 1)}},
        // The boundary itself: 999 ms after the start is still grace, 1000 ms is not.
        Scenario{"GraceEndsAtOneSecond", 0, 1, {Move(900, 900, 999, 0), Move(900, 900, 1000, 1)}},
        Scenario{"LargeMovesDuringGraceIgnored", 0, 1,
                 {Move(0, 0, 0, 0), Move(1000, 700, kAfterGrace - 1, 0), Move(505, 405, kAfterGrace, 0),
                  Move(560, 400, kAfterGrace + 1, 1)}},
        // Without a known position the first move only sets it.
        Scenario{"FirstMoveSetsPlaceWithoutPointer", 0, 0,
                 {Move(100, 100, kAfterGrace, 0), Move(108, 92, kAfterGrace + 1, 0),
                  Move(100, 111, kAfterGrace + 2, 1)}},
        // The millisecond counter wraps after 49.7 days: during the grace period
        // (start + 1000 past the wrap, the move before or after it) and after it (the
        // move past the wrap, start + 1000 not).
        Scenario{"GraceAcrossCounterWrap", 0xFFFFFF00u, 1,
                 {Move(900, 900, 0x50, 0), Move(900, 900, 0x200, 0), Move(900, 900, kAfterGrace, 1)}},
        Scenario{"GraceEndsAcrossCounterWrap", 0xFFFFFC00u, 1,
                 {Move(900, 900, 999, 0), Move(900, 900, 1200, 1)}},
        Scenario{"ExtremeCoordinatesDoNotOverflow", 0, 1,
                 {Move(INT32_MIN, INT32_MAX, kAfterGrace, 1)}},
        Scenario{"LossOfActivationAfterActiveCloses", 0, 1, {Active(), Inactive(1)}},
        Scenario{"LossOfActivationBeforeActiveIgnored", 0, 1, {Inactive(0), Active(), Inactive(1)}},
        // Once closing, nothing reports a second close.
        Scenario{"ClosesOnlyOnce", 0, 1,
                 {Press(1), Press(0), Move(900, 900, kAfterGrace, 0), Active(), Inactive(0)}}),
    [](const ::testing::TestParamInfo<Scenario>& param_info) { return std::string(param_info.param.name); });

TEST(CloseOnInput, StartResetsAnEarlierClose) {
  CloseOnInput close;
  close.Start(0, true, 0, 0);
  close.ActivationChanged(true);
  ASSERT_TRUE(close.KeyOrButtonPressed());
  close.Start(5000, true, 0, 0);
  EXPECT_FALSE(close.closing);
  EXPECT_FALSE(close.ActivationChanged(false));  // not active since the new start
  EXPECT_TRUE(close.KeyOrButtonPressed());
}

}  // namespace
}  // namespace mirvak
