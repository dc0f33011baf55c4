// Drawing geometry and motion of the saver window, as tables of cases.
#include "saver/view_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace mirvak {
namespace {

TEST(HalfRoundedDown, RoundsLikeAnArithmeticShift) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {1, 0}, {7, 3}, {-1, -1}, {-7, -4}, {-6, -3}, {-154, -77}, {INT32_MIN, -1073741824}};
  for (const auto& [value, half] : cases) EXPECT_EQ(HalfRoundedDown(value), half) << value;
}

struct FitCase {
  int32_t w, h, window_w, window_h;
  DrawRect expected;
};

TEST(FitRectangle, ScalesByThePicturesOwnSidesInDoublePrecision) {
  const FitCase cases[] = {
      {640, 480, 1024, 768, {0, 0, 1024, 768}},
      {480, 640, 1024, 768, {224, 0, 576, 768}},
      {1000, 100, 1024, 768, {0, 333, 1024, 102}},
      // 147 * (768 / 147) is just under 768 in double precision.
      {147, 147, 1024, 768, {128, 0, 767, 768}},
      // Wider than tall but narrower in proportion: past the top and bottom.
      {1000, 900, 1024, 768, {0, -77, 1024, 921}},
      // The dialog's frame: 33 x 11 in 90 wide gives 29 high, not 30.
      {33, 11, 90, 90, {0, 30, 90, 29}},
      {1, 1, 1024, 768, {128, 0, 768, 768}},
      {3, 1, 100, 50, {0, 8, 100, 33}},
  };
  for (const FitCase& c : cases) {
    const DrawRect r = FitRectangle(c.w, c.h, c.window_w, c.window_h);
    EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
  }
}

TEST(CentredRectangle, CentresAndShiftsNegativeRoomDown) {
  const FitCase cases[] = {
      {100, 50, 1024, 768, {462, 359, 100, 50}},
      {101, 51, 1024, 768, {461, 358, 101, 51}},
      {1031, 775, 1024, 768, {-4, -4, 1031, 775}},
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},
  };
  for (const FitCase& c : cases) {
    const DrawRect r = CentredRectangle(c.w, c.h, c.window_w, c.window_h);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
  }
}

std::vector<std::pair<int32_t, int32_t>> Cells(int32_t w, int32_t h, int32_t W, int32_t H, bool grid) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  ForEachTileCell(w, h, W, H, grid, [&cells](int32_t x, int32_t y) { cells.emplace_back(x, y); });
  return cells;
}

TEST(TileCells, CoverTheWindowIncludingPartialCells) {
  using Cells_ = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Cells(40, 30, 100, 60, false),
            (Cells_{{0, 0}, {40, 0}, {80, 0}, {0, 30}, {40, 30}, {80, 30}}));
  EXPECT_EQ(Cells(40, 30, 100, 61, false).size(), 9u) << "a partial last band is drawn";
  EXPECT_EQ(Cells(200, 100, 100, 60, false), (Cells_{{0, 0}}));
  EXPECT_TRUE(Cells(0, 30, 100, 60, false).empty());
  EXPECT_TRUE(Cells(40, -30, 100, 60, false).empty()) << "a bad height never loops";
}

TEST(TileCells, GridIsACheckerboardStartingAtZeroThenOneCellIn) {
  using Cells_ = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Cells(30, 20, 100, 60, true),
            (Cells_{{0, 0}, {60, 0}, {30, 20}, {90, 20}, {0, 40}, {60, 40}}));
  // A picture wider than half the window leaves odd bands with one cell or none.
  EXPECT_EQ(Cells(60, 50, 100, 100, true), (Cells_{{0, 0}, {60, 50}}));
  EXPECT_EQ(Cells(120, 50, 100, 100, true), (Cells_{{0, 0}}));
  // Huge pictures stay in range (the loop runs in 64 bits).
  EXPECT_EQ(Cells(0x7FFFFFFF, 0x7FFFFFFF, 100, 100, true), (Cells_{{0, 0}}));
}

