// The saver at the screen's scale: fit dissolves a picture shrunk by area to its fitted
// size (a picture and its shrink give the same frames), decodes no larger than needed,
// shrinks again on a resize; centred, tiled and grid step only what can be shown, with
// the same frames as full steps; a folder's next picture is ready before its restore,
// which opens nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/area_shrink.h"
#include "image/bmp_file.h"
#include "saver/saver.h"
#include "tests/support/saver_frame.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

namespace fs = std::filesystem;

// A colour picture with detail at every scale (so that nearest-pixel sampling and the
// area shrink differ) and an asymmetric corner.
void Paint(DibImage& image, int32_t width, int32_t height) {
  ASSERT_GT(image.Create(width, height, kPixelColour), 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride();
    for (int32_t x = 0; x < width; ++x) {
      row[3 * x + 0] = static_cast<uint8_t>((x * 37 + y * 11) % 251);
      row[3 * x + 1] = static_cast<uint8_t>(((x / 3) ^ (y / 2)) * 29 % 256);
      row[3 * x + 2] = static_cast<uint8_t>(x < 5 && y < 4 ? 255 : (x + y) % 7 * 30);
    }
  }
}

using mirvak::testing::Frame;

using mirvak::testing::Options;

bool SamePixels(const DibImage& a, const DibImage& b) {
  return a.BlockSize() == b.BlockSize() && std::equal(a.Block(), a.Block() + a.BlockSize(), b.Block());
}

struct Folder {
  Folder() : path(fs::temp_directory_path() / testing::TestFileName("mirvak_scale_", "")) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

void Save(const DibImage& image, const fs::path& path) {
  ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.string().c_str()), 1);
}

// Two savers, one on picture and one on what stands in for it, give the same frames
// through dissolves and restores.
void ExpectSameFrames(Saver& a, Saver& b, Frame& frame_a, Frame& frame_b, int32_t ticks, int32_t restore_every) {
  for (int32_t tick = 1; tick <= ticks; ++tick) {
    const SaverEvent event = tick % restore_every == 0 ? SaverEvent::kRestore : SaverEvent::kDissolve;
    a.Run(event);
    b.Run(event);
    ASSERT_EQ(frame_a.pixels, frame_b.pixels) << "tick " << tick;
    a.FinishStep();
    b.FinishStep();
  }
}

// A picture that fit shrinks (crop included: 40 x 30 fitted to 20 x 15 on 20 x 12, and
// a tall one) gives the frames of its own area shrink, shown 1:1 at the same place,
// whether it came from a file or from the front end; the shrunk copy is what the saver
// holds. A picture that fits or is enlarged stays as it is.
TEST(SaverScale, FitDissolvesThePictureShrunkToItsFittedSize) {
  Folder folder;
  const struct { int32_t w, h, frame_w, frame_h; bool shrinks; } cases[] = {
      {40, 30, 20, 12, true}, {17, 45, 24, 20, true}, {61, 23, 32, 30, true},
      {10, 8, 20, 12, false}, {20, 12, 20, 12, false},
  };
  for (const auto& c : cases) {
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " on " << c.frame_w << " x " << c.frame_h
                                        << (from_file ? " from a file" : " given"));
      DibImage picture;
      Paint(picture, c.w, c.h);
      const DrawRect fit = FitRectangle(c.w, c.h, c.frame_w, c.frame_h);
      DibImage stand_in;
      if (c.shrinks) {
        ASSERT_EQ(ShrinkByArea(picture, fit.width, fit.height, stand_in), kShrinkDone);
      } else {
        ASSERT_TRUE(stand_in.CopyFrom(picture));
      }
      SaverRandom random_a(5), random_b(5);
      Saver a(Options(kViewFit, 200), random_a.Source());
      Saver b(Options(kViewFit, 200), random_b.Source());
      if (from_file) {
        const fs::path file = folder.path / "picture.bmp";
        Save(picture, file);
        ASSERT_EQ(a.Open(file.string().c_str()), SaverOpenResult::kOpened);
      } else {
        ASSERT_EQ(a.OpenPicture(picture), SaverOpenResult::kOpened);
      }
      ASSERT_EQ(b.OpenPicture(stand_in), SaverOpenResult::kOpened);
      Frame frame_a(c.frame_w, c.frame_h), frame_b(c.frame_w, c.frame_h);
      ASSERT_TRUE(a.Place(frame_a.buffer, DrawRect{0, 0, c.frame_w, c.frame_h}));
      ASSERT_TRUE(b.Place(frame_b.buffer, DrawRect{0, 0, c.frame_w, c.frame_h}));
      EXPECT_EQ(a.Picture().Width(), c.shrinks ? fit.width : c.w);
      EXPECT_EQ(a.Picture().Height(), c.shrinks ? fit.height : c.h);
      ExpectSameFrames(a, b, frame_a, frame_b, 9, 4);
    }
  }
}

