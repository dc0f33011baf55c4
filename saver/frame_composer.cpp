#include "saver/frame_composer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// The row readers load three pixels' bytes as little-endian words.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the frame composer's row readers assume a little-endian machine"
#endif

namespace mirvak {
namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;

uint32_t QuadColour(const RgbQuad& quad) {
  return (static_cast<uint32_t>(quad.rgbRed) << 16) | (static_cast<uint32_t>(quad.rgbGreen) << 8) | quad.rgbBlue;
}

bool Drawable(const FrameBuffer& frame, const DibImage& image) {
  return frame.pixels != nullptr && frame.width > 0 && frame.height > 0 && image.IsLoaded() != 0 &&
         image.Width() > 0 && image.Height() > 0 && image.Kind() != kPixelNone &&
         (image.Kind() == kPixelColour || image.Palette() != nullptr);
}

uint32_t* FrameRow(const FrameBuffer& frame, int32_t y) {
  return frame.pixels + static_cast<ptrdiff_t>(y) * frame.stride;
}

// The stored row of picture row y (counted from the top): the rows are bottom-up.
const uint8_t* PictureRow(const DibImage& image, int32_t y) {
  return image.Bits() + static_cast<ptrdiff_t>(image.Height() - 1 - y) * image.Stride();
}

// Converts one stored picture row to frame pixels, already transferred: colours read
// through a per-draw table for the kinds that have one.
class RowReader {
 public:
  RowReader(const DibImage& image, uint32_t raster_operation)
      : kind_(image.Kind()), width_(image.Width()), flip_(TransferredColour(0, raster_operation)) {
    if (kind_ == kPixelColour) return;
    const int32_t entries = kind_ == kPixelGray ? 256 : 2;
    for (int32_t i = 0; i < entries; ++i) table_[i] = QuadColour(image.Palette()[i]) ^ flip_;
  }

  // Pixels first .. first + count - 1 of the row into out.
  void Span(const uint8_t* row, int32_t first, int32_t count, uint32_t* out) const {
    switch (kind_) {
      case kPixelColour: {
        const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(first);
        int32_t i = 0;
        // Four pixels from three little-endian words: blue, green, red of each in turn.
        for (; i + 4 <= count; i += 4, p += 12) {
          uint32_t word[3];
          std::memcpy(word, p, sizeof word);
          out[i] = (word[0] & kColourBits) ^ flip_;
          out[i + 1] = ((word[0] >> 24) | ((word[1] & 0xFFFFu) << 8)) ^ flip_;
          out[i + 2] = ((word[1] >> 16) | ((word[2] & 0xFFu) << 16)) ^ flip_;
          out[i + 3] = (word[2] >> 8) ^ flip_;
        }
        for (; i < count; ++i, p += 3) out[i] = ColourAt(p) ^ flip_;
        break;
      }
      case kPixelGray:
        for (int32_t i = 0; i < count; ++i) out[i] = table_[row[first + i]];
        break;
      default:
        for (int32_t i = 0; i < count; ++i) out[i] = At(row, first + i);
        break;
    }
  }

  // The pixels at the given columns of the row into out.
  void Gather(const uint8_t* row, const int32_t* columns, int32_t count, uint32_t* out) const {
    switch (kind_) {
      case kPixelColour:
        for (int32_t i = 0; i < count; ++i) {
          const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(columns[i]);
          // One word holds the pixel and the next one's blue byte; the last column
          // has no next pixel, and its word could reach past the block.
          if (columns[i] + 1 < width_) {
            uint32_t word;
            std::memcpy(&word, p, sizeof word);
            out[i] = (word & kColourBits) ^ flip_;
          } else {
            out[i] = ColourAt(p) ^ flip_;
          }
        }
        break;
      case kPixelGray:
        for (int32_t i = 0; i < count; ++i) out[i] = table_[row[columns[i]]];
        break;
      default:
        for (int32_t i = 0; i < count; ++i) out[i] = At(row, columns[i]);
        break;
    }
  }

 private:
  uint32_t At(const uint8_t* row, int32_t x) const { return table_[(row[x >> 3] >> (7 - (x & 7))) & 1]; }

  static uint32_t ColourAt(const uint8_t* p) {
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  }

  int32_t kind_;
  int32_t width_;
  uint32_t flip_;
  uint32_t table_[256] = {};
};

// The part of [start, start + length) inside [0, limit), as a first and an end.
struct Span1D {
  int32_t first;
  int32_t end;
};

Span1D Visible(int64_t start, int64_t length, int32_t limit) {
  const int64_t first = std::max<int64_t>(start, 0);
  const int64_t end = std::min<int64_t>(start + length, limit);
  if (end <= first) return {0, 0};
  return {static_cast<int32_t>(first), static_cast<int32_t>(end)};
}

}  // namespace

