// What every image the core hands out keeps, checked by the tests after each load, copy,
// view and filter run: a block that is exactly header, colour table and rows, a stride
// that matches the width and the kind, and sizes that fit in 32 bits. The expectations
// are the image format's own numbers, written out here rather than taken from the code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "image/dib_image.h"

namespace mirvak::testing {

// An empty string when the image keeps the invariant, else what it breaks.
inline std::string InvariantBreach(const DibImage& image) {
  if (image.adopt_source != 0) return "adopt_source is set outside a read";
  if (image.borrowed != 0 && image.borrowed != 1) return "borrowed is neither 0 nor 1";
  if (image.block == nullptr) {
    if (image.header != nullptr || image.palette != nullptr || image.bits != nullptr ||
        image.block_size != 0 || image.stride != 0) {
      return "an empty image keeps a pointer or a size";
    }
    return "";
  }
  if (reinterpret_cast<const uint8_t*>(image.header) != image.block) return "header is not at the block";
  const BitmapInfoHeader& h = *image.header;
  if (h.biSize != 40) return "biSize " + std::to_string(h.biSize);
  if (h.biPlanes != 1) return "biPlanes " + std::to_string(h.biPlanes);
  if (h.biCompression != 0) return "biCompression " + std::to_string(h.biCompression);
  if (h.biWidth <= 0 || h.biHeight <= 0) {
    return "size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight);
  }
  const int64_t w = h.biWidth;
  int64_t stride = 0;
  int64_t pixel_offset = 0;
  switch (h.biBitCount) {
    case 1: stride = (w + 31) / 32 * 4; pixel_offset = 48; break;
    case 8: stride = (w + 3) / 4 * 4; pixel_offset = 1064; break;
    case 24: stride = (3 * w + 3) / 4 * 4; pixel_offset = 40; break;
    default: return "biBitCount " + std::to_string(h.biBitCount);
  }
  if (image.stride != stride) {
    return "stride " + std::to_string(image.stride) + " for width " + std::to_string(w) + " (" +
           std::to_string(stride) + " expected)";
  }
  const int64_t size = pixel_offset + stride * static_cast<int64_t>(h.biHeight);
  if (size > 2147483647) return "block of " + std::to_string(size) + " bytes";
  if (image.block_size != size) {
    return "block_size " + std::to_string(image.block_size) + " (" + std::to_string(size) + " expected)";
  }
  if (image.bits != image.block + pixel_offset) return "bits not at offset " + std::to_string(pixel_offset);
  const auto* table = reinterpret_cast<const RgbQuad*>(image.block + 40);
  if (h.biBitCount == 24 ? image.palette != nullptr : image.palette != table) {
    return "palette is not at offset 40 (or present in a colour image)";
  }
  if (h.biBitCount == 8) {
    for (int i = 0; i < 256; ++i) {
      if (table[i].rgbBlue != i || table[i].rgbGreen != i || table[i].rgbRed != i) {
        return "gray table entry " + std::to_string(i) + " is not (i, i, i)";
      }
    }
  }
  return "";
}

// LoadFromFile and LoadFromBytes give 0, or the block size of the image they loaded,
// which keeps the invariant.
inline std::string LoadResultBreach(int32_t result, const DibImage& image) {
  if (result == 0) return InvariantBreach(image);
  if (image.block == nullptr) return "result " + std::to_string(result) + " with an empty image";
  if (result != image.block_size) {
    return "result " + std::to_string(result) + " but block_size " + std::to_string(image.block_size);
  }
  return InvariantBreach(image);
}

// Whether two images hold the same kind and the same bytes (header, table and rows).
inline bool SamePixels(const DibImage& a, const DibImage& b) {
  return a.BlockSize() == b.BlockSize() && a.Kind() == b.Kind() &&
         std::memcmp(a.Block(), b.Block(), static_cast<size_t>(a.BlockSize())) == 0;
}

}  // namespace mirvak::testing
