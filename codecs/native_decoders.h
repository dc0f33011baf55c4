// The format libraries' decoders behind DecodeWithPlatformCodecs on Linux, one per
// file. Each takes the whole file and the sink that holds the common rules, and returns
// kOpened (image holds the picture), kRefused or kCancelled, as the sink's Finish, Refuse
// and Cancel do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib_image.h"
#include "image/picture_header.h"
#include "image/picture_sink.h"

namespace mirvak {

using FormatDecoder = PictureOpenStatus(const uint8_t* data, size_t size, const PictureHeader& header,
                                        PictureSink& sink, DibImage& image);

FormatDecoder DecodeJpeg;
FormatDecoder DecodePng;
FormatDecoder DecodeGif;
FormatDecoder DecodeTiff;
FormatDecoder DecodeWebp;
FormatDecoder DecodeHeif;

}  // namespace mirvak