TEST(Bounce, TurnsOnReachingTheRightAndOnPassingTheOtherEdges) {
  struct Step {
    Motion before;
    int32_t room_x, room_y;
    Motion after;
  };
  const Step steps[] = {
      // Right edge: reaching the room turns before stepping.
      {{10, 5, 1, 1}, 10, 100, {9, 6, -1, 1}},
      // Bottom edge: only passing it turns.
      {{5, 10, 1, 1}, 100, 10, {6, 11, 1, 1}},
      {{6, 11, 1, 1}, 100, 10, {7, 10, 1, -1}},
      // Left and top: drawn at -1 first, turn on the tick after.
      {{0, 0, -1, -1}, 100, 100, {-1, -1, -1, -1}},
      {{-1, -1, -1, -1}, 100, 100, {0, 0, 1, 1}},
      // Larger than the window along x (room -20): it pans, turning only before it
      // would pass 0 on the right or the room on the left.
      {{-7, 3, 1, 1}, -20, 100, {-6, 4, 1, 1}},
      {{0, 3, 1, 1}, -20, 100, {-1, 4, -1, 1}},
      {{-20, 3, -1, 1}, -20, 100, {-19, 4, 1, 1}},
      {{-19, 3, -1, 1}, -20, 100, {-20, 4, -1, 1}},
      // The same along y, with x fitting (the mixed case), and both axes at once.
      {{10, 0, 1, 1}, 10, -30, {9, -1, -1, -1}},
      {{4, -30, 1, -1}, 10, -30, {5, -29, 1, 1}},
      {{0, 0, 1, 1}, -1, -1, {-1, -1, -1, -1}},
      {{-1, -1, -1, -1}, -1, -1, {0, 0, 1, 1}},
      // Outside the range (a window that shrank): it heads back inside.
      {{5, -40, -1, -1}, -20, -30, {4, -39, -1, 1}},
  };
  for (const Step& s : steps) {
    Motion m = s.before;
    // A window of 200 x 200 and a picture of 200 - room on each side.
    NextBouncePosition(m, 200 - s.room_x, 200 - s.room_y, 200, 200);
    EXPECT_EQ(m.x, s.after.x) << s.before.x << "," << s.before.y;
    EXPECT_EQ(m.y, s.after.y) << s.before.x << "," << s.before.y;
    EXPECT_EQ(m.dx, s.after.dx) << s.before.x << "," << s.before.y;
    EXPECT_EQ(m.dy, s.after.dy) << s.before.x << "," << s.before.y;
  }
}

// A 4000 x 3000 picture on a 1920 x 1080 screen from any start: every position stays
// inside [W - w, 0] x [H - h, 0], so the screen is covered, and the picture travels the
// whole range back and forth.
TEST(Bounce, APictureLargerThanTheWindowPansAcrossIt) {
  for (int32_t r : {0, 7, 2080, 32767}) {
    Motion m;
    m.x = RandomStart(r, 1920 - 4000);
    m.y = RandomStart(r / 3, 1080 - 3000);
    int32_t lowest_x = m.x, highest_x = m.x, lowest_y = m.y, highest_y = m.y;
    for (int tick = 0; tick < 2 * 2080 + 10; ++tick) {
      NextBouncePosition(m, 4000, 3000, 1920, 1080);
      ASSERT_GE(m.x, -2080);
      ASSERT_LE(m.x, 0);
      ASSERT_GE(m.y, -1920);
      ASSERT_LE(m.y, 0);
      lowest_x = std::min(lowest_x, m.x);
      highest_x = std::max(highest_x, m.x);
      lowest_y = std::min(lowest_y, m.y);
      highest_y = std::max(highest_y, m.y);
    }
    EXPECT_EQ(lowest_x, -2080) << r;
    EXPECT_EQ(highest_x, 0) << r;
    EXPECT_EQ(highest_y - lowest_y, 1920) << r;
  }
}

