// The dissolve stepped only where it can still reach the screen before the next restore:
// the shown area grown by the steps left, the rest of the working picture left alone.
//
// Why that is exact. One step writes every interior pixel q (1 <= x <= w - 2, and the
// same for y) from the 3 x 3 pixels around it, then copies rows 0 and h - 1 from rows 1
// and h - 2, then pixels 0 and w - 1 of every row from pixels 1 and w - 2. So the new
// value at p is the interior value at clamp(p), each coordinate clamped to 1 .. n - 2,
// and it depends on the old pixels within 1 of clamp(p). The pixels a target area
// [t0, t1] (per axis) needs from the step before are therefore
//     [clamp(t0) - 1, clamp(t1) + 1],
// which is the area grown by one and clipped to the picture, except for an area lying in
// the picture's first or last line only: that needs three lines, not two (line 0 is a
// copy of line 1, which reads line 2). Applying the rule once per step left, from the
// shown area back to this step, gives the area this step must make right; it is computed
// from the area around it, so a sub-picture run of the kernel suffices: its own border
// copies land only on the outer ring, outside the area it must make right, except where
// that ring is the picture's border, where they are the picture's own copies.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "saver/view_geometry.h"

namespace mirvak {

// Rectangles here are in pixels and stored rows of the picture (row 0 is the first
// stored row, the bottom line of a bottom-up picture); the rule is the same both ways up.

// The area of a width x height picture (at least 3 x 3) whose values before a step
// determine target's after it, as above. target must lie inside the picture.
DrawRect DissolveInputArea(const DrawRect& target, int32_t width, int32_t height);

// The area a step must make right so that shown is right after steps_left steps, this
// one included: shown clipped to the picture, then DissolveInputArea applied
// steps_left - 1 times. Empty (width 0) when shown misses the picture; steps_left below 1
// counts as 1.
DrawRect BoundedStepArea(const DrawRect& shown, int32_t steps_left, int32_t width,
                         int32_t height);

// Steps a working picture within the bounds above, keeping a scratch block between steps.
// Calls between two restores must count steps_left down by one each (the first may start
// anywhere): each step reads only what the one before it made right. After k such steps,
// the shown area is bit-identical to k full dissolve steps; pixels outside the first
// step's input area are untouched, and those between it and the shown area hold values
// no longer needed.
class BoundedDissolve {
 public:
  // 0 when the step ran (or had nothing to do: shown misses the picture), 1 when it failed
  // (an empty or two-level picture, or no memory), the picture then unchanged. Pictures
  // below 3 x 3, and steps whose area is the whole picture, take the full step. A picture
  // that views another's block gets a block of its own, as with the full step.
  int32_t Step(DibImage& working_image, const DrawRect& shown, int32_t steps_left);

  // The kernel's output for the input area, reused while it is large enough.
  DibImage scratch;
};

}  // namespace mirvak
