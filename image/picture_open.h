// OpenPicture: the one way every front end and the tool open a picture file. Our BMP
// reader comes first and takes every file it takes today, byte for byte; only a file it
// refuses goes on, by its signature, to the platform's own codecs, and only when the
// signature is one of the allow-listed formats (BMP, PNG, JPEG, GIF's first frame,
// TIFF's first page). What the codecs give becomes 24-bit colour, or 8-bit gray for a
// file that stores gray, alpha composited over black, a JPEG's EXIF orientation applied,
// at the picture's own size.
#pragma once

#include <cstdint>

#include "image/bmp_load.h"
#include "image/dib_image.h"
#include "image/picture_header.h"

namespace mirvak {

// How the picture was read.
enum class PictureRoute : int32_t {
  kNone = 0,     // refused
  kBmpReader,    // our BMP reader took it (bmp below has its findings)
  kPlatformCodecs,
};

// Room for a refusal's reason, terminating zero included.
inline constexpr int32_t kPictureReasonCapacity = 200;

struct PictureOpenReport {
  PictureFormat format = PictureFormat::kUnknown;  // by the file's signature
  PictureRoute route = PictureRoute::kNone;
  const char* decoder = "";   // "MirvakScr BMP reader", "gdk-pixbuf", "Windows Imaging Component"
  int32_t orientation = 1;    // the EXIF orientation applied (1: none)
  int32_t stored_width = 0;   // the file's own size, before the orientation
  int32_t stored_height = 0;
  BmpLoadReport bmp;          // what our reader made of the file, also when it refused it
  char reason[kPictureReasonCapacity] = {};  // empty when opened; why not, otherwise
};

// Opens the picture at path into image. Returns 0 when image holds it, 1 when it was
// refused: image is then unchanged and report->reason says why in one English line.
// report may be null.
int32_t OpenPicture(const char* path, DibImage* image, PictureOpenReport* report);

// The same on a whole file already in memory (for the fuzz target and the tool's
// standard input): the BMP reader on the bytes first, then the codecs.
int32_t OpenPictureBytes(const uint8_t* data, int64_t size, DibImage* image, PictureOpenReport* report);

// Why our BMP reader refused a file, in words (bit_count is the file's, for
// kUnsupportedBitCount).
const char* BmpRefusalReason(BmpLoadStatus status);

// The file extensions of the pictures that OpenPicture reads, lower case with the dot:
// ".bmp", ".jpg", ".jpeg", ".png", ".gif", ".tif", ".tiff"; ends with nullptr.
const char* const* PictureExtensions();
// Whether a file name ends in one of them (any case).
bool HasPictureExtension(const char* name);

}  // namespace mirvak
