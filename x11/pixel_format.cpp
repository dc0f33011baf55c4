/*
 * Checks whether a window's visual can be drawn on, then turns rows of 0xRRGGBB pixels into the
 * bytes the server expects. DescribePixelFormat reduces the visual to a PixelFormat: where each
 * channel sits, the byte order and the fill bits. Both converters rely on its checks, since they
 * shift by its numbers without testing them. ConvertRowPlain computes each channel anew, while
 * PixelConverter prepares tables once and gives the same pixels.
 */
#include "x11/pixel_format.h"

#include <cstdio>
#include <cstring>

namespace mirvak {
namespace {

// Lowest set bit and width of a mask that is one run of bits; 0 when it is not.
int32_t PlaceMask(uint32_t mask, ChannelPlacement* placement) {
  // A zero mask has no lowest set bit, so the search below would shift past 31.
  if (mask == 0) return 0;
  int32_t shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  int32_t bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u) != 0) ++bits;
  // Bits left above the run mean a split mask: 0xF0F0 gives shift 4 and bits 4, and the remaining
  // 0xF0 refuses it. The test against 32 comes first because shifting by the full width is
  // undefined.
  if (shift + bits < 32 && (mask >> (shift + bits)) != 0) return 0;
  placement->shift = shift;
  placement->bits = bits;
  return 1;
}

uint32_t PlacedChannel(uint32_t value, const ChannelPlacement& placement) {
  return ScaleChannel(value, placement.bits) << placement.shift;
}

bool MachineIsLittleEndian() {
  const uint32_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

void StorePixel(uint32_t pixel, int32_t bytes_per_pixel, int32_t msb_first, uint8_t* out) {
  for (int32_t i = 0; i < bytes_per_pixel; ++i) {
    // In three bytes 0x112233 is stored as 11 22 33 with the most significant byte first,
    // otherwise as 33 22 11.
    const int32_t byte = msb_first != 0 ? bytes_per_pixel - 1 - i : i;
    out[i] = static_cast<uint8_t>(pixel >> (8 * byte));
  }
}

}  // namespace

uint32_t ScaleChannel(uint32_t value, int32_t bits) {
  value &= 0xFFu;
  // A narrow channel keeps the top bits: 255 in 5 bits is 31.
  if (bits <= 8) return value >> (8 - bits);
  uint32_t scaled = 0;
  int32_t filled = 0;
  // A wide channel repeats the value's bits from the top, so full intensity stays full: 255 in 10
  // bits becomes 1020 + 3 = 1023, where a plain shift would stop at 1020.
  while (filled < bits) {
    const int32_t take = bits - filled < 8 ? bits - filled : 8;
    scaled = (scaled << take) | (value >> (8 - take));
    filled += take;
  }
  return scaled;
}

bool DescribePixelFormat(const VisualDescription& visual, PixelFormat* format, std::string* reason) {
  if (visual.is_true_colour == 0) {
    *reason = "the window's visual is not TrueColor; only 24- and 32-bit TrueColor are supported";
    return false;
  }
  if (visual.depth != 24 && visual.depth != 32) {
    *reason = "the window is " + std::to_string(visual.depth) +
              " bits deep; only 24- and 32-bit TrueColor are supported";
    return false;
  }
  if (visual.bits_per_pixel != 24 && visual.bits_per_pixel != 32) {
    *reason = "the server stores " + std::to_string(visual.bits_per_pixel) +
              " bits per pixel at depth " + std::to_string(visual.depth) + "; only 24 or 32 are supported";
    return false;
  }
  PixelFormat f{};
  f.bytes_per_pixel = visual.bits_per_pixel / 8;
  f.msb_first = visual.msb_first != 0 ? 1 : 0;
  // Depth 32 is kept apart because shifting a 32-bit one by 32 is undefined.
  const uint32_t depth_bits = visual.depth >= 32 ? 0xFFFFFFFFu : (1u << visual.depth) - 1u;
  const uint32_t masks = visual.red_mask | visual.green_mask | visual.blue_mask;
  const bool overlapping = (visual.red_mask & visual.green_mask) != 0 ||
                           (visual.red_mask & visual.blue_mask) != 0 ||
                           (visual.green_mask & visual.blue_mask) != 0;
  const uint32_t pixel_bits =
      f.bytes_per_pixel >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.bytes_per_pixel)) - 1u;
  // Each mask must be one run, apart from the others and within the depth, and the depth must fit
  // the stored pixel: depth 32 in 24 bits is refused.
  if (PlaceMask(visual.red_mask, &f.red) == 0 || PlaceMask(visual.green_mask, &f.green) == 0 ||
      PlaceMask(visual.blue_mask, &f.blue) == 0 || overlapping || (masks & ~depth_bits) != 0 ||
      (depth_bits & ~pixel_bits) != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "unusable channel masks red 0x%x green 0x%x blue 0x%x",
                  visual.red_mask, visual.green_mask, visual.blue_mask);
    *reason = text;
    return false;
  }
  // The depth's bits that no channel uses are set to one. With the usual masks that is 0 at depth
  // 24 and 0xFF000000 at depth 32.
  f.fill_bits = depth_bits & ~masks;
  *format = f;
  return true;
}

void ConvertRowPlain(const PixelFormat& format, const uint32_t* source, int32_t width,
                     uint8_t* destination) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t rgb = source[x];
    // The shifted values still carry higher channels; ScaleChannel masks them off.
    const uint32_t pixel = format.fill_bits | PlacedChannel(rgb >> 16, format.red) |
                           PlacedChannel(rgb >> 8, format.green) | PlacedChannel(rgb, format.blue);
    StorePixel(pixel, format.bytes_per_pixel, format.msb_first,
               destination + static_cast<int64_t>(x) * format.bytes_per_pixel);
  }
}

PixelConverter::PixelConverter(const PixelFormat& format) : format_(format) {
  // Copying a whole word is right only if this machine's byte order is the server's and the
  // channels already lie as in the source.
  const bool usual_layout = format.bytes_per_pixel == 4 &&
                            (format.msb_first == 0) == MachineIsLittleEndian() &&
                            format.red.shift == 16 && format.red.bits == 8 &&
                            format.green.shift == 8 && format.green.bits == 8 &&
                            format.blue.shift == 0 && format.blue.bits == 8;
  straight_copy_ = usual_layout;
  // Entries are already scaled and shifted, so a pixel needs only three lookups joined by OR.
  for (uint32_t v = 0; v < 256; ++v) {
    red_table_[v] = PlacedChannel(v, format.red);
    green_table_[v] = PlacedChannel(v, format.green);
    blue_table_[v] = PlacedChannel(v, format.blue);
  }
}

void PixelConverter::ConvertRow(const uint32_t* source, int32_t width, uint8_t* destination) const {
  if (width <= 0) return;
  if (straight_copy_) {
    // The pixel's own layout: only the unused top byte changes, to the fill bits.
    const uint32_t fill = format_.fill_bits;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t pixel = (source[x] & 0x00FFFFFFu) | fill;
      // memcpy lets the destination row start at any address, aligned or not.
      std::memcpy(destination + static_cast<int64_t>(x) * 4, &pixel, 4);
    }
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t rgb = source[x];
    const uint32_t pixel = format_.fill_bits | red_table_[(rgb >> 16) & 0xFFu] |
                           green_table_[(rgb >> 8) & 0xFFu] | blue_table_[rgb & 0xFFu];
    StorePixel(pixel, format_.bytes_per_pixel, format_.msb_first,
               destination + static_cast<int64_t>(x) * format_.bytes_per_pixel);
  }
}

}  // namespace mirvak
