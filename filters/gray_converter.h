// GrayConverter: a 24-bit colour image turned into an 8-bit gray one, in place or into
// a separate destination, and its timed in-place runner.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

class GrayConverter {
 public:
  GrayConverter() = default;
  virtual ~GrayConverter();
  GrayConverter(const GrayConverter&) = delete;
  GrayConverter& operator=(const GrayConverter&) = delete;

  // 0 and records the image when it is loaded and colour; otherwise 1, and the source
  // stays as it was.
  int32_t SetSource(DibImage& image);
  // Records the image as the destination (without clearing it); 0.
  int32_t SetDestination(DibImage& image);
  // 0 on success, 1 when there is no colour source or no memory for the output (which
  // then keeps its content). A destination sharing the source's block gets the result
  // read from a copy of the source.
  int32_t Run();

  DibImage* source = nullptr;
  DibImage* destination = nullptr;  // none: in place
};

// One in-place run on image; returns the milliseconds it took, or 0 when it failed or
// took less than a millisecond.
uint32_t RunGrayTimed(DibImage& image);

}  // namespace mirvak
