// TIFF through libtiff: the first page, in bands of whole strips or tiles through
// libtiff's RGBA reader (every photometric interpretation, depth, planar layout and
// compression it knows), each band packed into our block. The reader gives alpha
// premultiplied, whether the file stores it so or not, so the picture over black is
// its colour channels as they come: alpha is applied once.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/native_decoders.h"

namespace mirvak {

namespace {

struct TiffSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool ran_out;
  char message[160];
};

tmsize_t OnRead(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffSource*>(handle);
  size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
  if (source->at >= source->size) {
    wanted = 0;
  } else if (wanted > source->size - source->at) {
    wanted = source->size - source->at;
  }
  if (wanted < static_cast<size_t>(length > 0 ? length : 0)) source->ran_out = true;
  if (wanted > 0) std::memcpy(out, source->data + source->at, wanted);
  source->at += wanted;
  return static_cast<tmsize_t>(wanted);
}

tmsize_t OnWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->size;
  // Positions past the end are kept (a read there fails); no wrap-around.
  const uint64_t target = base + offset < base ? UINT64_MAX / 2 : base + offset;
  source->at = static_cast<size_t>(target > UINT64_MAX / 2 ? UINT64_MAX / 2 : target);
  return source->at;
}

int OnClose(thandle_t) { return 0; }
toff_t OnSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
int OnMap(thandle_t, void**, toff_t*) { return 0; }
void OnUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* source = static_cast<TiffSource*>(user);
  if (source->message[0] == '\0') std::vsnprintf(source->message, sizeof source->message, format, arguments);
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Bytes of raster a band aims at; a band is at least one strip or one row of tiles.
constexpr int64_t kBandBytes = int64_t{4} << 20;

class TiffDecode {
 public:
  TiffDecode(const uint8_t* data, size_t size, PictureSink& sink)
      : source_{data, size, 0, false, {}}, sink_(sink) {}
  ~TiffDecode() {
    if (began_) TIFFRGBAImageEnd(&reader_);
    if (tiff_ != nullptr) TIFFClose(tiff_);
    if (options_ != nullptr) TIFFOpenOptionsFree(options_);
  }
  TiffDecode(const TiffDecode&) = delete;
  TiffDecode& operator=(const TiffDecode&) = delete;

  PictureOpenStatus Run(const PictureHeader& header, DibImage& image) {
    options_ = TIFFOpenOptionsAlloc();
    if (options_ == nullptr) return sink_.Refuse("is not read", "libtiff could not start");
    const int32_t header_kind = header.gray ? kPixelGray : kPixelColour;
    // No single allocation of libtiff's (a strip, a tile, a table) beyond what the
    // sink allows beside the block.
    const int64_t allowance = DecoderMemoryAllowance(KindBlockSize(header_kind, header.width, header.height));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options_, static_cast<tmsize_t>(allowance / 2));
    TIFFOpenOptionsSetErrorHandlerExtR(options_, OnError, &source_);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, OnWarning, &source_);
    tiff_ = TIFFClientOpenExt("picture", "rm", &source_, OnRead, OnWrite, OnSeek, OnClose, OnSize, OnMap, OnUnmap,
                              options_);
    if (tiff_ == nullptr) return Failed();
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t samples = 1;
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                      samples - extra_count <= 1;
    const int32_t kind = gray ? kPixelGray : kPixelColour;
    if (!sink_.SizeFits(width, height, kind)) return PictureOpenStatus::kRefused;
    char why[1024] = {};
    if (TIFFRGBAImageOK(tiff_, why) == 0) return sink_.Refuse("uses pixels that are not supported", why);
    if (TIFFRGBAImageBegin(&reader_, tiff_, 1, why) == 0) return sink_.Refuse("is not read", why);
    began_ = true;
    // Rows come as stored; the orientation is ours to apply, as for every format.
    reader_.req_orientation = reader_.orientation;
    const int32_t band_rows = BandRows(width, height);
    if (band_rows <= 0) return sink_.Refuse("is too large to decode within the memory limit",
                                            "its strips or tiles are too large");
    if (!sink_.Begin(static_cast<int32_t>(width), static_cast<int32_t>(height), kind, header.orientation)) {
      return PictureOpenStatus::kRefused;
    }
    std::vector<uint32_t> raster(static_cast<size_t>(width) * static_cast<size_t>(band_rows));
    const bool alpha = reader_.alpha != 0;
    for (uint32_t y = 0; y < height; y += static_cast<uint32_t>(band_rows)) {
      if (sink_.Cancelled()) return sink_.Cancel();
      const uint32_t rows = height - y < static_cast<uint32_t>(band_rows) ? height - y : band_rows;
      reader_.row_offset = static_cast<int>(y);
      reader_.col_offset = 0;
      if (TIFFRGBAImageGet(&reader_, raster.data(), width, rows) == 0) return Failed();
      auto* bytes = reinterpret_cast<uint8_t*>(raster.data());
      const size_t pixels = static_cast<size_t>(width) * rows;
      // The raster's words are A B G R from the top bit: red, green, blue, alpha in
      // memory on this little-endian machine. Premultiplied alpha over black is the
      // colour itself.
      if (alpha) {
        for (size_t i = 0; i < pixels; ++i) bytes[4 * i + 3] = 255;
      }
      sink_.PutRows(bytes, int64_t{4} * width, static_cast<int32_t>(y), static_cast<int32_t>(rows),
                    DecodedLayout::kRgba);
    }
    return sink_.Finish(image, "libtiff", 1);
  }

 private:
  // Rows per band: whole strips (the reader decodes a strip from its start, so a band
  // that ends inside one would decode it again for the next), or one row of tiles; 0
  // when one strip's raster alone is beyond the memory a decoder may use.
  int32_t BandRows(uint32_t width, uint32_t height) {
    uint32_t unit = 0;
    if (TIFFIsTiled(tiff_) != 0) {
      TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &unit);
    } else {
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    if (unit == 0 || unit > height) unit = height;
    const int64_t row_bytes = int64_t{4} * width;
    const int64_t allowance = sink_.MemoryAllowance();
    if (row_bytes * unit > allowance / 2) return 0;
    int64_t units = kBandBytes / (row_bytes * unit);
    if (units < 1) units = 1;
    const int64_t rows = units * unit;
    return static_cast<int32_t>(rows < height ? rows : height);
  }

  PictureOpenStatus Failed() {
    if (source_.ran_out) return sink_.Refuse("is cut off");
    return sink_.Refuse("is damaged", source_.message[0] != '\0' ? source_.message : "libtiff refused it");
  }

  TiffSource source_;
  PictureSink& sink_;
  TIFFOpenOptions* options_ = nullptr;
  TIFF* tiff_ = nullptr;
  TIFFRGBAImage reader_ = {};
  bool began_ = false;
};

}  // namespace

PictureOpenStatus DecodeTiff(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image) {
  TiffDecode decode(data, size, sink);
  return decode.Run(header, image);
}

}  // namespace mirvak
