// HEIC and AVIF through libheif: the primary image, with the rotations and mirrorings
// the file's own boxes ask for (libheif applies them, as HEIF viewers do), as
// interleaved 8-bit red, green, blue (and alpha) rows packed into our block. libheif
// hands the picture over whole, so its own buffer is counted against the memory a
// decoder may use; its size is checked before anything is decoded.
#include <libheif/heif.h>

#include <cstdio>

#include "codecs/native_decoders.h"

namespace mirvak {

namespace {

class HeifDecode {
 public:
  explicit HeifDecode(PictureSink& sink) : sink_(sink) {}
  ~HeifDecode() {
    if (picture_ != nullptr) heif_image_release(picture_);
    if (handle_ != nullptr) heif_image_handle_release(handle_);
    if (context_ != nullptr) heif_context_free(context_);
    if (options_ != nullptr) heif_decoding_options_free(options_);
  }
  HeifDecode(const HeifDecode&) = delete;
  HeifDecode& operator=(const HeifDecode&) = delete;

  PictureOpenStatus Run(const uint8_t* data, size_t size, PictureFormat format, DibImage& image) {
    const heif_compression_format compression =
        format == PictureFormat::kAvif ? heif_compression_AV1 : heif_compression_HEVC;
    if (heif_have_decoder_for_format(compression) == 0) {
      return sink_.Refuse("is not read", "this libheif has no decoder for it");
    }
    context_ = heif_context_alloc();
    if (context_ == nullptr) return sink_.Refuse("is not read", "libheif could not start");
    // The widest square the block limit allows; the true size is checked below.
    heif_context_set_maximum_image_size_limit(context_, 46340);
    heif_error error = heif_context_read_from_memory_without_copy(context_, data, size, nullptr);
    if (error.code != heif_error_Ok) return Failed(error);
    error = heif_context_get_primary_image_handle(context_, &handle_);
    if (error.code != heif_error_Ok) return Failed(error);
    const int32_t width = heif_image_handle_get_width(handle_);
    const int32_t height = heif_image_handle_get_height(handle_);
    if (!sink_.SizeFits(width, height, kPixelColour)) return PictureOpenStatus::kRefused;
    const bool alpha = heif_image_handle_has_alpha_channel(handle_) != 0;
    // libheif's own buffer for the whole picture comes out of what a decoder may use.
    const int64_t own_bytes = int64_t{alpha ? 4 : 3} * width * height;
    if (own_bytes > DecoderMemoryAllowance(KindBlockSize(kPixelColour, width, height))) {
      return sink_.Refuse("is too large to decode within the memory limit");
    }
    if (sink_.Cancelled()) return sink_.Cancel();
    options_ = heif_decoding_options_alloc();
    error = heif_decode_image(handle_, &picture_, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options_);
    if (error.code != heif_error_Ok) return Failed(error);
    if (sink_.Cancelled()) return sink_.Cancel();
    const int32_t out_width = heif_image_get_width(picture_, heif_channel_interleaved);
    const int32_t out_height = heif_image_get_height(picture_, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(picture_, heif_channel_interleaved, &stride);
    if (pixels == nullptr || out_width <= 0 || out_height <= 0) return sink_.Refuse("is damaged", "no pixels");
    if (!sink_.Begin(out_width, out_height, kPixelColour, 1)) return PictureOpenStatus::kRefused;
    sink_.PutRows(pixels, stride, 0, out_height, alpha ? DecodedLayout::kRgba : DecodedLayout::kRgb);
    return sink_.Finish(image, "libheif", 1);
  }

 private:
  PictureOpenStatus Failed(const heif_error& error) {
    if (error.code == heif_error_Invalid_input &&
        (error.subcode == heif_suberror_End_of_data || error.subcode == heif_suberror_No_item_data)) {
      return sink_.Refuse("is cut off");
    }
    if (error.code == heif_error_Memory_allocation_error) {
      return sink_.Refuse("is too large to decode within the memory limit", error.message);
    }
    return sink_.Refuse("is damaged", error.message);
  }

  PictureSink& sink_;
  heif_context* context_ = nullptr;
  heif_image_handle* handle_ = nullptr;
  heif_image* picture_ = nullptr;
  heif_decoding_options* options_ = nullptr;
};

}  // namespace

PictureOpenStatus DecodeHeif(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image) {
  HeifDecode decode(sink);
  return decode.Run(data, size, header.format, image);
}

}  // namespace mirvak
