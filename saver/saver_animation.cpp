/*
 * Runs a picture through repeated drawing, dissolving and renewal. Starting moves the caller's
 * picture into the state and makes a working copy; composing draws that copy, dissolve steps wear
 * it away, and a restore copies it afresh from the untouched source. The view mode in the state
 * decides the drawing, the reported area and, in random mode, the restore source. Without a
 * working picture, composing and stepping do nothing.
 */
#include "saver/saver_animation.h"

#include <algorithm>

#include "saver/compose_kernels.h"
#include "saver/dissolve.h"

namespace mirvak {
namespace {

// A source without a function yields 0, so random mode then picks method 0 at each draw.
int32_t Next(RandomSource random) { return random.next != nullptr ? random.next(random.context) : 0; }

// The moving picture's coordinate kept inside the range its bounce allows for a room of
// window - picture: [0, room] where it fits, [room, 0] where it pans.
int32_t KeptInRange(int32_t position, int32_t window, int32_t picture) {
  // Worked in 64 bits so that extreme sizes cannot overflow. Window 800 and picture 1000 give room
  // -200, so position 50 becomes 0; picture 300 gives room 500, so 700 becomes 500.
  const int64_t room = static_cast<int64_t>(window) - picture;
  const int64_t low = std::min<int64_t>(room, 0);
  const int64_t high = std::max<int64_t>(room, 0);
  return static_cast<int32_t>(std::clamp<int64_t>(position, low, high));
}

}  // namespace

SaverOptions SaverOptionsFromSettings(const SaverSettings& settings) {
  SaverOptions options;
  options.view_mode = settings.view_mode;
  options.invert = BltModeInverts(settings.blt_mode);
  options.restore_interval_ms = settings.restore_interval_ms;
  return options;
}

bool StartSaverAnimation(SaverAnimation& animation, const SaverOptions& options, DibImage& picture,
                         int32_t frame_width, int32_t frame_height, RandomSource random) {
  // Taken over before the checks below, so the caller's picture is gone even when the start
  // returns false.
  animation.loaded_image.MoveFrom(picture);
  animation.view_mode = options.view_mode;
  animation.random_mode = false;
  animation.invert = options.invert;
  animation.restore_interval_ms = options.restore_interval_ms;
  animation.frame_width = frame_width;
  animation.frame_height = frame_height;
  if (animation.loaded_image.IsLoaded() == 0 || animation.loaded_image.IsBilevel() != 0) return false;
  // Both coordinates are drawn whatever the view mode; only random mode takes a third number.
  animation.motion.x = RandomStart(Next(random), frame_width - animation.loaded_image.Width());
  animation.motion.y = RandomStart(Next(random), frame_height - animation.loaded_image.Height());
  if (animation.view_mode == kViewRandom) {
    animation.random_mode = true;
    // A concrete method replaces the request for random, which the drawing switch would treat as
    // moving; random_mode keeps the request for later restores.
    animation.view_mode = Next(random) % kRandomViewChoices;
  }
  // Has to follow the choice of method, which RestoreSource looks at.
  if (animation.working_image.CopyFrom(RestoreSource(animation)) == 0) {
    animation.working_image.Clear();
    return false;
  }
  return true;
}

const DibImage& RestoreSource(const SaverAnimation& animation) {
  const bool fitted = animation.random_mode && animation.view_mode == kViewFit && animation.fitted_image.IsLoaded();
  return fitted ? animation.fitted_image : animation.loaded_image;
}

void ComposeSaverFrame(SaverAnimation& animation, const FrameBuffer& frame) {
  const DibImage& picture = animation.working_image;
  if (picture.IsLoaded() == 0) return;
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  const int32_t window_width = animation.frame_width;
  const int32_t window_height = animation.frame_height;
  const ComposeKernelSet& kernels = ActiveComposeKernels();
  const ColourTransfer transfer = ColourTransferFor(animation.invert);
  const int64_t stretched_streaming = animation.stream_frame ? 0 : kComposeStreamingBytes;
  const int64_t tiles_streaming = animation.stream_frame ? 0 : kComposeNeverStreams;
  switch (animation.view_mode) {
    case kViewFit:
      ComposeStretchedWith(kernels, stretched_streaming, frame, picture, transfer,
                           FitRectangle(w, h, window_width, window_height));
      break;
    case kViewCentred:
      ComposeStretchedWith(kernels, stretched_streaming, frame, picture, transfer,
                           CentredRectangle(w, h, window_width, window_height));
      break;
    case kViewTiled:
      ComposeTilesWith(kernels, tiles_streaming, frame, picture, transfer, false);
      break;
    case kViewGrid:
      ComposeTilesWith(kernels, tiles_streaming, frame, picture, transfer, true);
      break;
    default:  // moving, and every value outside 0..3
      // The motion advances at each call, so composing twice moves the picture two steps.
      NextBouncePosition(animation.motion, w, h, window_width, window_height);
      ComposeStretchedWith(kernels, stretched_streaming, frame, picture, transfer,
                           DrawRect{animation.motion.x, animation.motion.y, w, h});
      break;
  }
}

DrawRect ComposedArea(const SaverAnimation& animation) {
  const DibImage& picture = animation.working_image;
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  switch (animation.view_mode) {
    case kViewFit:
      return FitRectangle(w, h, animation.frame_width, animation.frame_height);
    case kViewCentred:
      return CentredRectangle(w, h, animation.frame_width, animation.frame_height);
    case kViewTiled:
    case kViewGrid:
      return DrawRect{0, 0, animation.frame_width, animation.frame_height};
    default:
      return DrawRect{animation.motion.x, animation.motion.y, w, h};
  }
}

DrawRect NextComposedArea(const SaverAnimation& animation) {
  if (animation.working_image.IsLoaded() == 0) return DrawRect{};
  switch (animation.view_mode) {
    case kViewFit:
    case kViewCentred:
    case kViewTiled:
    case kViewGrid:
      return ComposedArea(animation);
    default: {
      // The bounce step is taken on a copy, so asking does not move the picture.
      Motion next = animation.motion;
      NextBouncePosition(next, animation.working_image.Width(), animation.working_image.Height(),
                         animation.frame_width, animation.frame_height);
      return DrawRect{next.x, next.y, animation.working_image.Width(), animation.working_image.Height()};
    }
  }
}

bool DissolveStep(SaverAnimation& animation) {
  // Nothing to dissolve counts as success; false is left for a failed step.
  if (!animation.working_image.IsLoaded()) return true;
  return DissolveStep(animation.working_image);
}

void DissolveTick(SaverAnimation& animation, const FrameBuffer& frame) {
  ComposeSaverFrame(animation, frame);
  // Follows the drawing, so its effect is first seen at the next composition.
  DissolveStep(animation);
}

bool RestoreTick(SaverAnimation& animation, const FrameBuffer& frame, RandomSource random) {
  // Draws the worn picture with the old method; the restored one shows from the next composition
  // on. Even when the frame is blacked out below, this call gives a moving picture its bounce
  // step.
  ComposeSaverFrame(animation, frame);
  if (animation.random_mode) {
    animation.view_mode = Next(random) % kRandomViewChoices;  // the method until the next restore
    // Without this, a centred picture following tiles would leave old tiles around it.
    FillFrameBlack(frame);
  }
  // Comes after the new method is drawn, because entering or leaving a fit period can switch the
  // source.
  return animation.working_image.CopyFrom(RestoreSource(animation)) != 0;
}

void ResizeSaverAnimation(SaverAnimation& animation, int32_t frame_width, int32_t frame_height) {
  animation.frame_width = frame_width;
  animation.frame_height = frame_height;
  const DibImage& picture = animation.working_image;
  if (picture.IsLoaded() == 0) return;
  // Applied in every view mode, with the working picture's current size; the velocity is left
  // alone.
  animation.motion.x = KeptInRange(animation.motion.x, frame_width, picture.Width());
  animation.motion.y = KeptInRange(animation.motion.y, frame_height, picture.Height());
}

}  // namespace mirvak