// Random mode keeps the picture at its own size for its other methods, and a period
// whose method is fit dissolves the picture's area shrink, giving the frames of fit's own
// path (a fit saver restored at the same moment), from the first method on and at every
// later fit period, and again after a resize within one.
TEST(SaverScale, RandomModesFitPeriodsShowWhatFitShows) {
  Folder folder;
  DibImage picture;
  Paint(picture, 40, 30);
  const fs::path file = folder.path / "picture.bmp";
  Save(picture, file);
  for (const bool from_file : {false, true}) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << (from_file ? "from a file" : "given") << ", seed " << seed);
      SaverRandom random(seed), fit_random(seed);
      Saver saver(Options(kViewRandom, 1000), random.Source());
      Saver fit(Options(kViewFit, 1000), fit_random.Source());
      DibImage copy, fit_copy;
      ASSERT_TRUE(copy.CopyFrom(picture));
      ASSERT_TRUE(fit_copy.CopyFrom(picture));
      ASSERT_EQ(from_file ? saver.Open(file.string().c_str()) : saver.OpenPicture(copy), SaverOpenResult::kOpened);
      ASSERT_EQ(fit.OpenPicture(fit_copy), SaverOpenResult::kOpened);
      Frame frame(20, 12), fit_frame(20, 12);
      ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
      ASSERT_TRUE(fit.Place(fit_frame.buffer, DrawRect{0, 0, 20, 12}));
      int fit_periods = 0;
      int other_periods = 0;
      for (int restore = 0; restore < 40 && (fit_periods < 2 || other_periods < 1); ++restore) {
        if (restore > 0) saver.Run(SaverEvent::kRestore);
        if (saver.Animation().view_mode != kViewFit) {
          ++other_periods;
          EXPECT_EQ(saver.Animation().working_image.Width(), 40) << "its own size";
          EXPECT_EQ(saver.Animation().working_image.Height(), 30);
          continue;
        }
        ++fit_periods;
        if (restore > 0) fit.Run(SaverEvent::kRestore);
        for (int tick = 0; tick < 5; ++tick) {
          saver.Run(SaverEvent::kDissolve);
          fit.Run(SaverEvent::kDissolve);
          ASSERT_EQ(frame.pixels, fit_frame.pixels) << "restore " << restore << ", tick " << tick;
          saver.FinishStep();
          fit.FinishStep();
        }
        if (fit_periods == 2) {
          // A resize within a fit period shrinks again from the picture kept whole.
          Frame small(10, 6), fit_small(10, 6);
          ASSERT_TRUE(saver.Place(small.buffer, DrawRect{0, 0, 10, 6}));
          ASSERT_TRUE(fit.Place(fit_small.buffer, DrawRect{0, 0, 10, 6}));
          EXPECT_TRUE(SamePixels(saver.Animation().working_image, fit.Animation().working_image));
          EXPECT_EQ(saver.Animation().loaded_image.Width(), 40);
          for (int tick = 0; tick < 3; ++tick) {
            saver.Run(SaverEvent::kDissolve);
            fit.Run(SaverEvent::kDissolve);
            ASSERT_EQ(small.pixels, fit_small.pixels) << "after the resize, tick " << tick;
            saver.FinishStep();
            fit.FinishStep();
          }
          ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
          ASSERT_TRUE(fit.Place(fit_frame.buffer, DrawRect{0, 0, 20, 12}));
        }
      }
      EXPECT_GE(fit_periods, 2);
      EXPECT_GE(other_periods, 1);
    }
  }
}

