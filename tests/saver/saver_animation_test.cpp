// The saver's animation: the start from the settings, what each tick composes and
// changes, random mode's switch and black-out, and a resize.
#include "saver/saver_animation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "saver/dissolve.h"
#include "tests/support/image_invariant.h"

namespace mirvak {
namespace {

using testing::SamePixels;

// Hands out the numbers it was given, in order, then zeros.
struct ScriptedRandom {
  std::vector<int32_t> numbers;
  size_t next = 0;
  // A plain static function, because RandomSource carries a function and a context pointer; the
  // context is the ScriptedRandom itself.
  static int32_t Next(void* context) {
    auto* self = static_cast<ScriptedRandom*>(context);
    return self->next < self->numbers.size() ? self->numbers[self->next++] : 0;
  }
  // The source points back at this object, so the object must outlive it. The position lives here
  // too: a second Source() goes on where the first stopped instead of starting the list again.
  RandomSource Source() { return RandomSource{Next, this}; }
};

// The frame points into the vector beside it. Members are initialised in declaration order, so
// pixels must stay declared before frame, and a copy of a TestFrame would still point at the first
// one's pixels.
struct TestFrame {
  TestFrame(int32_t width, int32_t height)
      : pixels(static_cast<size_t>(width) * height, 0u), frame{pixels.data(), width, height, width} {}
  std::vector<uint32_t> pixels;
  FrameBuffer frame;
};

// The options the profile's settings give, as a front end reads them.
SaverOptions Settings(int32_t view_mode, int32_t blt_mode) {
  SaverSettings settings = DefaultSaverSettings();
  settings.view_mode = view_mode;
  settings.blt_mode = blt_mode;
  settings.restore_interval_ms = 3000;
  return SaverOptionsFromSettings(settings);
}

// Fills the rows with a pattern in which neighbouring bytes differ, so a shifted or swapped pixel
// shows up in a comparison: byte 1 of row 0 is 29, byte 0 of row 1 is 71, and byte 9 of row 0 is
// 261 % 251 = 10. The assertion leaves only this helper when it fails; the calling test goes on.
void MakePicture(DibImage& image, int32_t width, int32_t height) {
  ASSERT_GT(image.Create(width, height, kPixelColour), 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t i = 0; i < 3 * width; ++i) {
      image.Bits()[static_cast<ptrdiff_t>(y) * image.Stride() + i] = static_cast<uint8_t>((i * 29 + y * 71) % 251);
    }
  }
}

TEST(SaverAnimation, StartsFromTheSettingsAndDrawsTheRandomNumbersInOrder) {
  SaverAnimation animation;
  DibImage picture;
  MakePicture(picture, 30, 20);
  ScriptedRandom random{{57, 75, 13}};
  ASSERT_TRUE(StartSaverAnimation(animation, Settings(kViewRandom, 1), picture, 100, 80, random.Source()));
  EXPECT_EQ(picture.IsLoaded(), 0) << "the picture is taken over";
  EXPECT_TRUE(SamePixels(animation.loaded_image, animation.working_image));
  EXPECT_EQ(animation.motion.x, 57 % 70);
  EXPECT_EQ(animation.motion.y, 75 % 60) << "the height's room";
  EXPECT_EQ(animation.motion.dx, 1);
  EXPECT_TRUE(animation.random_mode);
  EXPECT_EQ(animation.view_mode, 13 % 5);
  EXPECT_TRUE(animation.invert);
  EXPECT_EQ(animation.restore_interval_ms, 3000u);

  // A picture larger than the frame starts inside [frame - picture, 0].
  SaverAnimation large;
  MakePicture(picture, 300, 50);
  ScriptedRandom more{{32767, 32767}};
  ASSERT_TRUE(StartSaverAnimation(large, Settings(kViewMoving, 0), picture, 100, 80, more.Source()));
  EXPECT_EQ(large.motion.x, -(32767 % 201));
  EXPECT_EQ(large.motion.y, 32767 % 30);
  EXPECT_FALSE(large.random_mode);
  EXPECT_EQ(large.view_mode, kViewMoving);
  EXPECT_FALSE(large.invert);
}

TEST(SaverAnimation, RefusesAnEmptyOrTwoLevelPicture) {
  SaverAnimation animation;
  DibImage empty;
  ScriptedRandom random;
  EXPECT_FALSE(StartSaverAnimation(animation, Settings(kViewFit, 0), empty, 100, 80, random.Source()));
  DibImage bilevel;
  ASSERT_GT(bilevel.Create(9, 9, kPixelBilevel), 0);
  EXPECT_FALSE(StartSaverAnimation(animation, Settings(kViewFit, 0), bilevel, 100, 80, random.Source()));
  EXPECT_EQ(animation.working_image.IsLoaded(), 0);
  TestFrame frame(100, 80);
  DissolveTick(animation, frame.frame);  // nothing to draw, nothing to dissolve
  EXPECT_EQ(frame.pixels[0], 0u);
}

// Each method composes what the frame composer gives for its placement; a dissolve tick
// shows the picture as it was before its step.
// Stored past the caches (stream_frame) or not, the frame is the reference's.
TEST(SaverAnimation, DissolveTickComposesEachMethodThenSteps) {
  for (int32_t mode : {0, 1, 2, 3, 4, 9}) {
    for (int32_t blt = 0; blt < 4; ++blt) {
      SaverAnimation animation;
      animation.stream_frame = blt / 2 != 0;
      DibImage picture;
      MakePicture(picture, 23, 17);
      ScriptedRandom random{{37 + 38, 12}};
      ASSERT_TRUE(StartSaverAnimation(animation, Settings(mode, blt % 2), picture, 61, 43, random.Source()));
      DibImage before;
      ASSERT_EQ(before.CopyFrom(animation.working_image), 1);
      const ColourTransfer transfer = blt % 2 == 0 ? ColourTransfer::kAsIs : ColourTransfer::kInverted;

      TestFrame frame(61, 43), expected(61, 43);
      DissolveTick(animation, frame.frame);
      switch (mode) {
        case kViewFit:
          ComposeStretchedReference(expected.frame, before, transfer, FitRectangle(23, 17, 61, 43));
          break;
        case kViewCentred:
          ComposeStretchedReference(expected.frame, before, transfer, CentredRectangle(23, 17, 61, 43));
          break;
        case kViewTiled:
        case kViewGrid:
          ComposeTilesReference(expected.frame, before, transfer, mode == kViewGrid);
          break;
        default:
          // The bounce step comes first: from (75 % 38, 12 % 26) with velocity (1, 1).
          EXPECT_EQ(animation.motion.x, 38);
          EXPECT_EQ(animation.motion.y, 13);
          ComposeStretchedReference(expected.frame, before, transfer, DrawRect{38, 13, 23, 17});
          break;
      }
      EXPECT_EQ(frame.pixels, expected.pixels) << "mode " << mode << " blt " << blt % 2 << " streamed " << blt / 2;
      const DrawRect area = ComposedArea(animation);
      const DrawRect expected_area = mode == kViewFit       ? DrawRect{0, -1, 61, 45}
                                     : mode == kViewCentred ? DrawRect{19, 13, 23, 17}
                                     : mode == kViewTiled || mode == kViewGrid ? DrawRect{0, 0, 61, 43}
                                                                               : DrawRect{38, 13, 23, 17};
      EXPECT_EQ(area.x, expected_area.x) << mode;
      EXPECT_EQ(area.y, expected_area.y) << mode;
      EXPECT_EQ(area.width, expected_area.width) << mode;
      EXPECT_EQ(area.height, expected_area.height) << mode;
      DissolveStep(before);
      EXPECT_TRUE(SamePixels(animation.working_image, before)) << "then one dissolve step";
    }
  }
}

// NextComposedArea is the ComposedArea of the compose that follows, in every method and,
// for the moving picture, through bounces off every edge (a 23 x 17 picture in a
// 30 x 21 frame bounces every few ticks), and larger than the frame (it pans).
TEST(SaverAnimation, NextComposedAreaIsTheAreaOfTheNextCompose) {
  for (int32_t mode : {0, 1, 2, 3, 4, 9}) {
    for (int32_t frame_width : {30, 12}) {
      SaverAnimation animation;
      DibImage picture;
      MakePicture(picture, 23, 17);
      ScriptedRandom random{{3, 1}};
      ASSERT_TRUE(StartSaverAnimation(animation, Settings(mode, 0), picture, frame_width, 21, random.Source()));
      TestFrame frame(frame_width, 21);
      for (int tick = 0; tick < 40; ++tick) {
        const DrawRect next = NextComposedArea(animation);
        ComposeSaverFrame(animation, frame.frame);
        const DrawRect area = ComposedArea(animation);
        ASSERT_EQ(next.x, area.x) << "mode " << mode << " tick " << tick;
        ASSERT_EQ(next.y, area.y) << "mode " << mode << " tick " << tick;
        ASSERT_EQ(next.width, area.width) << "mode " << mode;
        ASSERT_EQ(next.height, area.height) << "mode " << mode;
      }
    }
  }
  SaverAnimation empty;
  EXPECT_EQ(NextComposedArea(empty).width, 0);
}

TEST(SaverAnimation, RestoreTickRestoresAndInRandomModeSwitchesAndBlacksOut) {
  SaverAnimation animation;
  DibImage picture;
  MakePicture(picture, 23, 17);
  ScriptedRandom random{{0, 0, 2, 8}};
  ASSERT_TRUE(StartSaverAnimation(animation, Settings(kViewRandom, 0), picture, 61, 43, random.Source()));
  EXPECT_EQ(animation.view_mode, kViewTiled);
  TestFrame frame(61, 43);
  DissolveTick(animation, frame.frame);
  EXPECT_FALSE(SamePixels(animation.working_image, animation.loaded_image));
  RestoreTick(animation, frame.frame, random.Source());
  EXPECT_TRUE(SamePixels(animation.working_image, animation.loaded_image));
  EXPECT_EQ(animation.view_mode, 8 % 5);
  for (uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, 0u) << "the frame is black until the next tick";

  // Not random: the frame keeps the picture drawn before the restore.
  SaverAnimation fixed;
  MakePicture(picture, 23, 17);
  ASSERT_TRUE(StartSaverAnimation(fixed, Settings(kViewCentred, 0), picture, 61, 43, random.Source()));
  DissolveTick(fixed, frame.frame);
  TestFrame drawn(61, 43);
  ComposeStretchedReference(drawn.frame, fixed.working_image, ColourTransfer::kAsIs, CentredRectangle(23, 17, 61, 43));
  RestoreTick(fixed, frame.frame, random.Source());
  EXPECT_EQ(frame.pixels, drawn.pixels);
  EXPECT_EQ(fixed.view_mode, kViewCentred);
  EXPECT_TRUE(SamePixels(fixed.working_image, fixed.loaded_image));
}

TEST(SaverAnimation, ResizeKeepsTheMovingPictureInItsRange) {
  SaverAnimation animation;
  DibImage picture;
  MakePicture(picture, 40, 30);
  ScriptedRandom random{{150, 5}};
  ASSERT_TRUE(StartSaverAnimation(animation, Settings(kViewMoving, 0), picture, 200, 100, random.Source()));
  EXPECT_EQ(animation.motion.x, 150);
  ResizeSaverAnimation(animation, 100, 20);
  EXPECT_EQ(animation.frame_width, 100);
  EXPECT_EQ(animation.frame_height, 20);
  EXPECT_EQ(animation.motion.x, 60) << "fits: inside [0, 60]";
  EXPECT_EQ(animation.motion.y, 0) << "pans: inside [-10, 0]";

  // Positions inside the new range stay where they are, on either axis, whether the
  // picture fits there or pans; those outside go to the nearer end.
  struct Case {
    int32_t frame_width, frame_height;  // for the 40 x 30 picture
    int32_t x, y;                       // before the resize
    int32_t kept_x, kept_y;
  };
  const Case cases[] = {
      {100, 20, 30, -4, 30, -4},   {100, 20, -5, 3, 0, 0},    {100, 20, 75, -25, 60, -10},
      {20, 100, -7, 33, -7, 33},   {20, 100, 4, 80, 0, 70},   {20, 100, -30, -1, -20, 0},
  };
  for (const Case& c : cases) {
    animation.motion.x = c.x;
    animation.motion.y = c.y;
    ResizeSaverAnimation(animation, c.frame_width, c.frame_height);
    EXPECT_EQ(animation.motion.x, c.kept_x) << c.frame_width << "x" << c.frame_height << " from " << c.x << "," << c.y;
    EXPECT_EQ(animation.motion.y, c.kept_y) << c.frame_width << "x" << c.frame_height << " from " << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace mirvak
