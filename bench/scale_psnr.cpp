// The PSNR between two pictures shrunk by area to one size: a photo decoded in full and
// the same photo decoded at a reduced scale, each shrunk to the fitted size by our own
// shrink, so the figure says what decoding no larger than needed costs in fidelity.
// Usage: scale_psnr FULL.bmp REDUCED.bmp WIDTH HEIGHT
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "filters/area_shrink.h"
#include "image/dib_image.h"

int main(int argc, char** argv) {
  using namespace mirvak;
  if (argc != 5) {
    std::fprintf(stderr, "usage: scale_psnr FULL.bmp REDUCED.bmp WIDTH HEIGHT\n");
    return 2;
  }
  const int32_t width = std::atoi(argv[3]);
  const int32_t height = std::atoi(argv[4]);
  DibImage pictures[2], shrunk[2];
  for (int32_t i = 0; i < 2; ++i) {
    if (pictures[i].LoadFromFile(argv[1 + i]) == 0) {
      std::fprintf(stderr, "scale_psnr: cannot read %s\n", argv[1 + i]);
      return 1;
    }
    const AreaShrinkResult result = ShrinkByArea(pictures[i], width, height, shrunk[i]);
    if (result != kShrinkDone) {
      std::fprintf(stderr, "scale_psnr: cannot shrink %s (%d x %d) to %d x %d: result %d\n",
                   argv[1 + i], pictures[i].Width(), pictures[i].Height(), width, height,
                   static_cast<int>(result));
      return 1;
    }
  }
  if (shrunk[0].Kind() != shrunk[1].Kind()) {
    std::fprintf(stderr, "scale_psnr: the two pictures are of different kinds\n");
    return 1;
  }
  const int32_t channels = shrunk[0].Kind() == kPixelColour ? 3 : 1;
  double squares = 0.0;
  int64_t largest = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* a = shrunk[0].Bits() + static_cast<ptrdiff_t>(y) * shrunk[0].Stride();
    const uint8_t* b = shrunk[1].Bits() + static_cast<ptrdiff_t>(y) * shrunk[1].Stride();
    for (int32_t x = 0; x < width * channels; ++x) {
      const int64_t d = static_cast<int64_t>(a[x]) - b[x];
      squares += static_cast<double>(d * d);
      if (std::llabs(d) > largest) largest = std::llabs(d);
    }
  }
  const double mean = squares / (static_cast<double>(width) * height * channels);
  std::printf("%s (%d x %d) and %s (%d x %d), both shrunk to %d x %d: ", argv[1],
              pictures[0].Width(), pictures[0].Height(), argv[2], pictures[1].Width(),
              pictures[1].Height(), width, height);
  if (mean == 0.0) {
    std::printf("identical\n");
  } else {
    std::printf("PSNR %.2f dB, largest difference %lld\n", 10.0 * std::log10(255.0 * 255.0 / mean),
                static_cast<long long>(largest));
  }
  return 0;
}