// The nearest-pixel path the shrink replaces would show other frames: the test above
// cannot pass by chance of the pattern.
TEST(SaverScale, TheShrinkIsNotWhatNearestPixelsShow) {
  DibImage picture;
  Paint(picture, 40, 30);
  Frame shown(20, 12), nearest(20, 12);
  SaverRandom random(5);
  Saver saver(Options(kViewFit, 0), random.Source());
  DibImage copy;
  ASSERT_TRUE(copy.CopyFrom(picture));
  ASSERT_EQ(saver.OpenPicture(copy), SaverOpenResult::kOpened);
  ASSERT_TRUE(saver.Place(shown.buffer, DrawRect{0, 0, 20, 12}));
  saver.Run(SaverEvent::kDissolve);
  ComposeStretched(nearest.buffer, picture, ColourTransfer::kAsIs, FitRectangle(40, 30, 20, 12));
  EXPECT_NE(shown.pixels, nearest.pixels);
}

// A new size shrinks again from the source (the file opened again, or the picture kept
// whole when it has none): smaller, larger and back to a size the picture fits at.
TEST(SaverScale, AResizeShrinksAgainFromTheSource) {
  Folder folder;
  DibImage picture;
  Paint(picture, 40, 30);
  const fs::path file = folder.path / "picture.bmp";
  Save(picture, file);
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from a file" : "given");
    SaverRandom random(2);
    Saver saver(Options(kViewFit, 1000), random.Source());
    DibImage copy;
    ASSERT_TRUE(copy.CopyFrom(picture));
    ASSERT_EQ(from_file ? saver.Open(file.string().c_str()) : saver.OpenPicture(copy), SaverOpenResult::kOpened);
    Frame first(20, 12);
    ASSERT_TRUE(saver.Place(first.buffer, DrawRect{0, 0, 20, 12}));
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
    const struct { int32_t w, h; } sizes[] = {{10, 6}, {32, 30}, {80, 60}, {20, 12}};
    for (const auto& size : sizes) {
      Frame frame(size.w, size.h);
      ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, size.w, size.h}));
      const DrawRect fit = FitRectangle(40, 30, size.w, size.h);
      DibImage expected;
      if (fit.width < 40) {
        ASSERT_EQ(ShrinkByArea(picture, fit.width, fit.height, expected), kShrinkDone);
      } else {
        ASSERT_TRUE(expected.CopyFrom(picture));
      }
      EXPECT_TRUE(SamePixels(saver.Animation().loaded_image, expected)) << size.w << " x " << size.h;
      EXPECT_TRUE(SamePixels(saver.Animation().working_image, expected)) << "the dissolve starts again from it";
    }
  }
}

// Every open the saver runs, counted with the thread it ran on and what it was asked.
struct OpenLog {
  struct Entry {
    std::string path;
    std::thread::id thread;
    int32_t target_width;
    int32_t scale_denominator;
  };
  std::mutex mutex;
  std::vector<Entry> entries;

  static PictureOpenStatus Open(void* context, const char* path, const PictureOpenOptions& options, DibImage* image,
                                PictureOpenReport* report) {
    auto* log = static_cast<OpenLog*>(context);
    const PictureOpenStatus result = OpenPicture(path, options, image, report);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->entries.push_back(Entry{path, std::this_thread::get_id(), options.target_width, report->scale_denominator});
    return result;
  }
  PictureOpener Opener() { return PictureOpener{&OpenLog::Open, this}; }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
  }
};

