// The BMP variants our BMP reader leaves alone, read by our own code on both platforms
// (so that both give the same picture, and a cut one is refused on both): the OS/2 core
// header, the 40-byte header with 16- or 32-bit pixels or bit fields, the V2 to V5
// headers, and RLE8/RLE4 compression. Gray and colour tables give colour pictures.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/bmp_variants.h"

namespace mirvak {

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters; the
// caller must have checked that the bytes are there.
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Values of the header's compression field. 0, plain uncompressed rows, has no name here and is
// also what a 12-byte header gets, since it has no such field.
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// One channel's mask: where its bits start and the largest value they hold. Bits of a
// mask that are not contiguous are read as the span from its lowest to its highest bit.
struct Channel {
  uint32_t mask = 0;
  int32_t shift = 0;
  uint32_t top = 0;
  // Scales the channel to 0..255, rounding to nearest: in a 5-bit channel (top 31) the value 16
  // gives (16 * 255 + 15) / 31 = 132, and 31 gives 255. The product is 64-bit because a mask may
  // span all 32 bits. An absent channel has top 0 and must return before the division.
  uint8_t Of(uint32_t pixel) const {
    if (top == 0) return 0;
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + top / 2) / top);
  }
};

Channel ChannelOf(uint32_t mask) {
  Channel channel;
  channel.mask = mask;
  // Without this return the search for the lowest set bit below would never find one. Example for
  // a set mask: 0x03E0 gives shift 5 and top 31.
  if (mask == 0) return channel;
  while (((mask >> channel.shift) & 1) == 0) ++channel.shift;
  channel.top = mask >> channel.shift;
  return channel;
}

// What Parse learns and the row readers rely on. The defaults count: a 12-byte header sets neither
// compression nor entries, which leaves uncompressed rows and a full table. The order of the rows
// is kept in top_down, not in the sign of height.
struct Layout {
  int32_t width = 0;
  int32_t height = 0;
  bool top_down = false;
  int32_t bits = 0;
  uint32_t compression = 0;
  Channel red, green, blue, alpha;
  std::vector<uint8_t> table;  // blue, green, red per entry
  int32_t entries = 0;
};

// Fills layout from the headers, masks and colour table, testing each stretch against size before
// reading it. The pixel data is not looked at here; ReadRows and ReadRle do their own bounds
// tests.
PictureOpenStatus Parse(const uint8_t* data, size_t size, Layout& layout, PictureSink& sink) {
  if (size < 14 + 12) return sink.Refuse("is cut off");
  const uint32_t info_size = Le32(data + 14);
  const uint8_t* info = data + 14;
  // The subtraction cannot wrap, as size is at least 26 by now.
  if (info_size < 12 || info_size > size - 14) return sink.Refuse("is cut off");
  // Table entries take four bytes, except after the 12-byte header, where they take three.
  int32_t table_entry_bytes = 4;
  if (info_size == 12) {
    layout.width = static_cast<int32_t>(Le16(info + 4));
    layout.height = static_cast<int32_t>(Le16(info + 6));
    layout.bits = static_cast<int32_t>(Le16(info + 10));
    table_entry_bytes = 3;
  } else if (info_size >= 40) {
    layout.width = static_cast<int32_t>(Le32(info + 4));
    const auto height = static_cast<int32_t>(Le32(info + 8));
    layout.top_down = height < 0;
    // Refused before the negation below, which would overflow for this one value.
    if (height == INT32_MIN) return sink.Refuse("is damaged", "its height is out of range");
    layout.height = height < 0 ? -height : height;
    layout.bits = static_cast<int32_t>(Le16(info + 14));
    layout.compression = Le32(info + 16);
    // Any count above 256 becomes 257, so that a huge one cannot turn negative in the cast and
    // slip past the test below.
    layout.entries = static_cast<int32_t>(Le32(info + 32) > 256 ? 257 : Le32(info + 32));
  } else {
    return sink.Refuse("is damaged", "unknown header size");
  }
  if (layout.entries > 256) return sink.Refuse("is damaged", "its colour table is too long");
  size_t after_info = 14 + info_size;
  const uint32_t c = layout.compression;
  if (c == kRle8 && layout.bits != 8) return sink.Refuse("is damaged", "RLE8 needs 8 bits");
  if (c == kRle4 && layout.bits != 4) return sink.Refuse("is damaged", "RLE4 needs 4 bits");
  if (c == kBitFields || c == kAlphaBitFields) {
    // The masks follow a 40-byte header, or sit inside a longer one.
    const size_t masks = info_size >= 52 ? 14 + 40 : after_info;
    // A fourth mask, for alpha, is read when the compression asks for it or the header is long
    // enough to hold it.
    const size_t count = c == kAlphaBitFields || info_size >= 56 ? 4 : 3;
    if (masks + 4 * count > size) return sink.Refuse("is cut off");
    layout.red = ChannelOf(Le32(data + masks));
    layout.green = ChannelOf(Le32(data + masks + 4));
    layout.blue = ChannelOf(Le32(data + masks + 8));
    if (count == 4) layout.alpha = ChannelOf(Le32(data + masks + 12));
    if (info_size < 52) after_info += 4 * count;
    if (layout.bits != 16 && layout.bits != 32) return sink.Refuse("is damaged", "bit fields need 16 or 32 bits");
  } else if (layout.bits == 16) {
    // Without masks, 16-bit pixels hold five bits per channel, blue lowest; the top bit is
    // ignored.
    layout.red = ChannelOf(0x7C00);
    layout.green = ChannelOf(0x03E0);
    layout.blue = ChannelOf(0x001F);
  } else if (layout.bits == 32) {
    layout.red = ChannelOf(0xFF0000);
    layout.green = ChannelOf(0xFF00);
    layout.blue = ChannelOf(0xFF);
    // The fourth byte of plain 32-bit pixels is not alpha (most writers leave it 0).
  } else if (c != 0 && c != kRle8 && c != kRle4) {
    return sink.Refuse("uses a compression that is not supported");
  }
  if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 16 && layout.bits != 24 &&
      layout.bits != 32) {
    return sink.Refuse("is damaged", "unknown bit count");
  }
  if (layout.bits <= 8) {
    const int32_t full = 1 << layout.bits;
    // A count of 0 means a full table, and one beyond the depth is cut down: 200 entries at 4 bits
    // become 16.
    if (layout.entries == 0 || layout.entries > full) layout.entries = full;
    const size_t table_bytes = static_cast<size_t>(layout.entries) * table_entry_bytes;
    if (after_info + table_bytes > size) return sink.Refuse("is cut off");
    // Sized for every index the depth can express, with missing entries black. With 10 entries at
    // 4 bits, indices 10 to 15 still land inside the table, so the readers need no index test.
    layout.table.assign(static_cast<size_t>(full) * 3, 0);
    for (int32_t i = 0; i < layout.entries; ++i) {
      std::memcpy(layout.table.data() + 3 * static_cast<size_t>(i), data + after_info + static_cast<size_t>(i) * table_entry_bytes, 3);
    }
  }
  return PictureOpenStatus::kOpened;
}

