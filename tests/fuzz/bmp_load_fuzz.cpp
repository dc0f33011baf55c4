// libFuzzer target: the BMP reader on arbitrary bytes must reject or accept cleanly.
#include <cstddef>
#include <cstdint>

#include "image/bmp_file.h"
#include "image/dib_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirvak::DibImage image;
  if (image.LoadFromBytes(data, static_cast<int64_t>(size)) == 0) return 0;
  // Whatever was accepted is a well-formed image of one of the three kinds.
  const int32_t kind = image.Kind();
  if (kind < 0 || image.Height() <= 0 || image.Width() <= 0) __builtin_trap();
  const int64_t expected = mirvak::KindBlockSize(kind, image.Width(), image.Height());
  if (expected != image.BlockSize() || image.Stride() != mirvak::KindStride(kind, image.Width())) {
    __builtin_trap();
  }
  // Touch every byte of the image so a short block shows up under ASan.
  uint32_t sum = 0;
  for (int32_t i = 0; i < image.BlockSize(); ++i) sum += image.Block()[i];
  mirvak::DibImage copy;
  copy.CopyFrom(image);
  return static_cast<int>(sum & 0);
}
