// One saver per monitor: where each stands on a window over several monitors, what
// they compose on the window's one frame (each method's geometry for its own monitor,
// black outside every monitor) and which pictures of a folder they show.
#include "saver/monitor_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "filters/area_shrink.h"
#include "image/bmp_file.h"
#include "image/bmp_load.h"
#include "tests/support/scenery.h"
#include "tests/support/saver_frame.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

namespace fs = std::filesystem;

std::string Text(const DrawRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

std::string Text(const std::vector<DrawRect>& rects) {
  std::string text;
  for (const DrawRect& r : rects) text += (text.empty() ? "" : " | ") + Text(r);
  return text;
}

TEST(MonitorPlaces, EachMonitorsPartOfTheClientAreaInItsCoordinatesOrOneWholePlace) {
  // The two monitors the saver meets most: 1280 x 800 and a 1024 x 768 one beside it.
  const std::vector<DrawRect> pair{{0, 0, 1280, 800}, {1280, 0, 1024, 768}};
  const struct {
    const char* what;
    DrawRect client;
    std::vector<DrawRect> monitors;
    std::vector<DrawRect> places;
  } cases[] = {
      {"one monitor", {0, 0, 1024, 768}, {{0, 0, 1024, 768}}, {{0, 0, 1024, 768}}},
      {"two side by side", {0, 0, 2304, 800}, pair, {{0, 0, 1280, 800}, {1280, 0, 1024, 768}}},
      // The primary on the right: the virtual screen starts left of 0.
      {"virtual screen left of 0",
       {-1024, -100, 2304, 900},
       {{0, 0, 1280, 800}, {-1024, -100, 1024, 768}},
       {{1024, 100, 1280, 800}, {0, 0, 1024, 768}}},
      {"stacked, in the monitors' order",
       {0, -768, 1280, 1568},
       {{0, 0, 1280, 800}, {128, -768, 1024, 768}},
       {{0, 768, 1280, 800}, {128, 0, 1024, 768}}},
      {"a window over part of both, clipped", {1000, 700, 600, 200}, pair, {{0, 0, 280, 100}, {280, 0, 320, 68}}},
      {"a window on one monitor only", {30, 30, 320, 240}, pair, {{0, 0, 320, 240}}},
      {"a window off every monitor", {5000, 0, 320, 240}, pair, {{0, 0, 320, 240}}},
      // One monitor's part is no reason for a place of its own: the whole area is drawn.
      {"a window reaching past its one monitor", {-100, 0, 400, 300}, pair, {{0, 0, 400, 300}}},
      {"no monitors known", {0, 0, 2304, 800}, {}, {{0, 0, 2304, 800}}},
      {"mirrored monitors", {0, 0, 1280, 800}, {{0, 0, 1280, 800}, {0, 0, 1280, 800}}, {{0, 0, 1280, 800}}},
      {"a smaller mirror inside the first", {0, 0, 1920, 1080}, {{0, 0, 800, 600}, {0, 0, 1920, 1080}},
       {{0, 0, 1920, 1080}}},
      {"a mirror beside a third",
       {0, 0, 2304, 800},
       {{0, 0, 1280, 800}, {1280, 0, 1024, 768}, {1280, 0, 1024, 768}},
       {{0, 0, 1280, 800}, {1280, 0, 1024, 768}}},
      {"monitors that overlap in part", {0, 0, 2200, 800}, {{0, 0, 1280, 800}, {1176, 0, 1024, 768}},
       {{0, 0, 2200, 800}}},
      {"empty and inverted monitors", {0, 0, 2304, 800},
       {{0, 0, 1280, 800}, {1280, 0, 0, 768}, {1280, 0, -5, 768}, {1280, 0, 1024, 768}},
       {{0, 0, 1280, 800}, {1280, 0, 1024, 768}}},
      // Edges past 32 bits once a size is added to an origin.
      {"edges past 32 bits",
       {2147483000, 0, 600, 100},
       {{2147483000, 0, 300, 100}, {2147483300, 0, 2147483647, 100}},
       {{0, 0, 300, 100}, {300, 0, 300, 100}}},
      {"an empty client area", {0, 0, 0, 0}, pair, {{0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(MonitorPlaces(c.client, c.monitors)), Text(c.places)) << c.what;
  }
}

using mirvak::testing::Frame;

using mirvak::testing::Options;

// The smallest rectangle holding the frame's lit pixels inside area (empty when none).
DrawRect LitBounds(const Frame& frame, const DrawRect& area) {
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int32_t y = area.y; y < area.y + area.height; ++y) {
    for (int32_t x = area.x; x < area.x + area.width; ++x) {
      if (!frame.Lit(x, y)) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return DrawRect{};
  return DrawRect{left, top, right - left + 1, bottom - top + 1};
}

fs::path SaveNoise(const fs::path& folder, const char* name, int32_t width, int32_t height, uint32_t seed) {
  DibImage picture;
  EXPECT_GT(picture.Create(width, height, kPixelColour), 0);
  testing::PaintNoise(picture, seed);
  const fs::path path = folder / name;
  EXPECT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), path.string().c_str()), 1);
  return path;
}

struct Folder {
  Folder() : path(fs::temp_directory_path() / testing::TestFileName("mirvak_monitors_", "")) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// A landscape picture fitted and a portrait one centred, on the two monitors: each
// drawn within its own monitor by that monitor's geometry, nothing across the bezel,
// and the 32 rows below the smaller monitor black. Over the whole 2304 x 800 window the
// fitted picture would be 2304 x 1440, across both monitors and below the smaller one.
TEST(MonitorSavers, EachMonitorDrawsTheMethodForItselfAndNothingOutsideAnyMonitor) {
  Folder folder;
  const std::vector<DrawRect> places = MonitorPlaces({0, 0, 2304, 800}, {{0, 0, 1280, 800}, {1280, 0, 1024, 768}});
  ASSERT_EQ(places.size(), 2u);
  const struct {
    int32_t view_mode;
    int32_t width, height;
    DrawRect left, right;  // in each monitor's own coordinates
  } cases[] = {
      {kViewFit, 1600, 1000, {0, 0, 1280, 800}, {0, 64, 1024, 640}},
      {kViewFit, 600, 1000, FitRectangle(600, 1000, 1280, 800), FitRectangle(600, 1000, 1024, 768)},
      {kViewCentred, 300, 500, {490, 150, 300, 500}, {362, 134, 300, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.view_mode << ", " << c.width << "x" << c.height);
    const fs::path path = SaveNoise(folder.path, "picture.bmp", c.width, c.height, 77);
    SaverRandom random(3);
    std::vector<MonitorSaver> savers;
    ASSERT_EQ(OpenMonitorSavers(Options(c.view_mode, 1000), random.Source(), path.string().c_str(), places, savers),
              SaverOpenResult::kOpened);
    ASSERT_EQ(savers.size(), 2u);
    Frame frame(2304, 800);
    for (MonitorSaver& m : savers) ASSERT_TRUE(m.saver->Place(frame.buffer, m.place));
    for (SaverEvent event : {SaverEvent::kDissolve, SaverEvent::kDissolve, SaverEvent::kRestore, SaverEvent::kDissolve}) {
      for (MonitorSaver& m : savers) {
        m.saver->Run(event);
        m.saver->FinishStep();
      }
    }
    const DrawRect right{c.right.x + 1280, c.right.y, c.right.width, c.right.height};
    EXPECT_EQ(Text(LitBounds(frame, places[0])), Text(c.left));
    EXPECT_EQ(Text(LitBounds(frame, places[1])), Text(right));
    EXPECT_EQ(Text(LitBounds(frame, DrawRect{1280, 768, 1024, 32})), Text(DrawRect{})) << "below the smaller monitor";
  }
}

// Pictures of one channel each (0 blue, 1 green, 2 red), 120 x 80, in folder.
void SaveChannelPictures(const fs::path& folder, const std::vector<std::pair<const char*, int>>& pictures) {
  for (const auto& [name, channel] : pictures) {
    DibImage picture;
    ASSERT_GT(picture.Create(120, 80, kPixelColour), 0);
    for (int32_t y = 0; y < 80; ++y) {
      uint8_t* row = picture.Bits() + static_cast<ptrdiff_t>(y) * picture.Stride();
      for (int32_t x = 0; x < 120; ++x) row[3 * x + channel] = static_cast<uint8_t>(40 + (x * 7 + y * 13) % 200);
    }
    ASSERT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), (folder / name).string().c_str()), 1);
  }
}

