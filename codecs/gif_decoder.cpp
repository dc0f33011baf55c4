// GIF through giflib: the first frame alone, at its own size, its rows (in interlace
// order when the frame is interlaced) through its colour table into our block. The
// transparent colour of the frame's graphic control block is black, as alpha
// composited over black is everywhere else.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/native_decoders.h"

namespace mirvak {

namespace {

// Records before the first frame (extensions and their sub-blocks): far more than any
// encoder writes; the file's length bounds them too, but a count says "damaged" early.
constexpr int32_t kMaxRecordsBeforeFrame = 100000;

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool ran_out;
};

int OnRead(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
  if (wanted > source->size - source->at) {
    wanted = source->size - source->at;
    source->ran_out = true;
  }
  std::memcpy(out, source->data + source->at, wanted);
  source->at += wanted;
  return static_cast<int>(wanted);
}

// The stored row of the i-th line of an interlaced frame: every eighth row from 0, then
// from 4, every fourth from 2, every second from 1.
int32_t InterlacedRow(int32_t i, int32_t height) {
  const int32_t starts[4] = {0, 4, 2, 1};
  const int32_t steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int32_t rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
    if (i < rows) return starts[pass] + i * steps[pass];
    i -= rows;
  }
  return -1;
}

class GifDecode {
 public:
  GifDecode(const uint8_t* data, size_t size, PictureSink& sink) : source_{data, size, 0, false}, sink_(sink) {}
  ~GifDecode() {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
  }
  GifDecode(const GifDecode&) = delete;
  GifDecode& operator=(const GifDecode&) = delete;

  PictureOpenStatus Run(DibImage& image) {
    int error = 0;
    gif_ = DGifOpen(&source_, OnRead, &error);
    if (gif_ == nullptr) return Failed(error);
    int32_t transparent = -1;
    for (int32_t records = 0; records < kMaxRecordsBeforeFrame; ++records) {
      if (sink_.Cancelled()) return sink_.Cancel();
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return Failed(gif_->Error);
      if (type == IMAGE_DESC_RECORD_TYPE) return Frame(transparent, image);
      if (type == TERMINATE_RECORD_TYPE) return sink_.Refuse("is damaged", "it holds no frame");
      if (type != EXTENSION_RECORD_TYPE) return sink_.Refuse("is damaged", "unknown record");
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return Failed(gif_->Error);
      // The graphic control block: flags, delay (2 bytes), transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      }
      while (block != nullptr) {
        if (++records >= kMaxRecordsBeforeFrame) break;
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return Failed(gif_->Error);
      }
    }
    return sink_.Refuse("is damaged", "too many blocks before its first frame");
  }

 private:
  PictureOpenStatus Frame(int32_t transparent, DibImage& image) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return Failed(gif_->Error);
    const GifImageDesc& frame = gif_->Image;
    const ColorMapObject* table = frame.ColorMap != nullptr ? frame.ColorMap : gif_->SColorMap;
    if (table == nullptr || table->Colors == nullptr || table->ColorCount <= 0) {
      return sink_.Refuse("has no colour table");
    }
    const int32_t width = frame.Width;
    const int32_t height = frame.Height;
    if (!sink_.Begin(width, height, kPixelColour, 1)) return PictureOpenStatus::kRefused;
    std::vector<GifPixelType> indices(static_cast<size_t>(width));
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int32_t i = 0; i < height; ++i) {
      if (sink_.Cancelled()) return sink_.Cancel();
      if (DGifGetLine(gif_, indices.data(), width) == GIF_ERROR) return Failed(gif_->Error);
      for (int32_t x = 0; x < width; ++x) {
        const int32_t index = indices[static_cast<size_t>(x)];
        uint8_t* pixel = row.data() + 3 * static_cast<size_t>(x);
        if (index == transparent || index >= table->ColorCount) {
          pixel[0] = pixel[1] = pixel[2] = 0;
        } else {
          const GifColorType& colour = table->Colors[index];
          pixel[0] = colour.Blue;
          pixel[1] = colour.Green;
          pixel[2] = colour.Red;
        }
      }
      const int32_t y = frame.Interlace ? InterlacedRow(i, height) : i;
      sink_.PutRows(row.data(), 0, y, 1, DecodedLayout::kBgr);
    }
    return sink_.Finish(image, "giflib", 1);
  }

  PictureOpenStatus Failed(int error) {
    if (source_.ran_out) return sink_.Refuse("is cut off");
    const char* text = GifErrorString(error);
    return sink_.Refuse("is damaged", text != nullptr ? text : "giflib refused it");
  }

  GifSource source_;
  PictureSink& sink_;
  GifFileType* gif_ = nullptr;
};

}  // namespace

PictureOpenStatus DecodeGif(const uint8_t* data, size_t size, const PictureHeader&, PictureSink& sink,
                            DibImage& image) {
  GifDecode decode(data, size, sink);
  return decode.Run(image);
}

}  // namespace mirvak
