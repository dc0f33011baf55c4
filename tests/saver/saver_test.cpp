// The portable saver with a fixed seed: its schedule, the area it hands over (a folder's
// next picture of another size leaves nothing of the one before), its sources' results,
// two savers side by side on one frame, and the per-process seed.
#include "saver/saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/bmp_file.h"
#include "tests/support/saver_frame.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

namespace fs = std::filesystem;

// A picture whose pixels are only in one channel (0 blue, 2 red), in a pattern that the
// dissolve does not wipe out at once.
void PaintChannel(DibImage& image, int32_t width, int32_t height, int channel, int32_t kind = kPixelColour) {
  ASSERT_GT(image.Create(width, height, kind), 0);
  if (kind != kPixelColour) return;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride();
    for (int32_t x = 0; x < width; ++x) row[3 * x + channel] = static_cast<uint8_t>(40 + (x * 7 + y * 13) % 200);
  }
}

// ChannelPicture(w, h, c) as a declaration: DibImage cannot be copied.
#define CHANNEL_PICTURE(name, ...) \
  DibImage name;                   \
  PaintChannel(name, __VA_ARGS__)

void Save(const DibImage& image, const fs::path& path) {
  ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.string().c_str()), 1);
}

struct Folder {
  Folder() : path(fs::temp_directory_path() / testing::TestFileName("mirvak_saver_", "")) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

using mirvak::testing::Frame;

using mirvak::testing::Options;

// The events Advance runs at each of the times, in order, with a restore every 120 ms.
TEST(Saver, AdvanceRunsTheDissolveThenTheRestoreAndNeverMakesUpALateOne) {
  CHANNEL_PICTURE(picture, 20, 10, 0);
  SaverRandom random(1);
  Saver saver(Options(kViewCentred, 120), random.Source());
  ASSERT_EQ(saver.OpenPicture(picture), SaverOpenResult::kOpened);
  Frame frame(64, 48);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 64, 48}));
  EXPECT_EQ(saver.NextDeadline(), -1) << "not scheduled before Begin";
  saver.Begin(1000);
  const struct {
    int64_t now;
    std::vector<SaverEvent> events;
    int64_t next_deadline;
  } steps[] = {
      {1000, {SaverEvent::kDissolve}, 1050},
      {1049, {}, 1050},
      {1050, {SaverEvent::kDissolve}, 1100},
      {1100, {SaverEvent::kDissolve}, 1120},
      {1120, {SaverEvent::kRestore}, 1150},
      // 180 ms late: one dissolve, and the restore due at 1240 once; then both one
      // interval after now.
      {1330, {SaverEvent::kDissolve, SaverEvent::kRestore}, 1380},
      {1380, {SaverEvent::kDissolve}, 1430},
  };
  for (const auto& step : steps) {
    std::vector<SaverEvent> events;
    for (SaverEvent e; (e = saver.Advance(step.now)) != SaverEvent::kNone;) events.push_back(e);
    EXPECT_EQ(events, step.events) << "at " << step.now;
    EXPECT_EQ(saver.NextDeadline(), step.next_deadline) << "at " << step.now;
  }
  EXPECT_EQ(saver.RestoreIntervalMs(), 120u);

  CHANNEL_PICTURE(still, 20, 10, 0);
  Saver never(Options(kViewCentred, 0), random.Source());
  ASSERT_EQ(never.OpenPicture(still), SaverOpenResult::kOpened);
  ASSERT_TRUE(never.Place(frame.buffer, DrawRect{0, 0, 64, 48}));
  never.Begin(0);
  for (int64_t now = 0; now < 100000; now += 50) EXPECT_NE(never.Advance(now), SaverEvent::kRestore);

  // A dissolve interval of 0: one dissolve for each now, so that the front end's loop
  // ends and the restore gets its turn.
  CHANNEL_PICTURE(eager_picture, 20, 10, 0);
  SaverOptions eager_options = Options(kViewCentred, 100);
  eager_options.dissolve_interval_ms = 0;
  Saver eager(eager_options, random.Source());
  ASSERT_EQ(eager.OpenPicture(eager_picture), SaverOpenResult::kOpened);
  ASSERT_TRUE(eager.Place(frame.buffer, DrawRect{0, 0, 64, 48}));
  eager.Begin(0);
  const std::pair<int64_t, std::vector<SaverEvent>> eager_steps[] = {
      {0, {SaverEvent::kDissolve}},
      {10, {SaverEvent::kDissolve}},
      {100, {SaverEvent::kDissolve, SaverEvent::kRestore}},
  };
  for (const auto& [now, expected] : eager_steps) {
    std::vector<SaverEvent> events;
    for (int call = 0; call < 4; ++call) {
      const SaverEvent e = eager.Advance(now);
      if (e == SaverEvent::kNone) break;
      events.push_back(e);
    }
    EXPECT_EQ(events, expected) << "at " << now;
  }
}

