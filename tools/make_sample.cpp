// Writes the project's sample picture (saver/sample_picture) as a 24-bit BMP.
// Usage: make_sample [PATH] [WIDTH HEIGHT]; 640 x 480 as shipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/sample_picture.h"

namespace {

// A picture side given on the command line: decimal digits only, else 0 (which Create
// refuses).
int32_t SideFromText(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "Sample.bmp";
  const int32_t width = argc > 3 ? SideFromText(argv[2]) : mirvak::kSamplePictureWidth;
  const int32_t height = argc > 3 ? SideFromText(argv[3]) : mirvak::kSamplePictureHeight;
  mirvak::DibImage image;
  if (mirvak::DrawSamplePictureSized(&image, width, height) == 0) {
    std::fprintf(stderr, "make_sample: cannot make a %d x %d picture\n", width, height);
    return 1;
  }
  if (mirvak::SaveBmp(image.Block(), image.BlockSize(), path) != 1) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
