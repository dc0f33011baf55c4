// Turning rows that a platform decoder produced (top line first, in its own channel
// order) into one of our images: the EXIF orientation applied, alpha composited over
// black, colour as blue-green-red or gray as one byte, rows bottom-up.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

// The decoders' row layouts.
enum class DecodedLayout : int32_t {
  kRgb,   // 3 bytes: red, green, blue
  kRgba,  // 4 bytes: red, green, blue, alpha (not premultiplied)
  kBgr,   // 3 bytes: blue, green, red
  kBgra,  // 4 bytes: blue, green, red, alpha (not premultiplied)
  kGray,  // 1 byte
};

// Bytes per decoded pixel of a layout.
int32_t DecodedPixelBytes(DecodedLayout layout);

// The picture's upright size for a stored size and an EXIF orientation: orientations 5
// to 8 turn it a quarter, so width and height swap.
void OrientedSize(int32_t stored_width, int32_t stored_height, int32_t orientation, int32_t& width,
                  int32_t& height);

// Where the stored pixel (x, y) of a stored_width x stored_height picture appears in the
// upright picture, both counted from the top left. Orientation (EXIF): 1 as stored,
// 2 mirrored left-right, 3 turned half, 4 mirrored top-bottom, 5 mirrored along the main
// diagonal, 6 turned a quarter clockwise, 7 mirrored along the other diagonal, 8 turned
// a quarter anticlockwise. Any other value counts as 1.
void UprightPosition(int32_t x, int32_t y, int32_t stored_width, int32_t stored_height, int32_t orientation,
                     int32_t& upright_x, int32_t& upright_y);

// A colour channel composited over black: c × alpha / 255, rounded to nearest.
inline uint8_t OverBlack(uint32_t channel, uint32_t alpha) {
  return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

// Makes image a blank picture of the upright size, gray or colour (kPixelGray or
// kPixelColour), with every pixel byte to be written by PackDecodedRows. Returns its
// block size, or 0 (image unchanged) when the size does not fit or memory is short.
int32_t CreateUprightImage(DibImage& image, int32_t stored_width, int32_t stored_height, int32_t orientation,
                           int32_t kind);

// Writes row_count decoded rows, the stored rows first_row and on, into image (made by
// CreateUprightImage with the same stored size and orientation). rows points at the
// first of them, row_stride bytes apart. A gray image takes each pixel's green channel
// (a gray picture's channels are all alike). Rows outside the picture are ignored.
void PackDecodedRows(const uint8_t* rows, int64_t row_stride, int32_t first_row, int32_t row_count,
                     int32_t stored_width, int32_t stored_height, DecodedLayout layout, int32_t orientation,
                     DibImage& image);

// The definition of PackDecodedRows: pixel by pixel through UprightPosition. The fast
// version above is bit-identical to it.
void PackDecodedRowsReference(const uint8_t* rows, int64_t row_stride, int32_t first_row, int32_t row_count,
                              int32_t stored_width, int32_t stored_height, DecodedLayout layout,
                              int32_t orientation, DibImage& image);

}  // namespace mirvak
