// Composing the saver's frame: the picture placed, stretched, tiled or laid as a grid
// into a 32-bit frame buffer exactly as the display methods' GDI drawing would put it on
// a 32-bit screen, so that a front end hands the finished frame to the screen in one
// transfer. Only the part of the picture that can reach the frame is read.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "saver/view_geometry.h"

namespace mirvak {

// A 32-bit frame: rows top-down, stride in pixels, each pixel 0x00RRGGBB (bytes blue,
// green, red, 0 in memory), the layout of a top-down 32-bit BI_RGB DIB section.
struct FrameBuffer {
  uint32_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride;
};

// The picture's pixel at column x of row y, counted from the top, as 0x00RRGGBB; the
// colour table gives the colour of gray and two-level pictures. x and y must be inside.
uint32_t PicturePixel(const DibImage& image, int32_t x, int32_t y);

// How the picture's colours reach the frame: as they are, or with their 24 colour bits
// inverted (what GDI's SRCCOPY and NOTSRCCOPY do to a 32-bit screen).
enum class ColourTransfer : uint8_t { kAsIs, kInverted };
inline ColourTransfer ColourTransferFor(bool invert) { return invert ? ColourTransfer::kInverted : ColourTransfer::kAsIs; }

// A colour as transfer leaves it, with the unused top byte clear.
uint32_t TransferredColour(uint32_t colour, ColourTransfer transfer);

// The nearest-pixel rule of a stretched draw, along one axis of a source of
// source_length pixels drawn over destination_length pixels: the source pixel that
// destination pixel i (0 <= i < destination_length) shows. The lengths must be positive.
// Equal lengths copy 1:1. Drawn larger, i shows the source pixel under its centre,
// floor(((2i + 1) * s - 1) / 2d), a centre exactly on a boundary going to the lower one.
// Drawn smaller, i covers the source span from a(i) to a(i + 1) - 1, with a(i) = i * s / d
// rounded half up, floor((2 i s + d) / 2d); a column keeps the span's last source column,
// a row (counted from the top) its first source row. This is what the screen shows after
// a COLORONCOLOR StretchDIBits of a bottom-up picture, which keeps the last source pixel
// it meets along each axis and meets the rows bottom first. The rule does not depend on
// where the rectangle is clipped.
int32_t StretchSourceColumn(int64_t i, int64_t source_length, int64_t destination_length);
int32_t StretchSourceRow(int64_t i, int64_t source_length, int64_t destination_length);

// Every pixel of the frame black (the BLACKNESS fill).
void FillFrameBlack(const FrameBuffer& frame);

// The whole picture drawn into the rectangle to, stretched by the nearest-pixel rule
// (1:1 when the rectangle has the picture's size), with the colour transfer, clipped to the
// frame; pixels outside the rectangle keep what the frame held. An empty picture or
// rectangle draws nothing.
void ComposeStretched(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                      const DrawRect& to);

// The picture at its own size, with the colour transfer, in every tile cell of the frame
// (ForEachTileCell), every other one when checkerboard is set; cells not drawn keep what
// the frame held.
void ComposeTiles(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                  bool checkerboard);

// The definitions of the two compositions above, one PicturePixel per frame pixel; the
// fast versions are tested bit-identical to these.
void ComposeStretchedReference(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                               const DrawRect& to);
void ComposeTilesReference(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                           bool checkerboard);

}  // namespace mirvak