// A dissolve event shows the picture as it was and takes its step only when finished;
// the restore brings the picture back.
TEST(Saver, TheStepFollowsThePresentAndTheRestoreBringsThePictureBack) {
  CHANNEL_PICTURE(picture, 30, 20, 2);
  DibImage original;
  ASSERT_NE(original.CopyFrom(picture), 0);
  SaverRandom random(3);
  Saver saver(Options(kViewCentred, 1000), random.Source());
  ASSERT_EQ(saver.OpenPicture(picture), SaverOpenResult::kOpened);
  Frame frame(30, 20);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 30, 20}));
  auto same_as_original = [&] {
    const DibImage& working = saver.Animation().working_image;
    return working.BlockSize() == original.BlockSize() &&
           std::equal(working.Block(), working.Block() + working.BlockSize(), original.Block());
  };
  saver.Run(SaverEvent::kDissolve);
  EXPECT_TRUE(same_as_original()) << "the step waits for the present";
  EXPECT_EQ(frame.pixels[0] & 0xFFu, 0u);
  EXPECT_NE(frame.pixels[0] & 0xFF0000u, 0u) << "the frame shows the picture";
  saver.FinishStep();
  EXPECT_FALSE(same_as_original());
  saver.Run(SaverEvent::kRestore);
  EXPECT_TRUE(same_as_original());
  EXPECT_TRUE(saver.StepsSucceeded());
}

// A folder of a 200 x 200 picture (blue only) and a 400 x 100 one (red only): after each
// restore the whole frame is handed over and, at the next dissolve, the frame shows the
// new picture alone, in every display method, whichever comes first.
TEST(Saver, AFoldersNextPictureOfAnotherSizeShowsAlone) {
  Folder folder;
  {
    CHANNEL_PICTURE(picture, 200, 200, 0);
    Save(picture, folder.path / "a.bmp");
  }
  {
    CHANNEL_PICTURE(picture, 400, 100, 2);
    Save(picture, folder.path / "b.bmp");
  }
  constexpr int32_t kWidth = 640, kHeight = 400;
  for (int32_t mode = kViewFit; mode <= kViewMoving; ++mode) {
    std::vector<int32_t> first_widths;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " seed " << seed);
      SaverRandom random(seed);
      Saver saver(Options(mode, 1000), random.Source());
      ASSERT_EQ(saver.Open(folder.path.string().c_str()), SaverOpenResult::kOpened);
      Frame frame(kWidth, kHeight);
      ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight}));
      first_widths.push_back(saver.Picture().Width());
      for (int restore = 0; restore < 3; ++restore) {
        for (int tick = 0; tick < 4; ++tick) {
          saver.Run(SaverEvent::kDissolve);
          saver.FinishStep();
        }
        saver.Run(SaverEvent::kRestore);
        const DrawRect whole{0, 0, kWidth, kHeight};
        const DrawRect area = saver.HandoverArea();
        EXPECT_EQ(std::make_pair(area.x, area.y), std::make_pair(whole.x, whole.y));
        EXPECT_EQ(std::make_pair(area.width, area.height), std::make_pair(whole.width, whole.height));
        saver.Run(SaverEvent::kDissolve);
        // The new picture's channel only, and the old one's nowhere.
        const bool now_red = saver.Animation().loaded_image.Width() == 400;
        const uint32_t old_channel = now_red ? 0x0000FFu : 0xFF0000u;
        int64_t old_pixels = 0, lit = 0;
        for (uint32_t p : frame.pixels) {
          old_pixels += (p & old_channel) != 0;
          lit += (p & 0xFFFFFFu) != 0;
        }
        EXPECT_EQ(old_pixels, 0) << "restore " << restore;
        EXPECT_GT(lit, 0);
        saver.FinishStep();
      }
    }
    EXPECT_NE(std::count(first_widths.begin(), first_widths.end(), 200), 0) << "the seeds start with each";
    EXPECT_NE(std::count(first_widths.begin(), first_widths.end(), 400), 0) << "the seeds start with each";
  }
}

