// PictureSink: where every decoder behind OpenPicture puts its rows. It holds the rules
// that are the same for every format and both platforms: the size a picture may claim,
// checked in 64 bits at its stored depth before anything is allocated; the memory a
// decoder may use beside our block; the orientation, applied as rows arrive; alpha
// composited once over black; the caller's cancellation flag; and the words of a
// refusal ("PNG file is cut off", "... is damaged: <the library's text>").
#pragma once

#include <csignal>
#include <cstdint>

#include "image/dib_image.h"
#include "image/picture_header.h"
#include "image/picture_open.h"
#include "image/picture_pack.h"

namespace mirvak {

// Memory a decoder may hold beside our block while it decodes: a quarter of the block
// plus 64 MiB, less what the file's bytes already take. The whole open then stays
// within 1.25 times the picture plus 64 MiB and the file.
int64_t DecoderMemoryAllowance(int64_t block_bytes);

// The refusal of a picture whose claimed size does not fit, in the tool's words:
// "the picture is too large: W x H needs N MiB, the limit is 2 GiB".
void SetTooLargeReason(PictureOpenReport& report, int64_t width, int64_t height, int32_t kind);

class PictureSink {
 public:
  PictureSink(const PictureOpenOptions& options, PictureFormat format, PictureOpenReport& report)
      : options_(options), format_(format), report_(report) {}
  PictureSink(const PictureSink&) = delete;
  PictureSink& operator=(const PictureSink&) = delete;

  // Whether a picture of the stored size at the kind's depth fits the block limit;
  // sets the reason when it does not. Decoders call it with the size their own header
  // parsing found, before they allocate anything for the picture.
  bool SizeFits(int64_t stored_width, int64_t stored_height, int32_t kind);
  // Makes the upright picture (kPixelGray or kPixelColour) for the stored size and the
  // orientation (1..8). False, reason set, when it does not fit or memory is short.
  bool Begin(int32_t stored_width, int32_t stored_height, int32_t kind, int32_t orientation);
  // Stored rows first_row .. first_row + count - 1, row_stride bytes apart.
  void PutRows(const uint8_t* rows, int64_t row_stride, int32_t first_row, int32_t count, DecodedLayout layout);
  // When the picture is upright as stored (orientation 1), the block's own row for
  // stored row y, in the block's layout (blue-green-red or gray): a decoder that can
  // write that layout itself decodes straight into it. nullptr otherwise.
  uint8_t* DirectRow(int32_t y) const;
  // Our block's rows are bottom-up: the stride from one stored row to the next.
  int64_t DirectStride() const { return -static_cast<int64_t>(picture_.Stride()); }

  // Whether the caller asked the open to stop (checked by decoders per row, band or scan).
  bool Cancelled() const { return options_.cancel != nullptr && *options_.cancel != 0; }
  // The memory a decoder may hold beside the block it is decoding into.
  int64_t MemoryAllowance() const;

  // Hands the finished picture to image and records how it was decoded. Returns kOpened.
  PictureOpenStatus Finish(DibImage& image, const char* decoder, int32_t scale_denominator);
  // A refusal: "<FORMAT> file <what>", then ": <detail>" when there is one. Returns kRefused.
  PictureOpenStatus Refuse(const char* what, const char* detail = nullptr);
  // A cancelled open. Returns kCancelled.
  PictureOpenStatus Cancel();

  const PictureOpenOptions& Options() const { return options_; }
  PictureFormat Format() const { return format_; }
  int32_t Orientation() const { return orientation_; }
  int32_t StoredWidth() const { return stored_width_; }
  int32_t StoredHeight() const { return stored_height_; }
  int32_t Kind() const { return kind_; }

 private:
  const PictureOpenOptions& options_;
  PictureFormat format_;
  PictureOpenReport& report_;
  DibImage picture_;
  int32_t stored_width_ = 0;
  int32_t stored_height_ = 0;
  int32_t kind_ = kPixelColour;
  int32_t orientation_ = 1;
};

// The scale, 1, 2, 4 or 8, at which a decoder that can shrink by those powers of two
// gives the smallest picture still at least the target size (upright, orientation
// applied); 1 when the target is 0 x 0 or larger than the picture.
int32_t ReducedScaleDenominator(int32_t stored_width, int32_t stored_height, int32_t orientation,
                                const PictureOpenOptions& options, int32_t largest_denominator);

}  // namespace mirvak