// Which of those a place shows, from its pixels: its channel, or -1 for several or none.
int ChannelShown(const Frame& frame, const DrawRect& place) {
  bool lit[3] = {false, false, false};
  for (int32_t y = place.y; y < place.y + place.height; ++y) {
    for (int32_t x = place.x; x < place.x + place.width; ++x) {
      const uint32_t p = frame.pixels[static_cast<size_t>(y) * frame.buffer.width + x];
      for (int channel = 0; channel < 3; ++channel) lit[channel] = lit[channel] || ((p >> (8 * channel)) & 0xFF) != 0;
    }
  }
  if (lit[0] + lit[1] + lit[2] != 1) return -1;
  return lit[0] ? 0 : (lit[1] ? 1 : 2);
}

// A folder of two pictures (blue and red): the two monitors show different ones from the
// start and after every restore, whatever the shuffle; a picture file shows on both.
TEST(MonitorSavers, AFolderShowsDifferentPicturesOnTheMonitorsAndAFileTheSameOne) {
  Folder folder;
  const fs::path pictures = folder.path / "pictures";
  fs::create_directories(pictures);
  SaveChannelPictures(pictures, {{"blue.bmp", 0}, {"red.bmp", 2}});
  const std::vector<DrawRect> places{{0, 0, 300, 200}, {300, 0, 250, 180}};
  std::set<int> first_on_the_left;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    SaverRandom random(seed);
    std::vector<MonitorSaver> savers;
    ASSERT_EQ(OpenMonitorSavers(Options(kViewCentred, 1000), random.Source(), pictures.string().c_str(), places, savers),
              SaverOpenResult::kOpened);
    ASSERT_EQ(savers.size(), 2u);
    Frame frame(550, 200);
    for (MonitorSaver& m : savers) ASSERT_TRUE(m.saver->Place(frame.buffer, m.place));
    for (int restore = 0; restore < 5; ++restore) {
      for (MonitorSaver& m : savers) m.saver->Run(restore == 0 ? SaverEvent::kDissolve : SaverEvent::kRestore);
      for (MonitorSaver& m : savers) m.saver->Run(SaverEvent::kDissolve);
      const int left = ChannelShown(frame, places[0]), right = ChannelShown(frame, places[1]);
      EXPECT_NE(left, -1) << "restore " << restore;
      EXPECT_NE(right, -1) << "restore " << restore;
      EXPECT_NE(left, right) << "restore " << restore;
      if (restore == 0) first_on_the_left.insert(left);
    }
  }
  EXPECT_EQ(first_on_the_left.size(), 2u) << "the shuffle starts the left monitor with either";

  SaverRandom random(1);
  std::vector<MonitorSaver> savers;
  const fs::path file = pictures / "red.bmp";
  ASSERT_EQ(OpenMonitorSavers(Options(kViewCentred, 1000), random.Source(), file.string().c_str(), places, savers),
            SaverOpenResult::kOpened);
  ASSERT_EQ(savers.size(), 2u);
  EXPECT_EQ(savers[1].saver->Picture().Width(), 120);
  EXPECT_EQ(std::vector<uint8_t>(savers[0].saver->Picture().Bits(), savers[0].saver->Picture().Bits() + 120 * 3),
            std::vector<uint8_t>(savers[1].saver->Picture().Bits(), savers[1].saver->Picture().Bits() + 120 * 3));

  // A source that does not open is the first saver's result, with no savers.
  EXPECT_EQ(OpenMonitorSavers(Options(kViewCentred, 0), random.Source(), (pictures / "none.bmp").string().c_str(),
                              places, savers),
            SaverOpenResult::kCannotOpen);
  EXPECT_TRUE(savers.empty());
}