// Waits for the next picture to be prepared on the saver's worker; a stuck worker ends
// the test after a generous while instead of hanging.
namespace {
bool WaitForNextPicture(const Saver& saver) {
  for (int i = 0; i < 20000 && !saver.NextPictureReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return saver.NextPictureReady();
}
}  // namespace

// A picture the front end names for the next restore, once prepared: that restore shows
// it alone (the whole place handed over, nothing of the one before), once; one that does
// not open, or is two-level, leaves the current picture, restored as without it.
TEST(Saver, TheNextPictureNamedShowsAtTheRestoreInsteadOfTheCurrent) {
  Folder folder;
  CHANNEL_PICTURE(blue, 120, 80, 0);
  {
    CHANNEL_PICTURE(red, 300, 90, 2);
    Save(red, folder.path / "red.bmp");
    DibImage bilevel;
    ASSERT_NE(bilevel.Create(16, 16, kPixelBilevel), 0);
    Save(bilevel, folder.path / "two-level.bmp");
  }
  constexpr int32_t kWidth = 320, kHeight = 200;
  const auto lit_channels = [](const Frame& frame) {
    int channels = 0;
    for (uint32_t p : frame.pixels) channels |= ((p & 0xFFu) != 0 ? 1 : 0) | ((p & 0xFF0000u) != 0 ? 2 : 0);
    return channels;
  };
  const struct {
    const char* name;
    int channels_after;  // 1 blue, 2 red
    int32_t width_after;
  } cases[] = {{"red.bmp", 2, 300}, {"missing.bmp", 1, 120}, {"two-level.bmp", 1, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaverRandom random(7);
    Saver saver(Options(kViewCentred, 1000), random.Source());
    DibImage start;
    ASSERT_TRUE(start.CopyFrom(blue));
    ASSERT_EQ(saver.OpenPicture(start), SaverOpenResult::kOpened);
    Frame frame(kWidth, kHeight);
    ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight}));
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
    EXPECT_EQ(lit_channels(frame), 1);
    saver.SetNextPicture((folder.path / c.name).string());
    EXPECT_TRUE(saver.HasNextPicture());
    ASSERT_TRUE(WaitForNextPicture(saver));
    saver.Run(SaverEvent::kRestore);
    EXPECT_FALSE(saver.HasNextPicture()) << "taken by the restore, asked again for the next";
    saver.Run(SaverEvent::kDissolve);
    EXPECT_EQ(lit_channels(frame), c.channels_after);
    EXPECT_EQ(saver.Animation().loaded_image.Width(), c.width_after);
    saver.FinishStep();
    // The restore after it restores the picture it now has.
    saver.Run(SaverEvent::kRestore);
    saver.Run(SaverEvent::kDissolve);
    EXPECT_EQ(lit_channels(frame), c.channels_after);
  }
}

// Without a change of picture or method the restore hands over what it drew; a dissolve
// hands over the composed area, the grid its cells.
TEST(Saver, HandsOverTheComposedAreaOtherwise) {
  Frame frame(100, 80);
  for (const auto& [mode, expected, grid] :
       {std::tuple{kViewCentred, CentredRectangle(30, 20, 100, 80), false}, std::tuple{kViewFit, FitRectangle(30, 20, 100, 80), false},
        std::tuple{kViewTiled, DrawRect{0, 0, 100, 80}, false}, std::tuple{kViewGrid, DrawRect{0, 0, 100, 80}, true}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    CHANNEL_PICTURE(picture, 30, 20, 2);
    SaverRandom random(9);
    Saver saver(Options(mode, 1000), random.Source());
    ASSERT_EQ(saver.OpenPicture(picture), SaverOpenResult::kOpened);
    ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 100, 80}));
    for (SaverEvent event : {SaverEvent::kDissolve, SaverEvent::kRestore}) {
      saver.Run(event);
      const DrawRect area = saver.HandoverArea();
      EXPECT_EQ(area.x, expected.x);
      EXPECT_EQ(area.y, expected.y);
      EXPECT_EQ(area.width, expected.width);
      EXPECT_EQ(area.height, expected.height);
      EXPECT_EQ(saver.HandsOverGridCells(), grid);
    }
  }
}