// Unpacks one row of 1-, 4- or 8-bit indices into blue, green, red triples. The leftmost pixel
// sits in the highest bits: at 4 bits, x = 0 is shifted by 4 and x = 1 by 0.
void PaletteRow(const uint8_t* src, const Layout& layout, uint8_t* row) {
  const int32_t per_byte = 8 / layout.bits;
  const uint32_t mask = (1u << layout.bits) - 1;
  for (int32_t x = 0; x < layout.width; ++x) {
    const int32_t shift = 8 - layout.bits * (x % per_byte + 1);
    const uint32_t index = (src[x / per_byte] >> shift) & mask;
    std::memcpy(row + 3 * static_cast<size_t>(x), layout.table.data() + 3 * static_cast<size_t>(index), 3);
  }
}

// Uncompressed rows, each packed as it is read.
PictureOpenStatus ReadRows(const uint8_t* data, size_t size, const Layout& layout, PictureSink& sink, int64_t offset) {
  // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits need 9 bytes and occupy (72 +
  // 31) / 32 * 4 = 12.
  const int64_t stride = (int64_t{layout.width} * layout.bits + 31) / 32 * 4;
  // Dividing the remaining bytes by height avoids a product of stride and height that could
  // overflow. Once this passes, every src below has a whole row behind it.
  if (offset > static_cast<int64_t>(size) || stride > (static_cast<int64_t>(size) - offset) / layout.height) {
    return sink.Refuse("is cut off");
  }
  const bool alpha = layout.alpha.mask != 0;
  // Room for four bytes per pixel, the widest output; rows without alpha use only the first three
  // quarters.
  std::vector<uint8_t> row(static_cast<size_t>(layout.width) * 4);
  for (int32_t i = 0; i < layout.height; ++i) {
    if ((i & 63) == 0 && sink.Cancelled()) return sink.Cancel();
    const uint8_t* src = data + offset + stride * i;
    // For a bottom-up file of 10 rows, the first stored row goes to y = 9.
    const int32_t y = layout.top_down ? i : layout.height - 1 - i;
    DecodedLayout decoded = DecodedLayout::kBgr;
    if (layout.bits <= 8) {
      PaletteRow(src, layout, row.data());
    } else if (layout.bits == 24) {
      std::memcpy(row.data(), src, static_cast<size_t>(layout.width) * 3);
    } else {
      decoded = alpha ? DecodedLayout::kBgra : DecodedLayout::kBgr;
      const int32_t pixel_bytes = alpha ? 4 : 3;
      for (int32_t x = 0; x < layout.width; ++x) {
        const uint32_t pixel = layout.bits == 16 ? Le16(src + 2 * static_cast<size_t>(x)) : Le32(src + 4 * static_cast<size_t>(x));
        uint8_t* out = row.data() + static_cast<size_t>(pixel_bytes) * x;
        out[0] = layout.blue.Of(pixel);
        out[1] = layout.green.Of(pixel);
        out[2] = layout.red.Of(pixel);
        if (alpha) out[3] = layout.alpha.Of(pixel);
      }
    }
    sink.PutRows(row.data(), 0, y, 1, decoded);
  }
  return PictureOpenStatus::kOpened;
}