// Mixed: wider than the window, shorter than it. x pans inside [-100, 0]; y bounces as
// a fitting picture does, reaching -1 and room + 1.
TEST(Bounce, MixedAxesPanAndBounceEachByItsOwnRule) {
  Motion m;
  m.x = RandomStart(250, 200 - 300);
  m.y = RandomStart(250, 200 - 50);
  EXPECT_EQ(m.x, -48);
  EXPECT_EQ(m.y, 100);
  int32_t lowest_y = m.y, highest_y = m.y;
  for (int tick = 0; tick < 400; ++tick) {
    NextBouncePosition(m, 300, 50, 200, 200);
    ASSERT_GE(m.x, -100);
    ASSERT_LE(m.x, 0);
    lowest_y = std::min(lowest_y, m.y);
    highest_y = std::max(highest_y, m.y);
  }
  EXPECT_EQ(lowest_y, -1);
  EXPECT_EQ(highest_y, 151);
}

TEST(RandomStart, IsTheRemainderOrZeroWithoutRoomAndInsideTheRangeWhenLarger) {
  EXPECT_EQ(RandomStart(32767, 1000), 767);
  EXPECT_EQ(RandomStart(5, 1000), 5);
  EXPECT_EQ(RandomStart(12345, 0), 0) << "a picture exactly the window's size starts at 0";
  // Larger than the window: minus the remainder by 1 - room, so both ends can be drawn.
  EXPECT_EQ(RandomStart(45, -20), -3);
  EXPECT_EQ(RandomStart(20, -20), -20);
  EXPECT_EQ(RandomStart(21, -20), 0);
  EXPECT_EQ(RandomStart(0, -1), 0);
  EXPECT_EQ(RandomStart(1, -1), -1);
  EXPECT_EQ(RandomStart(32767, 1920 - 4000), -1552);
  EXPECT_EQ(RandomStart(32767, INT32_MIN), -32767);
}

// Every pair of a set of rectangles on a 13 x 9 frame, pixel by pixel: the pieces are
// inside the frame, do not overlap, and cover exactly the pixels of area in the frame
// that cover leaves out. The set reaches past every edge, and far past it.
TEST(AreaOutsideCover, IsThePixelsOfTheAreaLeftUncovered) {
  const int32_t w = 13, h = 9;
  const DrawRect rects[] = {{0, 0, 13, 9},  {2, 3, 5, 4},     {-3, -2, 6, 5},  {10, 6, 8, 8},   {4, -5, 3, 20},
                            {-9, 4, 30, 2}, {3, 4, 1, 1},     {5, 5, 0, 3},    {20, 1, 4, 4},   {2, 3, 6, 4},
                            {1, 2, 5, 4},   {6, 2, 7, 7},     {-2000000000, -2000000000, 2100000000, 2100000000},
                            {12, 8, 2147483647, 2147483647}};
  for (const DrawRect& area : rects) {
    for (const DrawRect& cover : rects) {
      DrawRect pieces[4];
      const int32_t count = AreaOutsideCover(area, cover, w, h, pieces);
      ASSERT_GE(count, 0);
      ASSERT_LE(count, 4);
      std::vector<int> hits(static_cast<size_t>(w * h), 0);
      for (int32_t i = 0; i < count; ++i) {
        const DrawRect& p = pieces[i];
        ASSERT_GT(p.width, 0);
        ASSERT_GT(p.height, 0);
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= w && p.y + p.height <= h);
        for (int32_t y = p.y; y < p.y + p.height; ++y) {
          for (int32_t x = p.x; x < p.x + p.width; ++x) ++hits[static_cast<size_t>(y * w + x)];
        }
      }
      const auto inside = [](const DrawRect& r, int64_t x, int64_t y) {
        return x >= r.x && x < static_cast<int64_t>(r.x) + r.width && y >= r.y && y < static_cast<int64_t>(r.y) + r.height;
      };
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int expected = inside(area, x, y) && !inside(cover, x, y) ? 1 : 0;
          ASSERT_EQ(hits[static_cast<size_t>(y * w + x)], expected)
              << "area " << area.x << "," << area.y << " " << area.width << "x" << area.height << " cover " << cover.x
              << "," << cover.y << " " << cover.width << "x" << cover.height << " pixel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mirvak
