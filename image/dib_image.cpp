// The image object: creating, copying, viewing and releasing packed bitmap blocks.
#include "image/dib_image.h"

#include "image/block_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace mirvak {

namespace {

constexpr int32_t kHeaderBytes = 40;

uint16_t BitCountOfKind(int32_t kind) {
  switch (kind) {
    case kPixelBilevel: return 1;
    case kPixelGray: return 8;
    default: return 24;
  }
}

int32_t TableEntriesOfKind(int32_t kind) { return ColourTableEntries(BitCountOfKind(kind)); }

}  // namespace

int64_t RowStride(int32_t bit_count, int64_t width) {
  if (width <= 0) return -1;
  switch (bit_count) {
    case 1: case 4: case 8: case 16: case 24:
      return (width * bit_count + 31) / 32 * 4;
    default:
      return -1;
  }
}

int32_t ColourTableEntries(int32_t bit_count) {
  return bit_count >= 1 && bit_count <= 8 ? 1 << bit_count : 0;
}

int64_t RowsBlockSize(int64_t rows_offset, int64_t stride, int64_t height, int64_t limit) {
  if (rows_offset < 0 || stride < 0 || height < 0 || rows_offset > limit) return -1;
  if (height != 0 && stride > (limit - rows_offset) / height) return -1;
  return rows_offset + stride * height;
}

int64_t KindStride(int32_t kind, int32_t width) {
  if (kind < kPixelBilevel || kind > kPixelColour) return -1;
  return RowStride(BitCountOfKind(kind), width);
}

int32_t KindPixelOffset(int32_t kind) {
  if (kind < kPixelBilevel || kind > kPixelColour) return -1;
  return kHeaderBytes + 4 * TableEntriesOfKind(kind);
}

int64_t KindBlockSize(int32_t kind, int32_t width, int32_t height) {
  const int64_t stride = KindStride(kind, width);
  if (stride < 0 || height <= 0) return -1;
  return RowsBlockSize(KindPixelOffset(kind), stride, height, kMaxBlockBytes);
}

DibImage::~DibImage() { Clear(); }

void DibImage::Clear() {
  if (block != nullptr && borrowed == 0) {
    ReleaseBlock(block, static_cast<size_t>(block_size > 0 ? block_size : 0));
  }
  block = nullptr;
  header = nullptr;
  palette = nullptr;
  bits = nullptr;
  block_size = 0;
  stride = 0;
}

namespace {

// A new block of the kind with its header and colour table written, or none when the
// size is refused or memory is short. With zero_pixels the rows are zero-filled;
// otherwise only each row's padding is, and the caller writes every pixel byte.
uint8_t* NewBlock(int32_t width, int32_t height, int32_t kind, bool zero_pixels,
                  int32_t& block_size) {
  const int64_t size = KindBlockSize(kind, width, height);
  if (size < 0) return nullptr;
  // A zero-filled block is all black and its padding is 0.
  uint8_t* const new_block = AllocateBlock(static_cast<size_t>(size), zero_pixels);
  if (new_block == nullptr) return nullptr;

  const int32_t entries = TableEntriesOfKind(kind);
  const int32_t pixel_offset = kHeaderBytes + 4 * entries;
  const int32_t row_bytes = static_cast<int32_t>(KindStride(kind, width));
  if (!zero_pixels) {
    // The header's unnamed fields and the table's reserved bytes are 0 like the rest.
    std::memset(new_block, 0, static_cast<size_t>(pixel_offset));
    const int64_t used = (static_cast<int64_t>(width) * BitCountOfKind(kind) + 7) / 8;
    const size_t padding = static_cast<size_t>(row_bytes - used);
    if (padding > 0) {
      uint8_t* row_end = new_block + pixel_offset + used;
      for (int32_t y = 0; y < height; ++y, row_end += row_bytes) std::memset(row_end, 0, padding);
    }
  }

  auto* new_header = reinterpret_cast<BitmapInfoHeader*>(new_block);
  new_header->biSize = kHeaderBytes;
  new_header->biWidth = width;
  new_header->biHeight = height;
  new_header->biPlanes = 1;
  new_header->biBitCount = BitCountOfKind(kind);
  new_header->biCompression = kBiRgb;
  new_header->biSizeImage = static_cast<uint32_t>(row_bytes) * static_cast<uint32_t>(height);

  if (entries > 0) {
    auto* table = reinterpret_cast<RgbQuad*>(new_block + kHeaderBytes);
    // Bilevel: black then white; gray: the ramp 0..255.
    const int32_t step = entries == 2 ? 255 : 1;
    for (int32_t i = 0; i < entries; ++i) {
      const auto value = static_cast<uint8_t>(i * step);
      table[i] = RgbQuad{value, value, value, 0};
    }
  }
  block_size = static_cast<int32_t>(size);
  return new_block;
}

// Builds a new block and, only when that succeeds, lets the image take it.
int32_t AttachNewBlock(DibImage& image, int32_t width, int32_t height, int32_t kind,
                       bool zero_pixels) {
  int32_t size = 0;
  uint8_t* const new_block = NewBlock(width, height, kind, zero_pixels, size);
  if (new_block == nullptr) return 0;
  RgbQuad* const new_palette = TableEntriesOfKind(kind) > 0
      ? reinterpret_cast<RgbQuad*>(new_block + kHeaderBytes)
      : nullptr;
  image.Attach(new_block, reinterpret_cast<BitmapInfoHeader*>(new_block), new_palette,
               new_block + KindPixelOffset(kind), size);
  image.stride = static_cast<int32_t>(KindStride(kind, width));
  image.borrowed = 0;
  return size;
}

}  // namespace

