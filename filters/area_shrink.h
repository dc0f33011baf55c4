// The area-averaging shrink: each output pixel the mean of the source pixels it covers,
// with exact area weights, in the picture's own channels. The plain reference defines
// the result; the fast kernel computes it in two separable passes and is bit-identical.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

// Output pixel (i, o) of a w x h source shrunk to dw x dh covers the source rectangle
// [i * w / dw, (i + 1) * w / dw) x [o * h / dh, (o + 1) * h / dh). Measured in units of
// 1 / dw of a source column and 1 / dh of a source row, every boundary is an integer, so
// column j's weight is the integer overlap wx(i, j) = |[i w, (i + 1) w) n [j dw, (j + 1) dw)|
// (the weights of one output sum to w), and row k's is wy(o, k) likewise (summing to h).
// Per channel, with S = sum over j, k of wx(i, j) * wy(o, k) * p(j, k) and D = w * h:
//     out = floor((2 S + D) / (2 D)),
// the mean S / D rounded to the nearest integer, halves up. The arithmetic is exact in
// 64-bit integers, so every implementation gives the same bytes. The mapping is symmetric
// under flipping either axis, so a bottom-up picture shrinks the same by its stored rows.
//
// Both kernels take raw rows (a negative stride walks a picture upwards); channels is 1
// or 3; 1 <= dst_width <= src_width and 1 <= dst_height <= src_height (checked by
// ShrinkByArea, not here). They write dst_width * channels bytes of each of dst_height
// rows and nothing else; destination and source must not overlap.
void ReferenceAreaShrink(const uint8_t* src, int32_t src_stride, int32_t src_width,
                         int32_t src_height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                         int32_t dst_height, int32_t channels);
// The same result: the weights reduced by the greatest common divisors, one horizontal
// pass per source row accumulated into each output row it covers, and the rounding
// division done by a multiply and a shift where the sums fit 31 bits. It allocates the
// weight tables and two rows of sums (a few times the output's width); false, with
// nothing written, when they cannot be had.
bool AreaShrink(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height,
                uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                int32_t channels);

// Exact division of n by a fixed divisor with one multiply and a shift, for every
// 0 <= n < 2^31: multiplier = ceil(2^(31 + l) / divisor) with l = ceil(log2 divisor)
// (Granlund and Montgomery's bound: divisor * multiplier - 2^(31 + l) < 2^l).
struct UnsignedDivider {
  uint64_t multiplier = 1;
  int32_t shift = 0;
  uint32_t Divide(uint32_t n) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * multiplier) >> shift);
  }
};
// divisor must be between 1 and 2^31 - 1.
UnsignedDivider MakeDivider(uint32_t divisor);

enum AreaShrinkResult : int32_t {
  kShrinkDone = 0,
  kShrinkNotGrayOrColour = 1,  // empty, two-level, or another kind
  kShrinkBadSize = 2,          // a size not positive, or larger than the source's
  kShrinkNoMemory = 3,
};

// shrunk becomes a new dw x dh picture of the source's kind (a gray picture keeps its
// colour table) holding the source shrunk by area. On any failure shrunk is left as it
// was. shrunk must not be the source.
AreaShrinkResult ShrinkByArea(const DibImage& source, int32_t dst_width, int32_t dst_height,
                              DibImage& shrunk);

}  // namespace mirvak
