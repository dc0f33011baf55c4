// The platform codecs on Linux: each allow-listed format goes to its own library's
// decoder (codecs/*_decoder.cpp), and PNG files are written through libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "codecs/native_decoders.h"
#include "image/picture_codecs.h"

namespace mirvak {

const char* PlatformCodecsName() { return "format libraries"; }

// The sink lives for this one call and carries the options, the format and the report to whichever
// decoder runs. That decoder's status goes back unchanged.
PictureOpenStatus DecodeWithPlatformCodecs(const uint8_t* data, size_t size, const PictureHeader& header,
                                           const PictureOpenOptions& options, DibImage& image,
                                           PictureOpenReport& report) {
  PictureSink sink(options, header.format, report);
  switch (header.format) {
    case PictureFormat::kJpeg: return DecodeJpeg(data, size, header, sink, image);
    case PictureFormat::kPng: return DecodePng(data, size, header, sink, image);
    case PictureFormat::kGif: return DecodeGif(data, size, header, sink, image);
    case PictureFormat::kTiff: return DecodeTiff(data, size, header, sink, image);
    case PictureFormat::kWebp: return DecodeWebp(data, size, header, sink, image);
    case PictureFormat::kHeic:
    case PictureFormat::kAvif: return DecodeHeif(data, size, header, sink, image);
    // A format without a case here is refused through the sink, like a refusal from a decoder.
    default: return sink.Refuse("is not read here");
  }
}

namespace {

// One object serves as both libpng's I/O pointer and its error pointer. The vector is borrowed
// from the caller.
struct PngOutput {
  std::vector<uint8_t>* bytes;
  char message[160];
};

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  output->bytes->insert(output->bytes->end(), data, data + length);
}

// The bytes are already in the vector. With a null function libpng would use its stdio flush,
// which takes the I/O pointer for a FILE.
void OnFlush(png_structp) {}

// libpng requires that this does not return. The text is copied first, cut to 159 characters, and
// the jump lands in WritePng's setjmp, which returns false.
void OnWriteError(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(output->message, sizeof output->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWriteWarning(png_structp, png_const_charp) {}

// Nothing here needs a destructor: libpng's errors leave by longjmp.
bool WritePng(png_structp png, png_infop info, const DibImage& image) {
  // libpng reports errors only by longjmp back here.
  if (setjmp(png_jmpbuf(png)) != 0) return false;  // NOLINT(cert-err52-cpp)
  const bool gray = image.Kind() == kPixelGray;
  const auto width = static_cast<png_uint_32>(image.Width());
  const auto height = static_cast<png_uint_32>(image.Height());
  png_set_IHDR(png, info, width, height, 8, gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Colour rows are stored blue first, while PNG wants red first; libpng swaps them as it writes.
  if (!gray) png_set_bgr(png);
  // Our rows are bottom-up; the file takes the top line first.
  for (png_uint_32 y = 0; y < height; ++y) {
    // With height 3, y = 0 writes stored row 2 and y = 2 writes row 0. The cast keeps the offset
    // in 64 bits for large pictures.
    png_write_row(png, image.Bits() + static_cast<int64_t>(height - 1 - y) * image.Stride());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// An unsupported kind leaves png_bytes untouched; a failure during writing leaves it holding the
// bytes written so far. The reason is filled only when false is returned.
bool EncodePngWithPlatformCodecs(const DibImage& image, std::vector<uint8_t>& png_bytes, char* reason) {
  const int32_t kind = image.Kind();
  if (kind != kPixelGray && kind != kPixelColour) {
    std::snprintf(reason, kPictureReasonCapacity, "only gray and colour pictures are written as PNG");
    return false;
  }
  PngOutput output{&png_bytes, {}};
  png_bytes.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnWriteError, OnWriteWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // Also reached with png null, which libpng's destroy function accepts.
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(reason, kPictureReasonCapacity, "PNG not encoded: libpng could not start");
    return false;
  }
  png_set_write_fn(png, &output, OnWrite, OnFlush);
  const bool written = WritePng(png, info, image);
  // Runs after success and failure alike, since WritePng catches the jump itself.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    std::snprintf(reason, kPictureReasonCapacity, "PNG not encoded: %s", output.message);
    return false;
  }
  return true;
}

}  // namespace mirvak
