// The platform's image codecs behind OpenPicture: gdk-pixbuf on Linux, the Windows
// Imaging Component on Windows. Each build links exactly one implementation
// (codecs/pixbuf_decoder.cpp or codecs/wic_decoder.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "image/picture_header.h"
#include "image/picture_open.h"

namespace mirvak {

// Decodes a whole file of size bytes, whose header has already been read and whose size
// has been checked to fit an image, with the decoder of header.format alone. On success
// (0) image holds the picture (gray when header.gray, colour otherwise, upright by
// header.orientation) and report->decoder is set; on failure (1) image is unchanged and
// report->reason says why.
int32_t DecodeWithPlatformCodecs(const uint8_t* data, size_t size, const PictureHeader& header, DibImage& image,
                                 PictureOpenReport& report);

// Encodes image (gray or colour) as a PNG file's bytes through the same codecs: 0 with
// png holding the file, 1 with reason (kPictureReasonCapacity bytes) filled otherwise.
int32_t EncodePngWithPlatformCodecs(const DibImage& image, std::vector<uint8_t>& png, char* reason);

// The codecs' name, for reports: "gdk-pixbuf" or "Windows Imaging Component".
const char* PlatformCodecsName();

}  // namespace mirvak
