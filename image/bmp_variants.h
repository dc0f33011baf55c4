// DecodeBmpVariant: the BMP files our BMP reader refuses that are still BMPs a user may
// have (other headers, 16- and 32-bit pixels, bit fields, RLE compression), read into
// colour pictures through a PictureSink. Portable, so both platforms read them alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib_image.h"
#include "image/picture_sink.h"

namespace mirvak {

// Returns kOpened with image holding the picture, kRefused (reason in the sink's
// report) or kCancelled.
PictureOpenStatus DecodeBmpVariant(const uint8_t* data, size_t size, PictureSink& sink, DibImage& image);

}  // namespace mirvak
