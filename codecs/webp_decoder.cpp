// WebP through libwebp's incremental decoder, fed the file in slices so that the
// caller's cancellation is checked between them. An opaque picture is decoded straight
// into our block (blue-green-red, rows flipped to the block's bottom-up order); one with
// alpha into a buffer of its own, since libwebp writes a picture in one piece, then
// composited over black as it is packed.
#include <webp/decode.h>

#include <cstdio>
#include <vector>

#include "codecs/native_decoders.h"

namespace mirvak {

namespace {

// Bytes handed to the decoder per step: each step decodes what they complete.
constexpr size_t kSliceBytes = size_t{64} << 10;

const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "not enough memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature (an animation?)";
    default: return "refused";
  }
}

class WebpDecode {
 public:
  explicit WebpDecode(PictureSink& sink) : sink_(sink) {}
  ~WebpDecode() {
    if (decoder_ != nullptr) WebPIDelete(decoder_);
    WebPFreeDecBuffer(&config_.output);
  }
  WebpDecode(const WebpDecode&) = delete;
  WebpDecode& operator=(const WebpDecode&) = delete;

  PictureOpenStatus Run(const uint8_t* data, size_t size, DibImage& image) {
    if (WebPInitDecoderConfig(&config_) == 0) return sink_.Refuse("is not read", "libwebp version mismatch");
    const VP8StatusCode features = WebPGetFeatures(data, size, &config_.input);
    if (features == VP8_STATUS_NOT_ENOUGH_DATA) return sink_.Refuse("is cut off");
    if (features != VP8_STATUS_OK) return sink_.Refuse("is damaged", StatusText(features));
    if (config_.input.has_animation != 0) return sink_.Refuse("is an animation, which is not supported");
    const int32_t width = config_.input.width;
    const int32_t height = config_.input.height;
    if (!sink_.Begin(width, height, kPixelColour, 1)) return PictureOpenStatus::kRefused;
    const bool alpha = config_.input.has_alpha != 0;
    WebPDecBuffer& output = config_.output;
    std::vector<uint8_t> pixels;
    if (alpha) {
      const int64_t bytes = int64_t{4} * width * height;
      if (bytes > sink_.MemoryAllowance()) {
        return sink_.Refuse("is too large to decode within the memory limit", "a picture with alpha");
      }
      pixels.resize(static_cast<size_t>(bytes));
      output.colorspace = MODE_BGRA;
      output.u.RGBA.rgba = pixels.data();
      output.u.RGBA.stride = 4 * width;
      output.u.RGBA.size = pixels.size();
    } else {
      // The block's lowest row in memory is the picture's bottom line; libwebp, told to
      // flip, writes the top line there from the last row up.
      output.colorspace = MODE_BGR;
      output.u.RGBA.rgba = sink_.DirectRow(height - 1);
      output.u.RGBA.stride = static_cast<int>(-sink_.DirectStride());
      output.u.RGBA.size = static_cast<size_t>(-sink_.DirectStride()) * static_cast<size_t>(height);
      config_.options.flip = 1;
    }
    output.is_external_memory = 1;
    output.width = width;
    output.height = height;
    decoder_ = WebPIDecode(nullptr, 0, &config_);
    if (decoder_ == nullptr) return sink_.Refuse("is not read", "libwebp could not start");
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (size_t at = 0; at < size && status == VP8_STATUS_SUSPENDED; at += kSliceBytes) {
      if (sink_.Cancelled()) return sink_.Cancel();
      const size_t slice = size - at < kSliceBytes ? size - at : kSliceBytes;
      status = WebPIAppend(decoder_, data + at, slice);
    }
    if (status == VP8_STATUS_SUSPENDED) return sink_.Refuse("is cut off");
    if (status != VP8_STATUS_OK) return sink_.Refuse("is damaged", StatusText(status));
    if (alpha) sink_.PutRows(pixels.data(), int64_t{4} * width, 0, height, DecodedLayout::kBgra);
    return sink_.Finish(image, "libwebp", 1);
  }

 private:
  PictureSink& sink_;
  WebPDecoderConfig config_ = {};
  WebPIDecoder* decoder_ = nullptr;
};

}  // namespace

PictureOpenStatus DecodeWebp(const uint8_t* data, size_t size, const PictureHeader&, PictureSink& sink,
                             DibImage& image) {
  WebpDecode decode(sink);
  return decode.Run(data, size, image);
}

}  // namespace mirvak