// Waits for the worker to have the next picture ready, which the saver's own thread does
// not depend on; a stuck worker ends the test after a generous while instead of hanging.
bool WaitForNextPicture(const Saver& saver) {
  for (int i = 0; i < 20000 && !saver.NextPictureReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return saver.NextPictureReady();
}

// A folder of two pictures of different sizes and one that cannot be opened: the next
// picture is opened (and shrunk) on the worker before its restore, the restore tick opens
// nothing on the saver's thread and shows exactly that picture, and the file that cannot
// be opened is met on the worker, never at a restore.
TEST(SaverScale, TheNextPictureIsReadyBeforeItsRestoreWhichOpensNothing) {
  Folder folder;
  {
    DibImage a, b;
    Paint(a, 40, 30);
    Paint(b, 24, 50);
    Save(a, folder.path / "a.bmp");
    Save(b, folder.path / "b.bmp");
    std::FILE* bad = std::fopen((folder.path / "c.bmp").string().c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("BM not a picture", bad);
    std::fclose(bad);
  }
  OpenLog log;
  SaverRandom random(7);
  Saver saver(Options(kViewFit, 1000), random.Source());
  saver.SetPictureOpener(log.Opener());
  ASSERT_EQ(saver.Open(folder.path.string().c_str()), SaverOpenResult::kOpened);
  Frame frame(20, 12);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
  const std::thread::id front = std::this_thread::get_id();
  const size_t opened_by_front = log.Entries().size();
  for (const auto& entry : log.Entries()) EXPECT_EQ(entry.thread, front) << "the first picture: " << entry.path;
  for (int restore = 0; restore < 4; ++restore) {
    SCOPED_TRACE(::testing::Message() << "restore " << restore);
    ASSERT_TRUE(WaitForNextPicture(saver));
    const std::vector<OpenLog::Entry> before = log.Entries();
    ASSERT_GT(before.size(), opened_by_front);
    const std::string prepared = before.back().path;
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
    saver.Run(SaverEvent::kRestore);
    const std::vector<OpenLog::Entry> after = log.Entries();
    for (size_t i = opened_by_front; i < after.size(); ++i) {
      EXPECT_NE(after[i].thread, front) << "opened at the restore: " << after[i].path;
    }
    // The one picture prepared is the one shown, already at its fitted size.
    EXPECT_EQ(fs::path(prepared).filename() == "a.bmp" ? 20 : 5, saver.Picture().Width()) << prepared;
    EXPECT_NE(fs::path(prepared).filename(), "c.bmp");
  }
  bool bad_met = false;
  for (const auto& entry : log.Entries()) bad_met = bad_met || fs::path(entry.path).filename() == "c.bmp";
  EXPECT_TRUE(bad_met) << "every file of the folder was tried in four restores";
}

// Opens that can be held back at a gate, counted with the thread each ran on and
// whether it has ended. A held open lets go after a generous while, so that a saver that
// wrongly waits for it shows as a wrong order of events instead of a hang.
struct GatedOpens {
  struct Entry {
    std::string name;
    std::thread::id thread;
    bool ended;
  };
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  std::vector<Entry> entries;

  static PictureOpenStatus Open(void* context, const char* path, const PictureOpenOptions& options, DibImage* image,
                                PictureOpenReport* report) {
    auto* gate = static_cast<GatedOpens*>(context);
    size_t index = 0;
    {
      std::unique_lock<std::mutex> lock(gate->mutex);
      index = gate->entries.size();
      gate->entries.push_back(Entry{fs::path(path).filename().string(), std::this_thread::get_id(), false});
      gate->changed.notify_all();
      gate->changed.wait_for(lock, std::chrono::seconds(5), [gate] { return !gate->held; });
    }
    const PictureOpenStatus result = OpenPicture(path, options, image, report);
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->entries[index].ended = true;
    return result;
  }
  PictureOpener Opener() { return PictureOpener{&GatedOpens::Open, this}; }
  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    held = hold;
    changed.notify_all();
  }
  // Waits until an open of name has begun (false after a generous while).
  bool WaitForBegun(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    });
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
  }
};