// Random mode blacks the frame out at each restore and hands it all over.
TEST(Saver, RandomModesRestoreHandsOverTheWholeBlackFrame) {
  CHANNEL_PICTURE(picture, 30, 20, 2);
  SaverRandom random(5);
  Saver saver(Options(kViewRandom, 1000), random.Source());
  ASSERT_EQ(saver.OpenPicture(picture), SaverOpenResult::kOpened);
  Frame frame(100, 80);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 100, 80}));
  saver.Run(SaverEvent::kDissolve);
  saver.Run(SaverEvent::kRestore);
  for (uint32_t p : frame.pixels) ASSERT_EQ(p, 0u);
  EXPECT_EQ(saver.HandoverArea().width, 100);
  EXPECT_EQ(saver.HandoverArea().height, 80);
  EXPECT_FALSE(saver.HandsOverGridCells());
}

TEST(Saver, OpenGivesAPortableResultForEverySource) {
  Folder folder;
  const fs::path empty = folder.path / "empty";
  const fs::path two_level = folder.path / "two_level";
  const fs::path broken = folder.path / "broken";
  fs::create_directories(empty);
  fs::create_directories(two_level);
  fs::create_directories(broken);
  {
    CHANNEL_PICTURE(picture, 8, 8, 0, kPixelBilevel);
    Save(picture, two_level / "a.bmp");
  }
  {
    CHANNEL_PICTURE(picture, 8, 8, 0, kPixelBilevel);
    Save(picture, folder.path / "bilevel.bmp");
  }
  {
    CHANNEL_PICTURE(picture, 8, 8, 0);
    Save(picture, folder.path / "colour.bmp");
  }
  { std::FILE* f = std::fopen((broken / "x.bmp").string().c_str(), "wb"); std::fputs("BMnot", f); std::fclose(f); }
  const struct {
    fs::path path;
    bool refuse_two_level;
    SaverOpenResult result;
    bool reason;
  } cases[] = {
      {folder.path / "colour.bmp", true, SaverOpenResult::kOpened, false},
      {folder.path / "missing.bmp", true, SaverOpenResult::kCannotOpen, true},
      {broken / "x.bmp", true, SaverOpenResult::kCannotOpen, true},
      {folder.path / "bilevel.bmp", true, SaverOpenResult::kTwoLevel, false},
      {folder.path / "bilevel.bmp", false, SaverOpenResult::kOpened, false},
      {two_level, true, SaverOpenResult::kTwoLevel, false},
      {empty, true, SaverOpenResult::kNoneLeft, false},
      {broken, true, SaverOpenResult::kNoneLeft, false},
      {"", true, SaverOpenResult::kCannotOpen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    SaverRandom random(1);
    Saver saver(Options(kViewFit, 0), random.Source());
    EXPECT_EQ(saver.Open(c.path.string().c_str(), c.refuse_two_level), c.result);
    EXPECT_EQ(!saver.OpenReason().empty(), c.reason) << saver.OpenReason();
  }
  // The built-in sample, and no animation on a two-level picture.
  SaverRandom random(1);
  Saver sample(Options(kViewFit, 0), random.Source());
  ASSERT_EQ(sample.OpenSample(), SaverOpenResult::kOpened);
  EXPECT_EQ(sample.Picture().Width(), 640);
  Saver bilevel(Options(kViewFit, 0), random.Source());
  ASSERT_EQ(bilevel.Open((folder.path / "bilevel.bmp").string().c_str(), false), SaverOpenResult::kOpened);
  Frame frame(16, 16);
  EXPECT_FALSE(bilevel.Place(frame.buffer, DrawRect{0, 0, 16, 16}));
  EXPECT_FALSE(bilevel.Running());
}

// Two savers on the halves of one frame: each composes and hands over only inside its
// own rectangle, whatever its picture's size.
TEST(Saver, TwoSaversSideBySideKeepToTheirRectangles) {
  Frame frame(200, 100);
  const DrawRect left{0, 0, 100, 100}, right{100, 0, 100, 100};
  SaverRandom random_left(1), random_right(2);
  Saver a(Options(kViewTiled, 1000), random_left.Source());
  Saver b(Options(kViewMoving, 1000), random_right.Source());
  CHANNEL_PICTURE(blue, 30, 40, 0);
  CHANNEL_PICTURE(red, 150, 120, 2);  // larger than its rectangle: it pans
  ASSERT_EQ(a.OpenPicture(blue), SaverOpenResult::kOpened);
  ASSERT_EQ(b.OpenPicture(red), SaverOpenResult::kOpened);
  ASSERT_TRUE(a.Place(frame.buffer, left));
  ASSERT_TRUE(b.Place(frame.buffer, right));
  for (int tick = 0; tick < 5; ++tick) {
    for (Saver* s : {&a, &b}) {
      s->Run(tick == 3 ? SaverEvent::kRestore : SaverEvent::kDissolve);
      const DrawRect area = s->HandoverArea();
      const DrawRect& place = s == &a ? left : right;
      EXPECT_GE(area.x, place.x);
      EXPECT_LE(area.x + area.width, place.x + place.width);
      EXPECT_GE(area.y, place.y);
      EXPECT_LE(area.y + area.height, place.y + place.height);
      s->FinishStep();
    }
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 200; ++x) {
        const uint32_t p = frame.pixels[static_cast<size_t>(y) * 200 + x];
        ASSERT_EQ(p & (x < 100 ? 0xFF0000u : 0x0000FFu), 0u) << x << "," << y << " tick " << tick;
      }
    }
  }
}