int32_t DibImage::Create(int32_t width, int32_t height, int32_t kind) {
  return AttachNewBlock(*this, width, height, kind, true);
}

int32_t DibImage::CreateUninitialised(int32_t width, int32_t height, int32_t kind) {
  return AttachNewBlock(*this, width, height, kind, false);
}

bool DibImage::CopyFrom(const DibImage& source) {
  if (&source == this) return true;
  if (source.block == nullptr) {
    Clear();
    borrowed = 0;
    return true;
  }
  // The copy is made before this image lets go of its block, so a source that
  // views this image stays readable and a failed allocation changes nothing.
  uint8_t* const new_block = AllocateBlock(static_cast<size_t>(source.block_size), false);
  if (new_block == nullptr) return false;
  std::memcpy(new_block, source.block, static_cast<size_t>(source.block_size));

  const auto offset_of = [&source](const void* p) {
    return static_cast<const uint8_t*>(p) - source.block;
  };
  auto* new_header = reinterpret_cast<BitmapInfoHeader*>(new_block + offset_of(source.header));
  RgbQuad* new_palette = source.palette != nullptr
      ? reinterpret_cast<RgbQuad*>(new_block + offset_of(source.palette))
      : nullptr;
  uint8_t* new_bits = new_block + offset_of(source.bits);
  const int32_t new_stride = source.stride;
  Attach(new_block, new_header, new_palette, new_bits, source.block_size);
  stride = new_stride;
  borrowed = 0;
  return true;
}

void DibImage::ViewOf(const DibImage& source) {
  if (&source == this) return;
  Attach(source.block, source.header, source.palette, source.bits, source.block_size);
  stride = source.stride;
  borrowed = 1;
}

void DibImage::Attach(uint8_t* new_block, BitmapInfoHeader* new_header, RgbQuad* new_palette,
                      uint8_t* new_bits, int32_t new_block_size) {
  Clear();
  block = new_block;
  header = new_header;
  palette = new_palette;
  bits = new_bits;
  block_size = new_block_size;
}

void DibImage::MoveFrom(DibImage& source) {
  if (&source == this) return;
  Attach(source.block, source.header, source.palette, source.bits, source.block_size);
  stride = source.stride;
  borrowed = source.borrowed;
  // The source gives up the block without freeing it.
  source.block = nullptr;
  source.borrowed = 0;
  source.Clear();
}

int32_t DibImage::Kind() const {
  if (block == nullptr || header == nullptr) return kPixelNone;
  switch (header->biBitCount) {
    case 1: return kPixelBilevel;
    case 8: return kPixelGray;
    case 24: return kPixelColour;
    default: return kPixelNone;
  }
}

}  // namespace mirvak
