// DibImage: one picture held as a packed device-independent bitmap block
// (header, colour table, bottom-up rows), ready to hand to StretchDIBits.
#pragma once

#include <cstdint>

#include "image/bmp_format.h"

namespace mirvak {

// Storage kind of an image; every picture in the system is one of the first three.
enum PixelKind : int32_t {
  kPixelNone = -1,
  kPixelBilevel = 0,  // 1 bit, two-entry table (black, white)
  kPixelGray = 1,     // 8 bit, 256-entry ramp table
  kPixelColour = 2,   // 24 bit, blue-green-red, no table
};

// Largest block an image holds: block_size is a 32-bit signed count.
inline constexpr int64_t kMaxBlockBytes = 2147483647;

// Bytes of rows_offset bytes followed by height rows of stride bytes, or -1 when that
// is more than limit or any value is negative. The bound is tested by division before
// the product is formed: a stride and a height taken from a file can be near 2^33 and
// 2^31, whose product leaves even 64 bits behind. Every size the image core computes
// from a width and a height goes through this.
int64_t RowsBlockSize(int64_t rows_offset, int64_t stride, int64_t height, int64_t limit);

// Bytes per stored row of bit_count bits per pixel: whole 32-bit words, ((w * bits + 31)
// / 32) * 4, in 64 bits so that no width can overflow it; -1 for a width that is not
// positive or a bit count that is not 1, 4, 8, 16 or 24. The one row formula of the
// reader and the image.
int64_t RowStride(int32_t bit_count, int64_t width);
// Entries of a complete colour table for bit_count bits per pixel: 2, 16, 256 for 1, 4
// and 8 bits, none for deeper pixels.
int32_t ColourTableEntries(int32_t bit_count);

// Bytes per stored row of a kind, in 64 bits so that no width can overflow it; -1 for
// an unknown kind or a width that is not positive.
int64_t KindStride(int32_t kind, int32_t width);
// Bytes of a whole block of the kind; -1 for an unknown kind, a width or height that is
// not positive, or a block larger than kMaxBlockBytes.
int64_t KindBlockSize(int32_t kind, int32_t width, int32_t height);
// Offset of the pixel rows inside a block of the kind (48, 1064, 40), or -1.
int32_t KindPixelOffset(int32_t kind);

class DibImage {
 public:
  DibImage() = default;
  virtual ~DibImage();
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;

  // Frees the block when it is owned; empties the image. adopt_source and
  // borrowed are left as they are.
  void Clear();
  // Builds a blank (all black) image of the kind; returns its block size, or 0 when
  // the kind is unknown, the size is not positive or does not fit, or memory is
  // short, leaving the image unchanged then.
  int32_t Create(int32_t width, int32_t height, int32_t kind);
  // Create for a caller that writes every pixel byte itself: the same block, header,
  // colour table and zero row padding, with the pixel bytes left as the allocator gave
  // them (saves zero-filling a block that is overwritten at once). Same results and
  // failures as Create.
  int32_t CreateUninitialised(int32_t width, int32_t height, int32_t kind);
  // A deep copy of source; an empty source leaves this image empty. False only when
  // memory is short, and the image then keeps its old picture.
  bool CopyFrom(const DibImage& source);
  // Shares the source's block without owning it.
  void ViewOf(const DibImage& source);
  // Clears, then records the five values; the caller sets stride and borrowed.
  void Attach(uint8_t* new_block, BitmapInfoHeader* new_header, RgbQuad* new_palette,
              uint8_t* new_bits, int32_t new_block_size);
  // Takes over source's block and fields, leaving source empty (and owning nothing).
  void MoveFrom(DibImage& source);

  // Reads a BMP file; returns the new block size, or 0 with the image unchanged.
  int32_t LoadFromFile(const char* path);
  // The same reader on bytes already in memory (the whole file, file header
  // included); used by the file reader and by the fuzz target.
  int32_t LoadFromBytes(const uint8_t* data, int64_t size);

  bool IsLoaded() const { return block != nullptr; }
  int32_t Width() const { return header != nullptr ? header->biWidth : 0; }
  int32_t Height() const { return header != nullptr ? header->biHeight : 0; }
  int32_t Kind() const;
  bool IsGray8() const { return header != nullptr && header->biBitCount == 8; }
  bool IsBilevel() const { return header != nullptr && header->biBitCount == 1; }
  BitmapInfoHeader* Header() const { return header; }
  RgbQuad* Palette() const { return palette; }
  uint8_t* Bits() const { return bits; }
  uint8_t* Block() const { return block; }
  int32_t BlockSize() const { return block_size; }
  int32_t Stride() const { return stride; }

  uint8_t* block = nullptr;
  BitmapInfoHeader* header = nullptr;
  RgbQuad* palette = nullptr;
  uint8_t* bits = nullptr;
  int32_t block_size = 0;
  int32_t stride = 0;
  int32_t adopt_source = 0;
  int32_t borrowed = 0;
};

}  // namespace mirvak
