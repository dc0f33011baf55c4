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
  kWebp,  // the first frame
  kHeic,  // HEIF with HEVC pictures (phone cameras' HEIC): the primary image
  kAvif,  // HEIF with AV1 pictures: the primary image
};

// "BMP", "PNG", "JPEG", "GIF", "TIFF", "WebP", "HEIC", "AVIF", or "unknown".
const char* PictureFormatName(PictureFormat format);

struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;
  int32_t width = 0;        // as stored, before the orientation is applied
  int32_t height = 0;       // positive (a BMP's top-down sign is dropped)
  bool gray = false;        // the file stores gray pixels (with or without alpha)
  int32_t orientation = 1;  // a JPEG's EXIF orientation or a TIFF's Orientation tag, 1..8; else 1
};

// Reads the header of a file of size bytes at data. Returns true when the bytes start
// like one of the formats and carry a width and height that are both positive and
// at most 2^31 - 1 (header.format is then set); false otherwise, with header.format
// kUnknown when the signature matched nothing and the format set when its header is
// cut short or malformed. HEIC and AVIF keep their sizes deep inside their boxes: for
// them a recognised signature is enough, width and height stay 0, and their decoders
// check the size they find before they decode. Never reads past data + size.
bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader& header);

// Whether a GIF's first frame has no colour table at all: neither a global one nor one
// of its own. Such a file is refused before any decoder sees it (one platform's
// decoder faults on it). False when the bytes end before the first frame.
bool GifFrameLacksColourTable(const uint8_t* data, size_t size);

// Whether an ISO base media file's (HEIC's, AVIF's) top-level boxes all end inside its
// size bytes: a file cut anywhere leaves its last box short, which the decoders report
// only as a missing box.
bool IsoBoxesComplete(const uint8_t* data, size_t size);

// Whether a PNG's chunks, from its signature on, reach its end chunk inside its size
// bytes: a file cut anywhere, after its picture data included, ends short of it. Some
// decoders (WIC's) stop reading at the last picture row and would take such a file.
bool PngChunksComplete(const uint8_t* data, size_t size);

// The EXIF orientation of a JPEG's APP1 segment payload (starting at "Exif\0\0"), or 1
// when it has none or an invalid one. Exposed for tests and the fuzz target.
int32_t ExifOrientation(const uint8_t* payload, size_t size);

}  // namespace mirvak
