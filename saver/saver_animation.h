// The saver's animation as a state machine shared by every front end: started from the
// settings, a picture and the frame's size, then a dissolve tick every 50 ms and a
// restore tick at the restore interval, each composing the frame the front end shows.
// A front end only feeds it these events and presents the frame buffer.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "saver/frame_composer.h"
#include "saver/saver_settings.h"
#include "saver/view_geometry.h"

namespace mirvak {

// A source of random numbers 0..32767, like the C library's rand().
struct RandomSource {
  int32_t (*next)(void* context) = nullptr;
  void* context = nullptr;
};

// The C library's rand(); the front end seeds it.
RandomSource LibraryRandom();

struct SaverAnimation {
  DibImage loaded_image;   // the picture as given at the start; never changed
  DibImage working_image;  // drawn and dissolved; restored from loaded_image
  int32_t view_mode = kViewTiled;  // the method drawn now (0..4, or any other value: moving)
  int32_t random_mode = 0;         // 1 when the settings asked for random (5)
  uint32_t raster_operation = kRasterSourceCopy;
  uint32_t restore_interval_ms = 0;  // 0: never restored
  // The velocity starts as (1, 1) and is never reset.
  Motion motion;
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  // 1 when every composition stores the frame past the caches, whatever its size: for a
  // front end whose frame another process reads while the dissolve step runs, so that
  // writing it does not evict the picture the step reads. The pixels are the same.
  int32_t stream_frame = 0;
};

// Starts the animation: takes over picture (left empty), makes the working copy, reads
// the view mode, "BltMode" and the restore interval from settings, and draws the start
// of the moving picture and, in random mode, the first method from random, in that
// order. 0 when it runs; 1 when the picture is empty or two-level, or its working copy
// cannot be made (the animation is then left without a working picture).
int32_t StartSaverAnimation(SaverAnimation& animation, const SaverSettings& settings, DibImage& picture,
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
// for a front end that hands the frame over between the two.
void DissolveSaverPicture(SaverAnimation& animation);

// The 50-ms tick: the frame composed, then one dissolve step of the working picture.
void DissolveTick(SaverAnimation& animation, const FrameBuffer& frame);

// The restore tick: the frame composed, the working picture restored from the loaded one,
// and in random mode a new method drawn from random and the whole frame blacked out.
void RestoreTick(SaverAnimation& animation, const FrameBuffer& frame, RandomSource random);

// A new frame size (a resized window): the moving picture is kept inside the range its
// bounce allows on each axis.
void ResizeSaverAnimation(SaverAnimation& animation, int32_t frame_width, int32_t frame_height);

}  // namespace mirvak