// A folder's shuffle is seeded by two draws of the saver's source, the first the high
// bits: the saver's first picture is the one a playlist seeded so opens first.
TEST(Saver, AFoldersShuffleTakesItsSeedFromTwoDraws) {
  Folder folder;
  for (int32_t i = 0; i < 6; ++i) {
    CHANNEL_PICTURE(picture, 10 + i, 8, 0);
    Save(picture, folder.path / ("p" + std::to_string(i) + ".bmp"));
  }
  struct Draws {
    int32_t values[2];
    int32_t taken = 0;
    static int32_t Next(void* context) {
      auto* self = static_cast<Draws*>(context);
      return self->taken < 2 ? self->values[self->taken++] : 0;
    }
  };
  const std::string path = folder.path.string();
  const std::pair<int32_t, int32_t> pairs[] = {{1, 2}, {2, 1}, {100, 7}, {7, 100}, {32767, 0},
                                               {0, 32767}, {12345, 54}, {54, 12345}};
  for (const auto& [high, low] : pairs) {
    Draws draws{{high, low}};
    Saver saver(Options(kViewCentred, 1000), RandomSource{Draws::Next, &draws});
    ASSERT_EQ(saver.Open(path.c_str()), SaverOpenResult::kOpened);
    FolderPlaylist playlist;
    StartPlaylist(playlist, ListPictureFiles(path.c_str()), static_cast<uint32_t>(high) << 15 | static_cast<uint32_t>(low));
    DibImage first;
    ASSERT_EQ(OpenNextFolderPicture(playlist, true, first, nullptr, nullptr), FolderPictureResult::kOpened);
    EXPECT_EQ(saver.Picture().Width(), first.Width()) << "draws " << high << ", " << low;
  }
}

// Processes started in the same second (the same nanoseconds, even) get different seeds
// from their ids, and a clock that moves by a nanosecond gives another seed too.
TEST(SaverRandom, SeedsDifferBetweenProcessesOfTheSameMomentAndFollowTheCLibrarysRule) {
  const uint64_t second = 1767225600ull * 1000000000ull;
  EXPECT_NE(MixSeed(second, 4100), MixSeed(second, 4101));
  EXPECT_NE(MixSeed(second, 4100), MixSeed(second + 1, 4100));
  EXPECT_NE(MixSeed(second + 123456789, 4100), MixSeed(second + 123456789, 4102));
  // The C library's rule: srand(1) then rand() gives 41, 18467, 6334.
  SaverRandom random(1);
  EXPECT_EQ(random.Next(), 41);
  EXPECT_EQ(random.Next(), 18467);
  EXPECT_EQ(random.Next(), 6334);
}

}  // namespace
}  // namespace mirvak