uint32_t PicturePixel(const DibImage& image, int32_t x, int32_t y) {
  const uint8_t* row = PictureRow(image, y);
  switch (image.Kind()) {
    case kPixelColour: {
      const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
      return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    case kPixelGray:
      return QuadColour(image.Palette()[row[x]]);
    case kPixelBilevel:
      return QuadColour(image.Palette()[(row[x >> 3] >> (7 - (x & 7))) & 1]);
    default:
      return 0;
  }
}

uint32_t TransferredColour(uint32_t colour, uint32_t raster_operation) {
  return raster_operation == kRasterNotSourceCopy ? ~colour & kColourBits : colour & kColourBits;
}

int32_t StretchSourceColumn(int64_t i, int64_t source_length, int64_t destination_length) {
  const int64_t s = source_length;
  const int64_t d = destination_length;
  if (s == d) return static_cast<int32_t>(i);
  if (d > s) return static_cast<int32_t>(((2 * i + 1) * s - 1) / (2 * d));
  return static_cast<int32_t>((2 * (i + 1) * s + d) / (2 * d) - 1);
}

int32_t StretchSourceRow(int64_t i, int64_t source_length, int64_t destination_length) {
  const int64_t s = source_length;
  const int64_t d = destination_length;
  if (s == d) return static_cast<int32_t>(i);
  if (d > s) return static_cast<int32_t>(((2 * i + 1) * s - 1) / (2 * d));
  return static_cast<int32_t>((2 * i * s + d) / (2 * d));
}

void FillFrameBlack(const FrameBuffer& frame) {
  if (frame.pixels == nullptr) return;
  for (int32_t y = 0; y < frame.height; ++y) std::fill_n(FrameRow(frame, y), frame.width, 0u);
}

void ComposeStretched(const FrameBuffer& frame, const DibImage& image, uint32_t raster_operation,
                      const DrawRect& to) {
  if (!Drawable(frame, image) || to.width <= 0 || to.height <= 0) return;
  const Span1D columns = Visible(to.x, to.width, frame.width);
  const Span1D rows = Visible(to.y, to.height, frame.height);
  if (columns.end == columns.first || rows.end == rows.first) return;
  const RowReader reader(image, raster_operation);
  const int32_t count = columns.end - columns.first;
  const bool one_to_one = to.width == image.Width();
  std::vector<int32_t> source_columns;
  if (!one_to_one) {
    source_columns.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      source_columns[static_cast<size_t>(i)] =
          StretchSourceColumn(static_cast<int64_t>(columns.first) + i - to.x, image.Width(), to.width);
    }
  }
  int32_t previous_source_row = -1;
  const uint32_t* previous_out = nullptr;
  for (int32_t y = rows.first; y < rows.end; ++y) {
    uint32_t* out = FrameRow(frame, y) + columns.first;
    const int32_t source_row = StretchSourceRow(static_cast<int64_t>(y) - to.y, image.Height(), to.height);
    if (source_row == previous_source_row) {
      // An enlarged picture repeats rows: copy the one just made.
      std::memcpy(out, previous_out, static_cast<size_t>(count) * sizeof(uint32_t));
      continue;
    }
    const uint8_t* row = PictureRow(image, source_row);
    if (one_to_one) {
      reader.Span(row, columns.first - to.x, count, out);
    } else {
      reader.Gather(row, source_columns.data(), count, out);
    }
    previous_source_row = source_row;
    previous_out = out;
  }
}

void ComposeTiles(const FrameBuffer& frame, const DibImage& image, uint32_t raster_operation,
                  bool checkerboard) {
  if (!Drawable(frame, image)) return;
  const RowReader reader(image, raster_operation);
  const int64_t w = image.Width();
  const int64_t h = image.Height();
  const int64_t step = checkerboard ? 2 * w : w;
  for (int32_t y = 0; y < frame.height; ++y) {
    const int64_t band = y / h;
    const int32_t source_row = static_cast<int32_t>(y % h);
    const int64_t first_x = checkerboard ? w * (band % 2) : 0;
    if (first_x >= frame.width) continue;
    uint32_t* row_out = FrameRow(frame, y);
    // The first cell of the row is read from the picture, the others copied from it.
    const int32_t first_count = static_cast<int32_t>(std::min<int64_t>(w, frame.width - first_x));
    uint32_t* first_cell = row_out + first_x;
    reader.Span(PictureRow(image, source_row), 0, first_count, first_cell);
    for (int64_t x = first_x + step; x < frame.width; x += step) {
      const int64_t cell_count = std::min<int64_t>(w, frame.width - x);
      std::memcpy(row_out + x, first_cell, static_cast<size_t>(cell_count) * sizeof(uint32_t));
    }
  }
}

void ComposeStretchedReference(const FrameBuffer& frame, const DibImage& image, uint32_t raster_operation,
                               const DrawRect& to) {
  if (!Drawable(frame, image) || to.width <= 0 || to.height <= 0) return;
  for (int32_t y = 0; y < frame.height; ++y) {
    const int64_t i = static_cast<int64_t>(y) - to.y;
    if (i < 0 || i >= to.height) continue;
    const int32_t source_row = StretchSourceRow(i, image.Height(), to.height);
    for (int32_t x = 0; x < frame.width; ++x) {
      const int64_t j = static_cast<int64_t>(x) - to.x;
      if (j < 0 || j >= to.width) continue;
      const int32_t source_column = StretchSourceColumn(j, image.Width(), to.width);
      FrameRow(frame, y)[x] = TransferredColour(PicturePixel(image, source_column, source_row), raster_operation);
    }
  }
}

void ComposeTilesReference(const FrameBuffer& frame, const DibImage& image, uint32_t raster_operation,
                           bool checkerboard) {
  if (!Drawable(frame, image)) return;
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  ForEachTileCell(w, h, frame.width, frame.height, checkerboard, [&](int32_t cell_x, int32_t cell_y) {
    ComposeStretchedReference(frame, image, raster_operation, DrawRect{cell_x, cell_y, w, h});
  });
}

}  // namespace mirvak
