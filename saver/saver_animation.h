// The saver's animation as a state machine shared by every front end: started from the
// settings, a picture and the frame's size, then a dissolve tick every 50 ms and a
// restore tick at the restore interval, each composing the frame the front end shows.
// A front end only feeds it these events and presents the frame buffer.
#pragma once

#include <csignal>
#include <cstdint>

#include "image/dib_image.h"
#include "saver/dissolve.h"
#include "saver/frame_composer.h"
#include "saver/saver_random.h"
#include "saver/saver_settings.h"
#include "saver/view_geometry.h"

namespace mirvak {

// What the saver is told to do, as plain values: the display method ("ViewMode", 0..5 or
// any other value, moving), whether the picture is drawn colour-inverted, the
// milliseconds between restorations (0: never restored) and between dissolve steps
// (the module's -delay; 0 steps as fast as the front end asks).
struct SaverOptions {
  int32_t view_mode = kViewTiled;
  bool invert = false;
  uint32_t restore_interval_ms = 0;
  uint32_t dissolve_interval_ms = kDissolveIntervalMs;
  // The cancellation flag of the saver's own picture opens (PictureOpenOptions::cancel):
  // a front end's signal handler may set it to stop one under way. Null: none.
  const volatile std::sig_atomic_t* cancel = nullptr;
};

// The options the profile's settings give: "BltMode" 0 as is, any other value inverted.
SaverOptions SaverOptionsFromSettings(const SaverSettings& settings);

struct SaverAnimation {
  DibImage loaded_image;   // the picture as given at the start; never changed
  DibImage working_image;  // drawn and dissolved; restored from loaded_image
  // Random mode's picture for its fit periods, when fit shrinks loaded_image: loaded_image
  // shrunk by area to its fitted size, which the working picture is restored from while
  // the method is fit (empty otherwise; fit then shows loaded_image). Set by the owner.
  DibImage fitted_image;
  int32_t view_mode = kViewTiled;  // the method drawn now (0..4, or any other value: moving)
  bool random_mode = false;        // the options asked for random (5)
  bool invert = false;             // drawn colour-inverted
  uint32_t restore_interval_ms = 0;  // 0: never restored
  // The velocity starts as (1, 1) and is never reset.
  Motion motion;
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  // True when every composition stores the frame past the caches, whatever its size: for a
  // front end whose frame another process reads while the dissolve step runs, so that
  // writing it does not evict the picture the step reads. The pixels are the same.
  bool stream_frame = false;
};

// Starts the animation: takes over picture (left empty), makes the working copy, takes
// the view mode, the invert flag and the restore interval from options, and draws the
// start of the moving picture and, in random mode, the first method from random, in that
// order; the working copy is made from RestoreSource. True when it runs; false when the
// picture is empty or two-level, or its working copy cannot be made (the animation is
// then left without a working picture).
bool StartSaverAnimation(SaverAnimation& animation, const SaverOptions& options, DibImage& picture,
                         int32_t frame_width, int32_t frame_height, RandomSource random);

// The working picture drawn into frame with the current method (the moving picture
// takes its bounce step first). frame is frame_width x frame_height.
void ComposeSaverFrame(SaverAnimation& animation, const FrameBuffer& frame);

// The bounding rectangle of what ComposeSaverFrame draws with the current method and
// motion (the moving picture where it was drawn last): the fitted or centred rectangle,
// the moving picture's, or the whole frame for tiles and the grid. It may reach outside
// the frame. A front end that keeps what others drew outside the picture hands over
// only this part (and for the grid only its cells).
DrawRect ComposedArea(const SaverAnimation& animation);

// The rectangle the next ComposeSaverFrame will draw within, as ComposedArea gives it
// afterwards (the moving picture's next bounce position included); empty without a
// working picture.
DrawRect NextComposedArea(const SaverAnimation& animation);

// One dissolve step of the working picture, when there is one: the tick's second half,
// for a front end that hands the frame over between the two. False when the step failed
// (no memory for the new block; the picture is then as it was).
bool DissolveStep(SaverAnimation& animation);

// The 50-ms tick: the frame composed, then one dissolve step of the working picture.
void DissolveTick(SaverAnimation& animation, const FrameBuffer& frame);

// The picture the working one is restored from with the current method: fitted_image in
// random mode's fit periods when there is one, loaded_image otherwise.
const DibImage& RestoreSource(const SaverAnimation& animation);

// The restore tick: the frame composed, in random mode a new method drawn from random and
// the whole frame blacked out, and the working picture restored from RestoreSource.
// False when the working copy could not be made (it then keeps what it held).
bool RestoreTick(SaverAnimation& animation, const FrameBuffer& frame, RandomSource random);

// A new frame size (a resized window): the moving picture is kept inside the range its
// bounce allows on each axis.
void ResizeSaverAnimation(SaverAnimation& animation, int32_t frame_width, int32_t frame_height);

}  // namespace mirvak
