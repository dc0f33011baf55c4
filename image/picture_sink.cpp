// The rules every decoder's rows go through on their way into our block.
#include "image/picture_sink.h"

#include <cstdio>

namespace mirvak {

namespace {

constexpr int64_t kDecoderSlackBytes = int64_t{64} << 20;

}  // namespace

// A 400 MiB block, for example, allows 100 + 64 = 164 MiB.
int64_t DecoderMemoryAllowance(int64_t block_bytes) { return block_bytes / 4 + kDecoderSlackBytes; }

void SetTooLargeReason(PictureOpenReport& report, int64_t width, int64_t height, int32_t kind) {
  // Bytes of the block it would need (header and table, then rows padded to whole
  // words), in 64 bits (both
  // sides are below 2^32, so the product stays far inside them).
  const int64_t pixel_bytes = kind == kPixelGray ? 1 : 3;
  // Rounds the row up to a multiple of 4: five colour pixels take 15 bytes and are counted as 16.
  const int64_t stride = (width * pixel_bytes + 3) / 4 * 4;
  const int64_t block = KindPixelOffset(kind) + stride * height;
  // Rounds up, so a block one byte past 2 GiB reads as 2049 MiB and not as the limit itself.
  const int64_t mib = (block + (int64_t{1} << 20) - 1) >> 20;
  std::snprintf(report.reason, sizeof report.reason,
                "the picture is too large: %lld x %lld needs %lld MiB, the limit is 2 GiB",
                static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(mib));
}

bool PictureSink::SizeFits(int64_t stored_width, int64_t stored_height, int32_t kind) {
  if (stored_width <= 0 || stored_height <= 0) {
    Refuse("is damaged", "the picture has no size");
    return false;
  }
  // The range tests must come first: they keep the casts from narrowing a huge claim, such as
  // 0x100000001 becoming 1, into a size that fits.
  if (stored_width > 0x7FFFFFFF || stored_height > 0x7FFFFFFF ||
      KindBlockSize(kind, static_cast<int32_t>(stored_width), static_cast<int32_t>(stored_height)) < 0) {
    // Writes only the reason; unlike Refuse, it leaves the status as it was.
    SetTooLargeReason(report_, stored_width, stored_height, kind);
    return false;
  }
  return true;
}

bool PictureSink::Begin(int32_t stored_width, int32_t stored_height, int32_t kind, int32_t orientation) {
  if (!SizeFits(stored_width, stored_height, kind)) return false;
  // Any other value is stored as 1, so DirectRow and the report in Finish also treat the picture
  // as upright.
  const int32_t upright = orientation >= 1 && orientation <= 8 ? orientation : 1;
  // SizeFits has passed by now, so a zero here is reported as a shortage of memory.
  if (CreateUprightImage(picture_, stored_width, stored_height, upright, kind) == 0) {
    Refuse("is too large for the memory there is");
    return false;
  }
  // Set only once the block exists, since PutRows and DirectRow use them to find places inside it.
  stored_width_ = stored_width;
  stored_height_ = stored_height;
  kind_ = kind;
  orientation_ = upright;
  return true;
}

void PictureSink::PutRows(const uint8_t* rows, int64_t row_stride, int32_t first_row, int32_t count,
                          DecodedLayout layout) {
  // Each row's place comes from its own number, so bands may arrive in any order.
  PackDecodedRows(rows, row_stride, first_row, count, stored_width_, stored_height_, layout, orientation_,
                  picture_);
}

uint8_t* PictureSink::DirectRow(int32_t y) const {
  if (orientation_ != 1 || picture_.IsLoaded() == 0 || y < 0 || y >= stored_height_) return nullptr;
  // With 100 rows, stored row 0 is the block's row 99 and stored row 99 starts at Bits().
  return picture_.Bits() + static_cast<int64_t>(stored_height_ - 1 - y) * picture_.Stride();
}

int64_t PictureSink::MemoryAllowance() const {
  // Until Begin has made the block, this works from the fields' current values, at first 0 x 0.
  return DecoderMemoryAllowance(picture_.IsLoaded() != 0 ? picture_.BlockSize()
                                                         : KindBlockSize(kind_, stored_width_, stored_height_));
}

PictureOpenStatus PictureSink::Finish(DibImage& image, const char* decoder, int32_t scale_denominator) {
  // The caller's image is first touched here, so a refused or cancelled open leaves it as it was.
  image.MoveFrom(picture_);
  report_.decoder = decoder;
  report_.orientation = orientation_;
  report_.scale_denominator = scale_denominator;
  report_.status = PictureOpenStatus::kOpened;
  report_.reason[0] = '\0';
  return PictureOpenStatus::kOpened;
}

PictureOpenStatus PictureSink::Refuse(const char* what, const char* detail) {
  // A library's message may end in a newline; the reason is one line.
  char clean[kPictureReasonCapacity] = {};
  if (detail != nullptr) {
    size_t n = 0;
    // Stops one short of the capacity; the zeroed last byte ends a text that is cut.
    for (; detail[n] != '\0' && n + 1 < sizeof clean; ++n) {
      clean[n] = detail[n] == '\n' || detail[n] == '\r' ? ' ' : detail[n];
    }
    while (n > 0 && clean[n - 1] == ' ') clean[--n] = '\0';
  }
  // A detail of nothing but line breaks and spaces is empty by now, and the colon goes with it.
  std::snprintf(report_.reason, sizeof report_.reason, "%s file %s%s%s", PictureFormatName(format_), what,
                clean[0] != '\0' ? ": " : "", clean);
  report_.status = PictureOpenStatus::kRefused;
  return PictureOpenStatus::kRefused;
}

PictureOpenStatus PictureSink::Cancel() {
  std::snprintf(report_.reason, sizeof report_.reason, "the open was cancelled");
  report_.status = PictureOpenStatus::kCancelled;
  return PictureOpenStatus::kCancelled;
}

int32_t ReducedScaleDenominator(int32_t stored_width, int32_t stored_height, int32_t orientation,
                                const PictureOpenOptions& options, int32_t largest_denominator) {
  if (options.target_width <= 0 || options.target_height <= 0) return 1;
  int32_t width = 0;
  int32_t height = 0;
  // The target is upright, so the sides must be swapped before comparing: 4000 x 3000 at
  // orientation 6 counts as 3000 x 4000.
  OrientedSize(stored_width, stored_height, orientation, width, height);
  int32_t chosen = 1;
  // For 4000 x 3000 and a target of 900 x 700, 2 gives 2000 x 1500, 4 gives 1000 x 750 and 8 gives
  // 500 x 375, so 4 is chosen.
  for (int32_t d = 2; d <= largest_denominator; d *= 2) {
    // A decoder scaled by 1/d gives ceil(side / d) pixels.
    const int64_t w = (int64_t{width} + d - 1) / d;
    const int64_t h = (int64_t{height} + d - 1) / d;
    // The sides only shrink as d grows, so the first miss ends the search.
    if (w < options.target_width || h < options.target_height) break;
    chosen = d;
  }
  return chosen;
}

}  // namespace mirvak
