// The BMP reader with its findings: why a file was refused, and for a file it took,
// what it mended and whether the file's bytes became the image as they were.
// DibImage::LoadFromFile and LoadFromBytes are these two functions without the report.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

// The first test a file failed, in the order the reader makes them.
enum class BmpLoadStatus : int32_t {
  kLoaded = 0,
  kNotAFile,             // no regular file at the path (its size cannot be had)
  kTooShort,             // 13 bytes or fewer: not even a file header
  kCannotOpen,           // the file exists but cannot be opened for reading
  kNotBmp,               // the first two bytes are not "BM"
  kReadFailed,           // fewer bytes arrived than the file system reported, or none
  kNoInfoHeader,         // fewer than 40 bytes after the file header
  kUnsupportedHeader,    // biSize is not 40 (OS/2, V4 and V5 headers)
  kBadWidth,             // biWidth is 0 or negative
  kZeroHeight,           // biHeight is 0
  kCompressed,           // biCompression is not BI_RGB
  kUnsupportedBitCount,  // biBitCount is not 1, 4, 8, 16 or 24
  kTruncated,            // the file ends before its last pixel row
  kTooLarge,             // the picture or the file does not fit a 32-bit block
  kOutOfMemory,          // no memory for the read buffer or the new block
};

// How the pixels of a taken file came into the image.
enum class BmpPixelRoute : int32_t {
  kNone = 0,      // refused
  kInPlace,       // the read buffer became the image block as read
  kRearranged,    // the buffer was rebuilt into the standard layout, then became the block
  kConverted,     // a new block of another depth was built from the file's pixels
};

// Everything the reader learnt; fields after status are set as far as it got.
struct BmpLoadReport {
  BmpLoadStatus status = BmpLoadStatus::kLoaded;
  BmpPixelRoute route = BmpPixelRoute::kNone;
  int32_t bit_count = 0;        // the file's biBitCount, once its header was there
  int32_t width = 0;
  int32_t height = 0;           // positive; top_down tells the file's row order
  int32_t table_entries = 0;    // colour table entries stored in the file
  // What the reader mended on the way in.
  bool top_down = false;        // rows stored top line first (negative biHeight)
  bool short_table = false;     // fewer table entries than the depth allows (biClrUsed)
  bool pixel_gap = false;       // bfOffBits put the pixels after a gap behind the table
  bool bilevel_inverted = false;  // a two-level table rewritten black, white, bits inverted
};

// Reads the BMP file at path into image. kLoaded when the image now holds the picture;
// otherwise the image and its flags are as they were. report may be null.
BmpLoadStatus LoadBmpFile(DibImage& image, const char* path, BmpLoadReport* report);
// The same reader on a whole file already in memory, file header included.
BmpLoadStatus LoadBmpBytes(DibImage& image, const uint8_t* data, int64_t size,
                           BmpLoadReport* report);

}  // namespace mirvak
