// Conversion of composed 0x00RRGGBB pixels to the pixels of a TrueColor visual with any
// channel masks, 24 or 32 bits deep, stored in 3 or 4 bytes in either byte order.
#pragma once

#include <cstdint>
#include <string>

namespace mirvak {

// What the module learns about the window's visual and the server's image format.
struct VisualDescription {
  int32_t is_true_colour;  // 1 for a TrueColor visual
  int32_t depth;           // the window's depth
  int32_t bits_per_pixel;  // of a ZPixmap image at that depth
  int32_t msb_first;       // 1 when the image's byte order is most significant first
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
};

struct ChannelPlacement {
  int32_t shift;  // the mask's lowest bit
  int32_t bits;   // the mask's width
};

struct PixelFormat {
  int32_t bytes_per_pixel;  // 3 or 4
  int32_t msb_first;
  ChannelPlacement red;
  ChannelPlacement green;
  ChannelPlacement blue;
  // Bits of the depth that no channel covers (the alpha of a 32-bit visual): set, so
  // that a compositor shows the picture opaque.
  uint32_t fill_bits;
};

// Checks the visual and works out the placement of each channel. True with *format
// filled, or false with a one-line reason (another visual class, another depth, a mask
// that is empty, not one run of bits, overlapping another or outside the depth).
bool DescribePixelFormat(const VisualDescription& visual, PixelFormat* format, std::string* reason);

// One channel's 8-bit value at the mask's width: its top bits for a narrower mask, the
// value's bits repeated for a wider one (so 255 stays all ones).
uint32_t ScaleChannel(uint32_t value, int32_t bits);

// The reference: pixel by pixel with the arithmetic above. Converts width pixels of
// 0x00RRGGBB from source into bytes_per_pixel bytes each at destination.
void ConvertRowPlain(const PixelFormat& format, const uint32_t* source, int32_t width,
                     uint8_t* destination);

// The converter the module uses: a copy (with the fill bits) for the usual 0x00RRGGBB
// layout in the machine's byte order, else per-channel tables. Bit-identical to ConvertRowPlain.
class PixelConverter {
 public:
  explicit PixelConverter(const PixelFormat& format);
  void ConvertRow(const uint32_t* source, int32_t width, uint8_t* destination) const;
  bool IsStraightCopy() const { return straight_copy_; }

 private:
  PixelFormat format_;
  bool straight_copy_ = false;
  uint32_t red_table_[256] = {};
  uint32_t green_table_[256] = {};
  uint32_t blue_table_[256] = {};
};

}  // namespace mirvak
