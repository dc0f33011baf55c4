// The real MirvakScr.scr full screen in fit on a 1920 x 1080 screen (one_screen.sh makes
// the display): a 4000 x 3000 picture, which fit shrinks to 1920 x 1440, and that
// picture's own area shrink, which fit shows 1:1, give the same frames tick by tick.
//
// The .scr's timers are its own, so the screen is read back again and again, and each
// shot must be the frame the portable saver composes from the shrunk picture after some
// number k of dissolve steps, with k never going back and several different k seen.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/area_shrink.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/saver.h"
#include "saver/saver_random.h"
#include "saver/view_geometry.h"
#include "tests/support/scenery.h"
#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;
// More frames than the .scr can show while it is watched (a few seconds at 20 a second).
constexpr int kExpectedFrames = 200;
constexpr DWORD kWatchMs = 2500;

// FNV-1a over the 24 colour bits of each pixel, row by row.
uint64_t HashPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
  uint64_t hash = 14695981039346656037ull;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      hash = (hash ^ (row[x] & 0xFFFFFFu)) * 1099511628211ull;
    }
  }
  return hash;
}

// The frames of a saver in fit on the whole screen, with no restore, as pixels.
class ExpectedFrames {
 public:
  explicit ExpectedFrames(const DibImage& picture)
      : random_(1), saver_(Options(), random_.Source()), pixels_(static_cast<size_t>(kScreenWidth) * kScreenHeight) {
    DibImage copy;
    ok_ = copy.CopyFrom(picture) && saver_.OpenPicture(copy) == SaverOpenResult::kOpened &&
          saver_.Place(FrameBuffer{pixels_.data(), kScreenWidth, kScreenHeight, kScreenWidth},
                       DrawRect{0, 0, kScreenWidth, kScreenHeight});
  }
  bool ok() const { return ok_; }
  // The next frame: composed, then the picture stepped once.
  const std::vector<uint32_t>& Next() {
    saver_.Run(SaverEvent::kDissolve);
    saver_.FinishStep();
    return pixels_;
  }

 private:
  static SaverOptions Options() {
    SaverOptions options;
    options.view_mode = kViewFit;
    options.restore_interval_ms = 0;
    return options;
  }
  SaverRandom random_;
  Saver saver_;
  std::vector<uint32_t> pixels_;
  bool ok_ = false;
};

// Pixels of two frames that differ.
int64_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int64_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
  return differ;
}

bool Uniform(const std::vector<uint32_t>& pixels) {
  for (uint32_t pixel : pixels) {
    if (pixel != pixels[0]) return false;
  }
  return true;
}

// What one run of the .scr showed: for each shot, the frame it was (-1: none).
struct Watched {
  std::vector<int> frames;
  std::vector<uint32_t> unmatched;  // the first shot that was no frame, for the message
  int blank_shots = 0;              // shots before the first frame: the window still black
  DWORD exit_code = STILL_ACTIVE;
};

class FitAtScreenScale : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display one_screen.sh makes; anything else is not the case this tests.
    ASSERT_EQ(testing::VirtualScreenPlace(), "0,0 1920x1080");
    ini_ = testing::SettingsIniPath();
    DeleteFileA(ini_.c_str());
  }
  void TearDown() override {
    DeleteFileA(ini_.c_str());
    for (const std::string& file : files_) DeleteFileA(file.c_str());
  }

  std::string Save(const DibImage& picture, const char* name) {
    const std::string path = testing::TempPath(name);
    EXPECT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), path.c_str()), 1);
    files_.push_back(path);
    return path;
  }

  // Runs the .scr on the picture, reading the screen back for kWatchMs from its first
  // frame, then ends it with a key.
  Watched Watch(const std::string& path, const std::vector<uint64_t>& hashes) {
    Watched watched;
    testing::WriteSaverSetting("FilePath", path);
    testing::WriteSaverSetting("ViewMode", "0");
    testing::WriteSaverSetting("TimeOut", "0");
    PROCESS_INFORMATION process{};
    if (!testing::StartScr(L"/s", process)) return watched;
    HWND saver = nullptr;
    for (int i = 0; i < 400 && saver == nullptr; ++i) {
      saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
      if (saver == nullptr) testing::PumpMessages(25);
    }
    const DWORD started = GetTickCount();
    DWORD first_frame = 0;
    int last = 0;
    while (saver != nullptr && GetTickCount() - started < 20000) {
      const std::vector<uint32_t> shot = testing::CapturePixels(nullptr, kScreenWidth, kScreenHeight);
      const uint64_t hash = HashPixels(shot.data(), kScreenWidth, kScreenHeight, kScreenWidth);
      int k = last;
      while (k < kExpectedFrames && hashes[k] != hash) ++k;
      if (k == kExpectedFrames) {
        // Before its first frame the window is black (or not yet on the screen).
        if (watched.frames.empty() && Uniform(shot)) {
          ++watched.blank_shots;
          continue;
        }
        k = -1;
        if (watched.unmatched.empty()) watched.unmatched = shot;
      } else {
        last = k;
      }
      if (watched.frames.empty()) first_frame = GetTickCount();
      watched.frames.push_back(k);
      if (GetTickCount() - first_frame >= kWatchMs) break;
    }
    if (saver != nullptr) PostMessageW(saver, WM_KEYDOWN, 'A', 0);
    watched.exit_code = testing::WaitForExitPumping(process.hProcess, 10000);
    if (watched.exit_code == STILL_ACTIVE) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return watched;
  }

  std::string ini_;
  std::vector<std::string> files_;
};

