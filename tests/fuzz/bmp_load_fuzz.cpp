// libFuzzer target: the BMP reader on arbitrary bytes must reject or accept cleanly.
// A custom mutator puts extreme values into the header fields together, so that width,
// height, bit count, colour count and pixel offset meet at their limits far more often
// than byte flips alone would bring them there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "image/bmp_file.h"
#include "image/dib_image.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// Fields of the file header and the BITMAPINFOHEADER: offset in the file and width.
struct HeaderField {
  size_t offset;
  size_t bytes;
};
constexpr HeaderField kFields[] = {
    {10, 4},  // bfOffBits
    {18, 4},  // biWidth
    {22, 4},  // biHeight
    {28, 2},  // biBitCount
    {46, 4},  // biClrUsed
};

constexpr uint32_t kExtremes[] = {
    0,          1,          2,          4,          8,          16,         24,         32,
    40,         54,         118,        1078,       0x7FFF,     0x8000,     0xFFFF,     0x10000,
    0x2AAAAAAA, 0x2AAAAAAB, 0x3FFFFFFE, 0x3FFFFFFF, 0x7FFFFFE0, 0x7FFFFF82, 0x7FFFFFFD, 0x7FFFFFFE,
    0x7FFFFFFF, 0x80000000, 0x80000001, 0x80000070, 0xFFFFFFFE, 0xFFFFFFFF,
};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::minstd_rand random(seed);
  size = LLVMFuzzerMutate(data, size, max_size);
  if (size < 54 || random() % 2 != 0) return size;
  const unsigned changes = 1 + static_cast<unsigned>(random() % 3);
  for (unsigned i = 0; i < changes; ++i) {
    const HeaderField& field = kFields[random() % (sizeof kFields / sizeof kFields[0])];
    uint32_t value = kExtremes[random() % (sizeof kExtremes / sizeof kExtremes[0])];
    if (random() % 4 == 0) value = 0u - value;  // the negative of it, for heights
    for (size_t b = 0; b < field.bytes; ++b) data[field.offset + b] = static_cast<uint8_t>(value >> (8 * b));
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirvak::DibImage image;
  const int32_t result = image.LoadFromBytes(data, static_cast<int64_t>(size));
  if (result == 0) {
    if (image.IsLoaded() != 0) __builtin_trap();
    return 0;
  }
  // Whatever was accepted is a well-formed image of one of the three kinds, whose
  // block is exactly header, table and rows and comes from bytes the input held.
  const int32_t kind = image.Kind();
  if (kind < 0 || image.Height() <= 0 || image.Width() <= 0) __builtin_trap();
  const int64_t expected = mirvak::KindBlockSize(kind, image.Width(), image.Height());
  if (expected != image.BlockSize() || result != image.BlockSize() ||
      image.Stride() != mirvak::KindStride(kind, image.Width())) {
    __builtin_trap();
  }
  // The rows came from the input: a converted picture grows at most sixfold (4 bits a
  // pixel become 24), plus the gray table it gains.
  if (image.BlockSize() > 8 * static_cast<int64_t>(size) + 1064) __builtin_trap();
  // Touch every byte of the image so a short block shows up under ASan.
  uint32_t sum = 0;
  for (int32_t i = 0; i < image.BlockSize(); ++i) sum += image.Block()[i];
  mirvak::DibImage copy;
  copy.CopyFrom(image);
  return static_cast<int>(sum & 0);
}
