// PNG through libpng: libpng's transformations turn every colour type into the block's
// own layout (blue-green-red or gray, 8 bits, alpha composited over black), so each
// row, of every interlace pass, is read straight into the block. Text, profiles and
// every other ancillary chunk but the transparency one are skipped unread, and every
// limit libpng has is set before it reads.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "codecs/native_decoders.h"

namespace mirvak {

namespace {

// Bytes one chunk may hold in memory (a palette, transparency, compressed text are far
// smaller), and chunks of other kinds libpng may keep.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 20;
constexpr png_uint_32 kMaxCachedChunks = 64;

struct PngSession {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool ran_out = false;
  bool cancelled = false;
  const PictureSink* sink = nullptr;
  char message[160] = {};
};

PngSession& SessionOf(png_structp png) { return *static_cast<PngSession*>(png_get_io_ptr(png)); }

void OnRead(png_structp png, png_bytep out, png_size_t length) {
  PngSession& session = SessionOf(png);
  if (length > session.size - session.at) {
    session.ran_out = true;
    png_error(png, "the file ends early");
  }
  std::memcpy(out, session.data + session.at, length);
  session.at += length;
}

void OnError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  if (session->message[0] == '\0') std::snprintf(session->message, sizeof session->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The ancillary chunks libpng knows that the picture does not need.
const png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0tIME\0pHYs\0hIST\0cHRM\0sBIT\0sRGB\0"
                                  "bKGD\0oFFs\0pCAL\0sCAL\0gAMA";

// The decode proper: nothing here needs a destructor, since libpng's errors leave it by
// longjmp.
PictureOpenStatus RunPng(png_structp png, png_infop info, PngSession& session, PictureSink& sink) {
  // libpng reports errors only by longjmp back here.
  if (setjmp(png_jmpbuf(png)) != 0) return PictureOpenStatus::kRefused;  // NOLINT(cert-err52-cpp)
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // Errors libpng would only warn of (too much picture data, a bad checksum in an
  // ancillary chunk) make the file damaged, as they do on Windows.
  png_set_benign_errors(png, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              static_cast<int>(sizeof kSkippedChunks / 5));
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colour_type = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);
  const bool gray = (colour_type & PNG_COLOR_MASK_COLOR) == 0;
  const int32_t kind = gray ? kPixelGray : kPixelColour;
  if (!sink.SizeFits(width, height, kind)) return PictureOpenStatus::kRefused;
  if (!sink.Begin(static_cast<int32_t>(width), static_cast<int32_t>(height), kind, 1)) {
    return PictureOpenStatus::kRefused;
  }
  png_set_expand(png);  // palette to colour, low-bit gray to 8 bits, transparency to alpha
  png_set_strip_16(png);
  png_set_packing(png);
  if (!gray) png_set_bgr(png);
  if ((colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_color_16 black = {};
    png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * (gray ? 1 : 3)) {
    std::snprintf(session.message, sizeof session.message, "unexpected row layout");
    return PictureOpenStatus::kRefused;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (sink.Cancelled()) {
        session.cancelled = true;
        return PictureOpenStatus::kRefused;
      }
      png_read_row(png, sink.DirectRow(static_cast<int32_t>(y)), nullptr);
    }
  }
  // The end chunk, and the checksums up to it: a file cut after its picture data is cut.
  png_read_end(png, nullptr);
  return PictureOpenStatus::kOpened;
}

}  // namespace

PictureOpenStatus DecodePng(const uint8_t* data, size_t size, const PictureHeader&, PictureSink& sink,
                            DibImage& image) {
  PngSession session;
  session.data = data;
  session.size = size;
  session.sink = &sink;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnError, OnWarning);
  if (png == nullptr) return sink.Refuse("is not read", "libpng could not start");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return sink.Refuse("is not read", "libpng could not start");
  }
  png_set_read_fn(png, &session, OnRead);
  const PictureOpenStatus result = RunPng(png, info, session, sink);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result == PictureOpenStatus::kOpened) return sink.Finish(image, "libpng", 1);
  if (session.cancelled) return sink.Cancel();
  if (session.ran_out) return sink.Refuse("is cut off");
  if (std::strstr(session.message, "Not enough image data") != nullptr) return sink.Refuse("is cut off");
  if (session.message[0] != '\0') return sink.Refuse("is damaged", session.message);
  return PictureOpenStatus::kRefused;  // the sink's own refusal (the size)
}

}  // namespace mirvak
