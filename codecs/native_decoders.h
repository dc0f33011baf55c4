// The format libraries' decoders behind DecodeWithPlatformCodecs on Linux, one per
// file. Each takes the whole file and the sink that holds the common rules, and returns
// 0 (image holds the picture), 1 (refused) or 2 (cancelled), as the sink's Finish,
// Refuse and Cancel do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib_image.h"
#include "image/picture_header.h"
#include "image/picture_sink.h"

namespace mirvak {

PictureOpenStatus DecodeJpeg(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image);
PictureOpenStatus DecodePng(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                            DibImage& image);
PictureOpenStatus DecodeGif(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                            DibImage& image);
PictureOpenStatus DecodeTiff(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image);
PictureOpenStatus DecodeWebp(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image);
PictureOpenStatus DecodeHeif(const uint8_t* data, size_t size, const PictureHeader& header, PictureSink& sink,
                             DibImage& image);

}  // namespace mirvak
