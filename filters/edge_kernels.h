// The 3x3 edge kernels and the gray conversion on raw rows: the plain reference
// functions, which define the results, and the fast pair convolution, which is
// bit-identical to them. Every function takes a source and a destination by their
// first stored row and their own strides, and the width and height in pixels; channels
// is 1 for 8-bit gray rows and 3 for 24-bit blue-green-red rows. The destination must
// not overlap the source. Nothing outside the bytes named below is written. Kernel
// numbers are checked once, by EdgeFilter::Run; these functions take only their own.
#pragma once

#include <cstdint>

#include "filters/response_scaler.h"

namespace mirvak {

// Kernel numbers are unique across the families: 0-2 gradient pairs, 3-6 single
// kernels, 7 the compass.
constexpr int32_t kFirstPairKernel = 0;
constexpr int32_t kLastPairKernel = 2;
constexpr int32_t kFirstSingleKernel = 3;
constexpr int32_t kLastSingleKernel = 6;
constexpr int32_t kCompassKernel = 7;

// The 3x3 tables, row by row: row 0 multiplies the stored row before the centre row,
// row 2 the stored row after it; column 0 the pixel to the left.
extern const int32_t kPairKernelTables[3][2][9];  // kernels 0-2: kernel A, kernel B
extern const int32_t kSingleKernelTables[4][9];   // kernels 3-6
extern const int32_t kCompassMaskTables[8][9];    // kernel 7, in the order compared

// What each family hands to the scaling: |A| + |B|, the signed single response, or the
// largest of 0 and the eight mask responses.
ResponseRange PairResponseRange(int32_t kernel);
ResponseRange SingleResponseRange(int32_t kernel);
ResponseRange CompassResponseRange();

// --- Reference: the plain convolutions, byte by byte, with nine products per table and
// a double multiply per byte. Their results are the definition. ---

// out = min(255, scaled(|A| + |B|)), clamped at 0 too (a negative scale gives 0), for
// every interior byte; then rows 0 and height-1 are copied from their neighbours, then
// pixels 0 and width-1 of every row. Images narrower or lower than 3 pixels have no
// interior and are left as they are (all zero when the destination is fresh). kernel
// is 0, 1 or 2.
void ReferencePairConvolution(const uint8_t* src, int32_t src_stride, uint8_t* dst,
                              int32_t dst_stride, int32_t width, int32_t height,
                              int32_t channels, int32_t kernel, double scale);
// out = scaled(response) clamped to 0..255 on interior bytes; the border is not written.
// kernel is 3, 4, 5 or 6.
void ReferenceSingleConvolution(const uint8_t* src, int32_t src_stride, uint8_t* dst,
                                int32_t dst_stride, int32_t width, int32_t height,
                                int32_t channels, int32_t kernel, double scale);
// out = scaled(max(0, mask 1, ..., mask 8)) clamped to 0..255 on interior bytes; the
// border is not written.
void ReferenceCompass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                      int32_t width, int32_t height, int32_t channels, double scale);
// Gray from 24-bit rows: out = (blue * 114 + green * 587 + red * 299) / 1000 per pixel.
void ReferenceGray(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                   int32_t width, int32_t height);

// --- Fast: the pair convolution the saver runs every tick, on the implementation the
// CPU supports. Bit-identical to ReferencePairConvolution for every argument. ---

// Sobel outputs of this many bytes (stride times height) and more, with a stride that
// is a multiple of 16, are written past the caches where the CPU allows: a picture this
// large does not stay cached until it is read again, and writing around the caches
// saves reading every output line before it is overwritten (about 15 % at 3840x2160).
constexpr int64_t kStreamedOutputBytes = int64_t{8} << 20;

void PairConvolution(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                     int32_t width, int32_t height, int32_t channels, int32_t kernel,
                     double scale);

}  // namespace mirvak
