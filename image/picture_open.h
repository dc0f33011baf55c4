// OpenPicture: the one way every front end and the tool open a picture file. Our BMP
// reader comes first and takes every file it takes today, byte for byte; only a file it
// refuses goes on, by its signature, to a decoder for its format, and only when the
// signature is one of the allow-listed formats (BMP, PNG, JPEG, GIF's first frame,
// TIFF's first page, WebP, HEIC/HEIF and AVIF's primary image). Natively the decoders
// are the format libraries themselves (libjpeg-turbo, libpng, giflib, libtiff, libwebp,
// libheif); on Windows, the Windows Imaging Component. The same rules hold on both:
// - The picture becomes 24-bit colour, or 8-bit gray for a file that stores gray, at
//   its own size, decoded row by row straight into its block.
// - The size the file claims is checked before anything is allocated for it, and a
//   decoder may hold at most a quarter of the picture plus 64 MiB beside it.
// - A file that ends before its picture does is refused ("cut off"), whatever part of
//   it a decoder could show; a progressive JPEG's complete scans are not kept either.
// - Alpha that is not premultiplied is composited once over black.
// - A GIF is its first frame alone, at the frame's own size (as WIC gives it), not
//   placed on its logical screen; a GIF with no colour table at all is refused.
// - The EXIF orientation of a JPEG and the Orientation tag of a TIFF (1..8) are
//   applied. A JPEG's orientation is the first Exif APP1 segment's, whether it comes
//   before or after the frame header, as photo viewers read it; later ones are ignored.
#pragma once

#include <csignal>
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

// The outcome of an open (also its return value).
enum class PictureOpenStatus : int32_t {
  kOpened = 0,
  kRefused = 1,    // the reason says why
  kCancelled = 2,  // the cancellation flag was set while it ran
};

// What the caller asks of an open beyond the file.
struct PictureOpenOptions {
  // Reduced-scale decoding: when both are positive, the picture may come out smaller than
  // its own size, at the smallest scale still at least target_width x target_height
  // (upright, the orientation applied) that its decoder reaches by itself: 1/2, 1/4 or
  // 1/8 for JPEG (DCT scaling); natively nothing else. Every other format, and a target
  // of 0 x 0, gives the full size, exactly as without options. report.scale_denominator
  // says which scale was used.
  int32_t target_width = 0;
  int32_t target_height = 0;
  // Cancellation: when not null and nonzero, the decoders stop at their next row, band or
  // scan (a signal handler may set it at any moment), and the open returns kCancelled
  // with the image unchanged. Every decoder checks it at least every few milliseconds of
  // work, a decoder caught in a damaged file's loop included.
  const volatile std::sig_atomic_t* cancel = nullptr;
};

// Room for a refusal's reason, terminating zero included.
inline constexpr int32_t kPictureReasonCapacity = 200;

struct PictureOpenReport {
  PictureFormat format = PictureFormat::kUnknown;  // by the file's signature
  PictureRoute route = PictureRoute::kNone;
  const char* decoder = "";   // "MirvakScr BMP reader", "libjpeg-turbo", "libpng", ..., "Windows Imaging Component"
  PictureOpenStatus status = PictureOpenStatus::kRefused;
  int32_t orientation = 1;    // the EXIF or TIFF orientation applied (1: none)
  int32_t scale_denominator = 1;  // 1 at full size; 2, 4 or 8 for a reduced-scale open
  int32_t stored_width = 0;   // the file's own size, before the orientation
  int32_t stored_height = 0;
  BmpLoadReport bmp;          // what our reader made of the file, also when it refused it
  char reason[kPictureReasonCapacity] = {};  // empty when opened; why not, otherwise
};

// Opens the picture at path into image. Returns kOpened when image holds it, kRefused
// when it was refused, kCancelled when options.cancel stopped it; image is
// unchanged unless it was opened, and report->reason says why in one English line.
// report may be null.
PictureOpenStatus OpenPicture(const char* path, const PictureOpenOptions& options, DibImage* image,
                              PictureOpenReport* report);
// The same with no options: full size, no cancellation.
PictureOpenStatus OpenPicture(const char* path, DibImage* image, PictureOpenReport* report);

// The same on a whole file already in memory (for the fuzz target and the tool's
// standard input): the BMP reader on the bytes first, then the codecs.
PictureOpenStatus OpenPictureBytes(const uint8_t* data, int64_t size, const PictureOpenOptions& options,
                                   DibImage* image, PictureOpenReport* report);
PictureOpenStatus OpenPictureBytes(const uint8_t* data, int64_t size, DibImage* image, PictureOpenReport* report);

// Why our BMP reader refused a file, in words (bit_count is the file's, for
// kUnsupportedBitCount).
const char* BmpRefusalReason(BmpLoadStatus status);

// The file extensions of the pictures that OpenPicture reads, lower case with the dot:
// ".bmp", ".jpg", ".jpeg", ".png", ".gif", ".tif", ".tiff", ".webp", ".heic", ".heif",
// ".avif"; ends with nullptr.
const char* const* PictureExtensions();
// Whether a file name ends in one of them (any case).
bool HasPictureExtension(const char* name);

}  // namespace mirvak