// Three monitors and a folder of three pictures: each monitor starts with its own, the
// third one as far ahead of the second as the second of the first, whatever the shuffle.
TEST(MonitorSavers, AFolderOfThreeStartsThreeMonitorsOnThreeDifferentPictures) {
  Folder folder;
  SaveChannelPictures(folder.path, {{"blue.bmp", 0}, {"green.bmp", 1}, {"red.bmp", 2}});
  const std::vector<DrawRect> places{{0, 0, 200, 120}, {200, 0, 160, 100}, {360, 0, 180, 120}};
  std::set<int> first_on_the_third;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    SaverRandom random(seed);
    std::vector<MonitorSaver> savers;
    ASSERT_EQ(OpenMonitorSavers(Options(kViewCentred, 1000), random.Source(), folder.path.string().c_str(), places,
                                savers),
              SaverOpenResult::kOpened);
    ASSERT_EQ(savers.size(), 3u);
    Frame frame(540, 120);
    for (MonitorSaver& m : savers) {
      ASSERT_TRUE(m.saver->Place(frame.buffer, m.place));
      m.saver->Run(SaverEvent::kDissolve);
    }
    std::set<int> shown;
    for (const DrawRect& place : places) shown.insert(ChannelShown(frame, place));
    EXPECT_EQ(shown, (std::set<int>{0, 1, 2}));
    first_on_the_third.insert(ChannelShown(frame, places[2]));
  }
  EXPECT_EQ(first_on_the_third.size(), 3u) << "the shuffle starts the third monitor with any of them";
}