// RLE8 and RLE4: runs and literal stretches of indices, with end-of-line, end-of-picture
// and move commands; pixels no command reaches are black. The picture must end with its
// end-of-picture command, or the file is cut off.
PictureOpenStatus ReadRle(const uint8_t* data, size_t size, const Layout& layout, PictureSink& sink, size_t offset) {
  if (layout.top_down) return sink.Refuse("is damaged", "a compressed BMP cannot be top-down");
  const bool four = layout.compression == kRle4;
  std::vector<uint8_t> row(static_cast<size_t>(layout.width) * 3, 0);
  int32_t x = 0;
  int32_t line = 0;  // counted from the bottom
  size_t at = offset;
  // Pixels past the right edge are dropped while x still advances, so an overlong run neither
  // writes outside row nor wraps to the next line.
  const auto put = [&](uint32_t index) {
    if (x < layout.width) std::memcpy(row.data() + 3 * static_cast<size_t>(x), layout.table.data() + 3 * static_cast<size_t>(index), 3);
    ++x;
  };
  // Hands over the current line and starts the next one up, black and at x = 0. Lines that no
  // command touched pass through here too, which is what makes them black.
  const auto flush = [&]() {
    if (line < layout.height) sink.PutRows(row.data(), 0, layout.height - 1 - line, 1, DecodedLayout::kBgr);
    std::fill(row.begin(), row.end(), 0);
    ++line;
    x = 0;
  };
  int64_t commands = 0;
  while (line < layout.height) {
    if ((++commands & 4095) == 0 && sink.Cancelled()) return sink.Cancel();
    if (at + 2 > size) return sink.Refuse("is cut off");
    const uint32_t count = data[at];
    const uint32_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      // A run. In RLE4 the two nibbles of value alternate, high first: count 5 with value 0x12
      // gives 1, 2, 1, 2, 1.
      for (uint32_t i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {
      flush();
    } else if (value == 1) {
      while (line < layout.height) flush();
      return PictureOpenStatus::kOpened;
    } else if (value == 2) {
      if (at + 2 > size) return sink.Refuse("is cut off");
      const int32_t right = data[at];
      const int32_t up = data[at + 1];
      at += 2;
      for (int32_t i = 0; i < up && line < layout.height; ++i) {
        // flush resets x, but a move goes up within the same column, so x is put back. From x =
        // 10, a move of 3 right and 2 up flushes two lines and ends at x = 13.
        const int32_t keep = x;
        flush();
        x = keep;
      }
      x = x + right > layout.width ? layout.width : x + right;
    } else {
      const size_t bytes = four ? (value + 1) / 2 : value;
      // Literal stretches are padded to an even number of bytes: 5 RLE4 pixels take 3 bytes and
      // occupy 4. The padding must be skipped too, or the next command would be read from the
      // wrong byte.
      const size_t padded = (bytes + 1) / 2 * 2;
      if (at + padded > size) return sink.Refuse("is cut off");
      for (uint32_t i = 0; i < value; ++i) {
        put(four ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 15) : data[at + i]);
      }
      at += padded;
    }
  }
  // Every line was given; an end-of-picture command may still follow.
  return PictureOpenStatus::kOpened;
}

}  // namespace

// Parse comes first, since Begin needs the dimensions and the readers need the table and channels.
// Finish is reached only when every row was read; a refusal or cancellation from a reader is
// returned as it is.
PictureOpenStatus DecodeBmpVariant(const uint8_t* data, size_t size, PictureSink& sink, DibImage& image) {
  Layout layout;
  if (Parse(data, size, layout, sink) != PictureOpenStatus::kOpened) return PictureOpenStatus::kRefused;
  if (!sink.Begin(layout.width, layout.height, kPixelColour, 1)) return PictureOpenStatus::kRefused;
  // Counted from the start of the file. Parse has already made sure that these header bytes exist.
  const int64_t offset = Le32(data + 10);
  const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
  const PictureOpenStatus result =
      rle ? ReadRle(data, size, layout, sink, static_cast<size_t>(offset)) : ReadRows(data, size, layout, sink, offset);
  if (result != PictureOpenStatus::kOpened) return result;
  return sink.Finish(image, "MirvakScr BMP variants reader", 1);
}

}  // namespace mirvak