std::string Listed(const std::vector<int>& frames) {
  std::string text;
  for (int k : frames) text += std::to_string(k) + " ";
  return text;
}

TEST_F(FitAtScreenScale, APhotoAndItsAreaShrinkShowTheSameFramesTickByTick) {
  DibImage photo;
  ASSERT_EQ(testing::MakeScenery(photo, 4000, 3000, kPixelColour), 0);
  const DrawRect fitted = FitRectangle(photo.Width(), photo.Height(), kScreenWidth, kScreenHeight);
  ASSERT_EQ(fitted.width, 1920);
  ASSERT_EQ(fitted.height, 1440);
  DibImage shrunk;
  ASSERT_EQ(ShrinkByArea(photo, fitted.width, fitted.height, shrunk), kShrinkDone);
  const std::string photo_path = Save(photo, "mirvak-fit-4000x3000.bmp");
  const std::string shrunk_path = Save(shrunk, "mirvak-fit-1920x1440.bmp");
  photo.Clear();

  std::vector<uint64_t> hashes;
  {
    ExpectedFrames expected(shrunk);
    ASSERT_TRUE(expected.ok());
    for (int k = 0; k < kExpectedFrames; ++k) {
      hashes.push_back(HashPixels(expected.Next().data(), kScreenWidth, kScreenHeight, kScreenWidth));
    }
  }
  // The frames keep changing well past what a run shows, so each shot names its tick.
  for (int k = 1; k < 40; ++k) ASSERT_NE(hashes[k], hashes[k - 1]) << "frames " << k - 1 << " and " << k;

  for (const std::string& path : {photo_path, shrunk_path}) {
    SCOPED_TRACE(path);
    const Watched watched = Watch(path, hashes);
    const std::string shown = "frames shown: " + Listed(watched.frames);
    std::printf("%s: %d blank shots, then %s\n", path.c_str(), watched.blank_shots, shown.c_str());
    SCOPED_TRACE(shown);
    ASSERT_FALSE(watched.frames.empty()) << "no frame came";
    std::vector<int> distinct;
    for (int k : watched.frames) {
      if (k >= 0 && (distinct.empty() || distinct.back() != k)) distinct.push_back(k);
    }
    if (!watched.unmatched.empty()) {
      // How far the stray shot is from the frames around the last one matched.
      ExpectedFrames expected(shrunk);
      const int around = distinct.empty() ? 0 : distinct.back();
      std::string nearby;
      for (int k = 0; k <= around + 2; ++k) {
        const std::vector<uint32_t>& frame = expected.Next();
        if (k + 2 >= around) nearby += " frame " + std::to_string(k) + ": " +
                                     std::to_string(Differences(frame, watched.unmatched)) + " pixels differ;";
      }
      ADD_FAILURE() << "a shot was none of the frames 0.." << kExpectedFrames - 1 << " from the last one on:" << nearby;
    }
    EXPECT_GE(distinct.size(), 5u) << "several ticks seen";
    EXPECT_EQ(watched.exit_code, 0u);
  }
}

}  // namespace
}  // namespace mirvak