// Fit on monitors of different sizes: each saver holds the file's picture shrunk by area
// for its own place, from the file and never from another monitor's shrink; a monitor of
// the first one's size gets the same pixels.
TEST(MonitorSavers, AFittedFileIsShrunkForEachMonitorsOwnSize) {
  Folder folder;
  const fs::path path = SaveNoise(folder.path, "photo.bmp", 400, 300, 9);
  DibImage full;
  ASSERT_EQ(LoadBmpFile(full, path.string().c_str(), nullptr), BmpLoadStatus::kLoaded);
  const std::vector<DrawRect> places{{0, 0, 200, 150}, {200, 0, 110, 100}, {310, 0, 200, 150}};
  SaverRandom random(4);
  std::vector<MonitorSaver> savers;
  ASSERT_EQ(OpenMonitorSavers(Options(kViewFit, 1000), random.Source(), path.string().c_str(), places, savers),
            SaverOpenResult::kOpened);
  ASSERT_EQ(savers.size(), 3u);
  for (size_t i = 0; i < savers.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "monitor " << i);
    const DrawRect fit = FitRectangle(400, 300, places[i].width, places[i].height);
    DibImage expected;
    ASSERT_EQ(ShrinkByArea(full, fit.width, fit.height, expected), kShrinkDone);
    const DibImage& held = savers[i].saver->Picture();
    ASSERT_EQ(held.Width(), fit.width);
    ASSERT_EQ(held.Height(), fit.height);
    ASSERT_EQ(held.BlockSize(), expected.BlockSize());
    EXPECT_EQ(std::vector<uint8_t>(held.Block(), held.Block() + held.BlockSize()),
              std::vector<uint8_t>(expected.Block(), expected.Block() + expected.BlockSize()));
  }
}

// One place is one saver exactly as a lone saver: the same draws from the random source,
// the same frames, in random mode with a folder (the shuffle, the methods, the start).
TEST(MonitorSavers, OnePlaceIsTheLoneSaverFrameForFrame) {
  Folder folder;
  SaveNoise(folder.path, "a.bmp", 90, 60, 5);
  SaveNoise(folder.path, "b.bmp", 40, 70, 6);
  SaveNoise(folder.path, "c.bmp", 130, 30, 7);
  const DrawRect whole{0, 0, 200, 150};
  SaverRandom random_group(11), random_lone(11);
  std::vector<MonitorSaver> savers;
  ASSERT_EQ(OpenMonitorSavers(Options(kViewRandom, 1000), random_group.Source(), folder.path.string().c_str(), {whole},
                              savers),
            SaverOpenResult::kOpened);
  ASSERT_EQ(savers.size(), 1u);
  Saver lone(Options(kViewRandom, 1000), random_lone.Source());
  ASSERT_EQ(lone.Open(folder.path.string().c_str()), SaverOpenResult::kOpened);
  Frame group_frame(200, 150), lone_frame(200, 150);
  ASSERT_TRUE(savers[0].saver->Place(group_frame.buffer, savers[0].place));
  ASSERT_TRUE(lone.Place(lone_frame.buffer, whole));
  for (int tick = 0; tick < 40; ++tick) {
    const SaverEvent event = tick % 5 == 4 ? SaverEvent::kRestore : SaverEvent::kDissolve;
    savers[0].saver->Run(event);
    savers[0].saver->FinishStep();
    lone.Run(event);
    lone.FinishStep();
    ASSERT_EQ(group_frame.pixels, lone_frame.pixels) << "tick " << tick;
  }
}

}  // namespace
}  // namespace mirvak
