#include "saver/frame_composer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "saver/compose_kernels.h"
#include "saver/compose_row_tails.h"

namespace mirvak {
namespace {

using compose_rows::kColourBits;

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
// through a per-draw table for the kinds that have one, 24-bit rows and gray rows whose
// table is the plain ramp through the kernel set's row kernels.
class RowReader {
 public:
  RowReader(const ComposeKernelSet& kernels, const DibImage& image, ColourTransfer transfer)
      : kernels_(kernels), kind_(image.Kind()), width_(image.Width()), flip_(TransferredColour(0, transfer)) {
    if (kind_ == kPixelColour) return;
    const int32_t entries = kind_ == kPixelGray ? 256 : 2;
    for (int32_t i = 0; i < entries; ++i) table_[i] = QuadColour(image.Palette()[i]) ^ flip_;
    if (kind_ != kPixelGray) return;
    gray_ramp_ = true;
    for (uint32_t i = 0; i < 256; ++i) gray_ramp_ = gray_ramp_ && table_[i] == ((i * 0x010101u) ^ flip_);
  }

  // Pixels first .. first + count - 1 of the row into out; stream as the kernels take it.
  void Span(const uint8_t* row, int32_t first, int32_t count, uint32_t* out, bool stream) const {
    switch (kind_) {
      case kPixelColour:
        kernels_.colour_row(row + 3 * static_cast<ptrdiff_t>(first), count, flip_, out, stream);
        break;
      case kPixelGray:
        if (gray_ramp_) {
          kernels_.gray_ramp_row(row + first, count, flip_, out, stream);
        } else {
          for (int32_t i = 0; i < count; ++i) out[i] = table_[row[first + i]];
        }
        break;
      default:
        for (int32_t i = 0; i < count; ++i) out[i] = At(row, first + i);
        break;
    }
  }

  // Bytes per pixel; 0 for two-level rows, whose bytes hold eight pixels each.
  int32_t BytesPerPixel() const { return kind_ == kPixelColour ? 3 : kind_ == kPixelGray ? 1 : 0; }

