// The decoders behind OpenPicture: the format libraries natively (codecs/native_codecs.cpp
// and one file per library), the Windows Imaging Component on Windows
// (codecs/wic_decoder.cpp). Each build links exactly one set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "image/picture_header.h"
#include "image/picture_open.h"

namespace mirvak {

// Decodes a whole file of size bytes, whose header has already been read (and whose
// claimed size, where the header has one, has been checked to fit an image), with the
// decoder of header.format alone, through a PictureSink. Returns kOpened with image
// holding the picture (gray when the file stores gray, colour otherwise, upright) and
// report.decoder set; kRefused, or kCancelled when options.cancel stopped it: image is then
// unchanged and report.reason says why.
PictureOpenStatus DecodeWithPlatformCodecs(const uint8_t* data, size_t size, const PictureHeader& header,
                                           const PictureOpenOptions& options, DibImage& image,
                                           PictureOpenReport& report);

// Encodes image (gray or colour) as a PNG file's bytes: true with png holding the file,
// false with reason (kPictureReasonCapacity bytes) filled otherwise.
bool EncodePngWithPlatformCodecs(const DibImage& image, std::vector<uint8_t>& png, char* reason);

// The codecs' name, for reports: "format libraries" or "Windows Imaging Component".
const char* PlatformCodecsName();

}  // namespace mirvak
