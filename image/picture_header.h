// What a picture file's first bytes say before any decoder sees them: its format, its
// size, whether it declares itself gray, and a JPEG's EXIF orientation. The opener uses
// this to choose a decoder from the allow-list and to refuse a size that no picture may
// have before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirvak {

// The formats whose decoders the platform codecs may be asked to run.
enum class PictureFormat : int32_t {
  kUnknown = 0,
  kBmp,
  kPng,
  kJpeg,
  kGif,   // the first frame
  kTiff,  // the first page
};

// "BMP", "PNG", "JPEG", "GIF", "TIFF", or "unknown".
const char* PictureFormatName(PictureFormat format);

struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;
  int32_t width = 0;        // as stored, before the orientation is applied
  int32_t height = 0;       // positive (a BMP's top-down sign is dropped)
  bool gray = false;        // the file stores gray pixels (with or without alpha)
  int32_t orientation = 1;  // EXIF orientation 1..8 of a JPEG; 1 for every other file
};

// Reads the header of a file of size bytes at data. Returns true when the bytes start
// like one of the five formats and carry a width and height that are both positive and
// at most 2^31 - 1 (header.format is then set); false otherwise, with header.format
// kUnknown when the signature matched nothing and the format set when its header is
// cut short or malformed. Never reads past data + size.
bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader& header);

// The EXIF orientation of a JPEG's APP1 segment payload (starting at "Exif\0\0"), or 1
// when it has none or an invalid one. Exposed for tests and the fuzz target.
int32_t ExifOrientation(const uint8_t* payload, size_t size);

}  // namespace mirvak
