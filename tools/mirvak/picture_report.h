// What mirvak info says about a file: the reader's findings in words, as a line of
// text or as one JSON object.
#pragma once

#include <string>

#include "image/bmp_load.h"
#include "image/dib_image.h"
#include "image/picture_open.h"

namespace mirvak::tool {

// Why the reader refused a file, in words for its user (bit_count is the file's, for
// kUnsupportedBitCount).
std::string RefusalReason(BmpLoadStatus status, int32_t bit_count);

// "bilevel", "gray", "colour", or "none".
const char* KindName(int32_t kind);

// One line on a file that opened. A BMP our reader took:
// "PATH: 7 x 5, 8-bit BMP file, gray, converted; mended: top-down rows"; any other:
// "PATH: 4000 x 3000, JPEG file, colour, by libjpeg-turbo; orientation 6 applied (stored 3000 x 4000)".
std::string PictureLine(const std::string& path, const PictureOpenReport& report, const DibImage& image);
// The same as one JSON object on one line; a refused file gives its "error" instead.
std::string PictureJson(const std::string& path, const PictureOpenReport& report, const DibImage& image);

// The text as a JSON string literal, quotes included, always valid JSON: well-formed
// UTF-8 passes as it is, and each byte that is not part of a well-formed UTF-8
// character becomes \ufffd, the replacement character.
std::string JsonString(const std::string& text);

}  // namespace mirvak::tool