// A picture named for the next restore (the module's image preferences) is prepared as a
// folder's next is: opened and shrunk on the saver's worker, never on the restore tick.
// A restore that comes while it is still opening does not wait for it: the current
// picture is restored and the named one stays named, to show at the restore after it is
// ready, as exactly its area shrink. A name given while one opens replaces it; one that
// does not open leaves the current picture and is then no longer named.
TEST(SaverScale, ANamedPictureIsReadyBeforeItsRestoreWhichNeverWaitsForIt) {
  Folder folder;
  DibImage a, b;
  Paint(a, 40, 30);
  Paint(b, 24, 50);
  Save(a, folder.path / "a.bmp");
  Save(b, folder.path / "b.bmp");
  {
    std::FILE* bad = std::fopen((folder.path / "c.bmp").string().c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("BM not a picture", bad);
    std::fclose(bad);
  }
  const auto expect_shown = [](const Saver& saver, const DibImage& picture) {
    const DrawRect fit = FitRectangle(picture.Width(), picture.Height(), 20, 12);
    DibImage expected;
    ASSERT_EQ(ShrinkByArea(picture, fit.width, fit.height, expected), kShrinkDone);
    EXPECT_TRUE(SamePixels(saver.Picture(), expected)) << saver.Picture().Width() << " x " << saver.Picture().Height();
  };
  GatedOpens gate;
  SaverRandom random(3);
  Saver saver(Options(kViewFit, 1000), random.Source());
  saver.SetPictureOpener(gate.Opener());
  ASSERT_EQ(saver.Open((folder.path / "a.bmp").string().c_str()), SaverOpenResult::kOpened);
  Frame frame(20, 12);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
  const std::thread::id front = std::this_thread::get_id();
  ASSERT_EQ(gate.Entries().size(), 1u);
  const auto restore = [&] {
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
    const size_t opens_before = gate.Entries().size();
    saver.Run(SaverEvent::kRestore);
    EXPECT_EQ(gate.Entries().size(), opens_before) << "the restore tick opened a picture";
  };

  // Named while its open is held: the restore does not wait.
  gate.Hold(true);
  saver.SetNextPicture((folder.path / "b.bmp").string());
  ASSERT_TRUE(gate.WaitForBegun("b.bmp"));
  restore();
  EXPECT_FALSE(gate.Entries().back().ended) << "the restore waited for the named picture's open";
  EXPECT_TRUE(saver.HasNextPicture()) << "still named for the restore after it is ready";
  expect_shown(saver, a);
  gate.Hold(false);
  ASSERT_TRUE(WaitForNextPicture(saver));
  restore();
  EXPECT_FALSE(saver.HasNextPicture());
  expect_shown(saver, b);

  // A name given while another opens replaces it.
  gate.Hold(true);
  saver.SetNextPicture((folder.path / "c.bmp").string());
  ASSERT_TRUE(gate.WaitForBegun("c.bmp"));
  saver.SetNextPicture((folder.path / "a.bmp").string());
  gate.Hold(false);
  ASSERT_TRUE(WaitForNextPicture(saver));
  restore();
  expect_shown(saver, a);

  // One that does not open is met on the worker; the current picture stays.
  saver.SetNextPicture((folder.path / "c.bmp").string());
  ASSERT_TRUE(WaitForNextPicture(saver));
  restore();
  EXPECT_FALSE(saver.HasNextPicture()) << "asked again after a picture that does not open";
  expect_shown(saver, a);

  const std::vector<GatedOpens::Entry> opens = gate.Entries();
  for (size_t i = 1; i < opens.size(); ++i) EXPECT_NE(opens[i].thread, front) << opens[i].name << " on the front end";
}

// A named picture that replaces one given without a file (kept whole for a resize) is
// the one a later resize shrinks again, from its own file.
TEST(SaverScale, AResizeAfterANamedPictureShrinksThatPictureAgain) {
  Folder folder;
  DibImage a, b;
  Paint(a, 40, 30);
  Paint(b, 24, 50);
  Save(b, folder.path / "b.bmp");
  SaverRandom random(3);
  Saver saver(Options(kViewFit, 1000), random.Source());
  ASSERT_EQ(saver.OpenPicture(a), SaverOpenResult::kOpened);
  Frame frame(20, 12);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
  saver.SetNextPicture((folder.path / "b.bmp").string());
  ASSERT_TRUE(WaitForNextPicture(saver));
  saver.Run(SaverEvent::kRestore);
  Frame small(10, 6);
  ASSERT_TRUE(saver.Place(small.buffer, DrawRect{0, 0, 10, 6}));
  const DrawRect fit = FitRectangle(24, 50, 10, 6);
  DibImage expected;
  ASSERT_EQ(ShrinkByArea(b, fit.width, fit.height, expected), kShrinkDone);
  EXPECT_TRUE(SamePixels(saver.Picture(), expected)) << saver.Picture().Width() << " x " << saver.Picture().Height();
}

// A folder left with one picture that opens (the other cannot) keeps showing it, and
// once the other was met, its restores open nothing more.
TEST(SaverScale, AFolderLeftWithOnePictureKeepsItWithoutOpeningItAgain) {
  Folder folder;
  DibImage a;
  Paint(a, 40, 30);
  Save(a, folder.path / "a.bmp");
  {
    std::FILE* bad = std::fopen((folder.path / "c.bmp").string().c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("BM not a picture", bad);
    std::fclose(bad);
  }
  DibImage expected;
  ASSERT_EQ(ShrinkByArea(a, 20, 15, expected), kShrinkDone);
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    OpenLog log;
    SaverRandom random(seed);
    Saver saver(Options(kViewFit, 1000), random.Source());
    saver.SetPictureOpener(log.Opener());
    ASSERT_EQ(saver.Open(folder.path.string().c_str()), SaverOpenResult::kOpened);
    Frame frame(20, 12);
    ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
    size_t opens_after_two = 0;
    for (int restore = 0; restore < 4; ++restore) {
      ASSERT_TRUE(WaitForNextPicture(saver));
      saver.Run(SaverEvent::kRestore);
      EXPECT_TRUE(SamePixels(saver.Picture(), expected)) << "restore " << restore;
      EXPECT_TRUE(saver.StepsSucceeded());
      if (restore == 1) opens_after_two = log.Entries().size();
    }
    ASSERT_TRUE(WaitForNextPicture(saver));
    EXPECT_EQ(log.Entries().size(), opens_after_two) << "the one picture left was opened again";
  }
}

// Random mode with a folder: each next picture comes from the worker at its own size,
// with its fitted copy beside it, so that the restores open nothing on the saver's
// thread, fit periods dissolve the area shrink of the picture shown, and the other
// methods the picture itself.
TEST(SaverScale, RandomModesNextPicturesComeWithTheirFittedCopy) {
  Folder folder;
  DibImage a, b;
  Paint(a, 40, 30);
  Paint(b, 24, 50);
  Save(a, folder.path / "a.bmp");
  Save(b, folder.path / "b.bmp");
  OpenLog log;
  SaverRandom random(5);
  Saver saver(Options(kViewRandom, 1000), random.Source());
  saver.SetPictureOpener(log.Opener());
  ASSERT_EQ(saver.Open(folder.path.string().c_str()), SaverOpenResult::kOpened);
  Frame frame(20, 12);
  ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 20, 12}));
  const size_t opened_by_front = log.Entries().size();
  // Opens on this thread: the worker goes on to the picture after the one a restore
  // takes as soon as it is taken, so its opens may land during the restore.
  const std::thread::id front = std::this_thread::get_id();
  const auto opened_here = [&] {
    size_t count = 0;
    for (const auto& entry : log.Entries()) count += entry.thread == front ? 1 : 0;
    return count;
  };
  int fit_periods = 0;
  for (int restore = 0; restore < 30; ++restore) {
    SCOPED_TRACE(::testing::Message() << "restore " << restore);
    ASSERT_TRUE(WaitForNextPicture(saver));
    const size_t opens_before = opened_here();
    saver.Run(SaverEvent::kRestore);
    EXPECT_EQ(opened_here(), opens_before) << "the restore opened a picture";
    const SaverAnimation& animation = saver.Animation();
    if (animation.view_mode == kViewFit) {
      ++fit_periods;
      const DrawRect fit = FitRectangle(animation.loaded_image.Width(), animation.loaded_image.Height(), 20, 12);
      DibImage expected;
      ASSERT_EQ(ShrinkByArea(animation.loaded_image, fit.width, fit.height, expected), kShrinkDone);
      EXPECT_TRUE(SamePixels(animation.working_image, expected));
    } else {
      EXPECT_TRUE(SamePixels(animation.working_image, animation.loaded_image));
    }
  }
  EXPECT_GE(fit_periods, 2);
  const std::vector<OpenLog::Entry> entries = log.Entries();
  for (size_t i = opened_by_front; i < entries.size(); ++i) EXPECT_NE(entries[i].thread, front) << entries[i].path;
}