  // The pixels at the given columns of the row into out. The columns never decrease, so
  // only the last ones can be the row's last pixel, which has no next pixel to read its
  // word with: the word could reach past the block.
  void Gather(const uint8_t* row, const int32_t* columns, int32_t count, uint32_t* out) const {
    switch (kind_) {
      case kPixelColour: {
        int32_t words = count;
        while (words > 0 && columns[words - 1] + 1 >= width_) --words;
        kernels_.colour_gather(row, columns, words, flip_, out);
        for (int32_t i = words; i < count; ++i) out[i] = ColourAt(row + 3 * static_cast<ptrdiff_t>(columns[i])) ^ flip_;
        break;
      }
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

  static uint32_t ColourAt(const uint8_t* p) { return compose_rows::ColourAt(p); }

  const ComposeKernelSet& kernels_;
  int32_t kind_;
  int32_t width_;
  uint32_t flip_;
  uint32_t table_[256] = {};
  bool gray_ramp_ = false;
};

// Asks for the bytes of columns first .. last of a row to be brought into the caches.
void PrefetchColumns(int32_t bytes_per_pixel, const uint8_t* row, int32_t first, int32_t last) {
  const uint8_t* end = row + static_cast<ptrdiff_t>(last + 1) * bytes_per_pixel;
  for (const uint8_t* p = row + static_cast<ptrdiff_t>(first) * bytes_per_pixel; p < end; p += 64) __builtin_prefetch(p);
}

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

uint32_t TransferredColour(uint32_t colour, ColourTransfer transfer) {
  return transfer == ColourTransfer::kInverted ? ~colour & kColourBits : colour & kColourBits;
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

void ComposeStretched(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                      const DrawRect& to) {
  ComposeStretchedWith(ActiveComposeKernels(), kComposeStreamingBytes, frame, image, transfer, to);
}

void ComposeTiles(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                  bool checkerboard) {
  ComposeTilesWith(ActiveComposeKernels(), kComposeNeverStreams, frame, image, transfer, checkerboard);
}

void ComposeStretchedWith(const ComposeKernelSet& kernels, int64_t streaming_bytes, const FrameBuffer& frame,
                          const DibImage& image, ColourTransfer transfer, const DrawRect& to) {
  if (!Drawable(frame, image) || to.width <= 0 || to.height <= 0) return;
  const Span1D columns = Visible(to.x, to.width, frame.width);
  const Span1D rows = Visible(to.y, to.height, frame.height);
  if (columns.end == columns.first || rows.end == rows.first) return;
  const RowReader reader(kernels, image, transfer);
  const int32_t count = columns.end - columns.first;
  const bool stream = static_cast<int64_t>(count) * (rows.end - rows.first) * 4 >= streaming_bytes;
  const bool one_to_one = to.width == image.Width() && to.height == image.Height();
  std::vector<int32_t> source_columns;
  // A scaled draw makes each source row once, here, and copies it to every frame row
  // that shows it: the frame rows may have gone past the caches.
  std::vector<uint32_t> line;
  if (!one_to_one) {
    line.resize(static_cast<size_t>(count));
    if (to.width != image.Width()) {
      source_columns.resize(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) {
        source_columns[static_cast<size_t>(i)] =
            StretchSourceColumn(static_cast<int64_t>(columns.first) + i - to.x, image.Width(), to.width);
      }
    }
  }
  int32_t previous_source_row = -1;
  for (int32_t y = rows.first; y < rows.end; ++y) {
    uint32_t* out = FrameRow(frame, y) + columns.first;
    const int32_t source_row = StretchSourceRow(static_cast<int64_t>(y) - to.y, image.Height(), to.height);
    const uint8_t* row = PictureRow(image, source_row);
    if (one_to_one) {
      reader.Span(row, columns.first - to.x, count, out, stream);
      continue;
    }
    if (source_row != previous_source_row) {
      if (source_columns.empty()) {
        reader.Span(row, columns.first - to.x, count, line.data(), false);
      } else {
        // A shrunk picture's rows are read apart, each from memory: the next one is
        // fetched while this one is gathered.
        if (y + 1 < rows.end && reader.BytesPerPixel() > 0) {
          const int32_t next_row = StretchSourceRow(static_cast<int64_t>(y) + 1 - to.y, image.Height(), to.height);
          PrefetchColumns(reader.BytesPerPixel(), PictureRow(image, next_row), source_columns.front(), source_columns.back());
        }
        reader.Gather(row, source_columns.data(), count, line.data());
      }
      previous_source_row = source_row;
    }
    kernels.copy_row(line.data(), count, out, stream);
  }
  if (stream) kernels.finish();
}

void ComposeTilesWith(const ComposeKernelSet& kernels, int64_t streaming_bytes, const FrameBuffer& frame,
                      const DibImage& image, ColourTransfer transfer, bool checkerboard) {
  if (!Drawable(frame, image)) return;
  const RowReader reader(kernels, image, transfer);
  const bool stream = static_cast<int64_t>(frame.width) * frame.height * 4 >= streaming_bytes;
  const int64_t w = image.Width();
  const int64_t h = image.Height();
  const int64_t step = checkerboard ? 2 * w : w;
  // The row of the first cell is made here once and copied to every cell of the row.
  std::vector<uint32_t> line(static_cast<size_t>(std::min<int64_t>(w, frame.width)));
  for (int32_t y = 0; y < frame.height; ++y) {
    const int64_t band = y / h;
    const int32_t source_row = static_cast<int32_t>(y % h);
    const int64_t first_x = checkerboard ? w * (band % 2) : 0;
    if (first_x >= frame.width) continue;
    uint32_t* row_out = FrameRow(frame, y);
    const int32_t first_count = static_cast<int32_t>(std::min<int64_t>(w, frame.width - first_x));
    if (first_x + step >= frame.width) {
      // One cell in this row: straight into the frame.
      reader.Span(PictureRow(image, source_row), 0, first_count, row_out + first_x, stream);
      continue;
    }
    reader.Span(PictureRow(image, source_row), 0, first_count, line.data(), false);
    for (int64_t x = first_x; x < frame.width; x += step) {
      const auto cell_count = static_cast<int32_t>(std::min<int64_t>(w, frame.width - x));
      kernels.copy_row(line.data(), cell_count, row_out + x, stream);
    }
  }
  if (stream) kernels.finish();
}

void ComposeStretchedReference(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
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
      FrameRow(frame, y)[x] = TransferredColour(PicturePixel(image, source_column, source_row), transfer);
    }
  }
}

void ComposeTilesReference(const FrameBuffer& frame, const DibImage& image, ColourTransfer transfer,
                           bool checkerboard) {
  if (!Drawable(frame, image)) return;
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  ForEachTileCell(w, h, frame.width, frame.height, checkerboard, [&](int32_t cell_x, int32_t cell_y) {
    ComposeStretchedReference(frame, image, transfer, DrawRect{cell_x, cell_y, w, h});
  });
}

}  // namespace mirvak