// Ending a saver whose worker is preparing ends it: the destructor joins (the test would
// hang otherwise), also right after the request.
TEST(SaverScale, EndingTheSaverJoinsItsWorker) {
  Folder folder;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    DibImage picture;
    Paint(picture, 300, 200);
    Save(picture, folder.path / name);
  }
  for (int round = 0; round < 20; ++round) {
    SaverRandom random(static_cast<uint32_t>(round));
    Saver saver(Options(kViewFit, 1000), random.Source());
    ASSERT_EQ(saver.Open(folder.path.string().c_str()), SaverOpenResult::kOpened);
    Frame frame(30, 20);
    ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 30, 20}));
  }
}

// A JPEG fitted on a small frame is decoded at the reduced scale nearest above its fitted
// size (the frame's size asked before the open), then shrunk to exactly the size fit
// gives the picture's own upright size, close to the shrink of the full decode; the
// EXIF orientation that turns the picture included.
TEST(SaverScale, AFittedJpegIsDecodedNoLargerThanNeeded) {
  const char* fixtures = std::getenv("MIRVAK_PICTURE_FIXTURES");
  ASSERT_NE(fixtures, nullptr);
  for (const char* name : {"photo.jpg", "orient6.jpg", "orient3.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(fixtures) + "/" + name;
    DibImage full;
    ASSERT_EQ(OpenPicture(path.c_str(), &full, nullptr), PictureOpenStatus::kOpened);
    // A frame an eighth of the picture's larger side: a reduced decode applies.
    const int32_t frame_w = std::max(3, std::max(full.Width(), full.Height()) / 6);
    const int32_t frame_h = std::max(3, frame_w * 3 / 5);
    const DrawRect fit = FitRectangle(full.Width(), full.Height(), frame_w, frame_h);
    ASSERT_LT(fit.width, full.Width());
    DibImage expected;
    ASSERT_EQ(ShrinkByArea(full, fit.width, fit.height, expected), kShrinkDone);

    OpenLog log;
    SaverRandom random(1);
    Saver saver(Options(kViewFit, 0), random.Source());
    saver.SetPictureOpener(log.Opener());
    saver.ExpectFrame(frame_w, frame_h);
    ASSERT_EQ(saver.Open(path.c_str()), SaverOpenResult::kOpened);
    Frame frame(frame_w, frame_h);
    ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, frame_w, frame_h}));
    const DibImage& shown = saver.Picture();
    ASSERT_EQ(shown.Width(), fit.width);
    ASSERT_EQ(shown.Height(), fit.height);
    ASSERT_EQ(log.Entries().size(), 1u) << "one open, at the frame's scale";
    EXPECT_EQ(log.Entries()[0].target_width, frame_w);
#ifndef _WIN32
    if (full.Width() >= 64) {
      EXPECT_GT(log.Entries()[0].scale_denominator, 1);
    }
#endif
    double squared = 0;
    for (int32_t y = 0; y < shown.Height(); ++y) {
      for (int32_t x = 0; x < shown.Width() * 3; ++x) {
        const double d = shown.Bits()[y * shown.Stride() + x] - expected.Bits()[y * expected.Stride() + x];
        squared += d * d;
      }
    }
    const double mse = squared / (3.0 * shown.Width() * shown.Height());
    EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 30.0) << "PSNR against the full decode's shrink";
  }
}

// Centred, tiled and grid with a picture larger than the frame step only what can be
// shown before the restore: the frames are those of full steps (a reference animation
// stepped whole), through restores, while the far corner of the picture is left alone.
TEST(SaverScale, BoundedStepsShowWhatFullStepsShow) {
  constexpr int32_t kRestoreMs = 400;  // 8 dissolves of 50 ms
  for (const int32_t mode : {kViewCentred, kViewTiled, kViewGrid}) {
    for (const auto& size : {std::pair{120, 90}, std::pair{70, 23}}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << size.first << " x " << size.second);
      DibImage picture, reference_picture;
      Paint(picture, size.first, size.second);
      ASSERT_TRUE(reference_picture.CopyFrom(picture));
      SaverRandom random(4), reference_random(4);
      Saver saver(Options(mode, kRestoreMs), random.Source());
      ASSERT_EQ(saver.OpenPicture(picture), SaverOpenResult::kOpened);
      Frame frame(31, 17), reference_frame(31, 17);
      ASSERT_TRUE(saver.Place(frame.buffer, DrawRect{0, 0, 31, 17}));
      SaverAnimation reference;
      ASSERT_TRUE(StartSaverAnimation(reference, Options(mode, kRestoreMs), reference_picture, 31, 17,
                                      reference_random.Source()));
      saver.Begin(0);
      for (int64_t now = 0; now <= 3 * kRestoreMs; now += 50) {
        for (SaverEvent event; (event = saver.Advance(now)) != SaverEvent::kNone;) {
          if (event == SaverEvent::kDissolve) {
            DissolveTick(reference, reference_frame.buffer);
          } else {
            RestoreTick(reference, reference_frame.buffer, reference_random.Source());
          }
          ASSERT_EQ(frame.pixels, reference_frame.pixels) << "at " << now;
          saver.FinishStep();
        }
      }
      // The picture's stored first row's first pixel: far from a 31 x 17 frame's part of a
      // 120 x 90 picture (the bottom-left corner; the frame shows the top or the middle).
      if (size.first == 120) {
        saver.Run(SaverEvent::kDissolve);
        saver.FinishStep();
        const uint8_t* corner = saver.Animation().working_image.Bits();
        const uint8_t* original = saver.Animation().loaded_image.Bits();
        EXPECT_EQ(std::vector<uint8_t>(corner, corner + 3), std::vector<uint8_t>(original, original + 3))
            << "not stepped";
      }
    }
  }
}

}  // namespace
}  // namespace mirvak
