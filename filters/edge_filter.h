// EdgeFilter: one 3x3 edge operator applied to a gray or colour image, in place or
// into a separate destination, and the timed in-place runner the saver calls per tick.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

// Families of kernels; kernel numbers are unique across them (see filters/edge_kernels.h).
enum FilterFamily : int32_t {
  kFamilyPair = 0,     // kernels 0-2: |A| + |B| of a gradient pair
  kFamilySingle = 1,   // kernels 3-6: one kernel
  kFamilyCompass = 2,  // kernel 7: the strongest of eight directions
};

class EdgeFilter {
 public:
  EdgeFilter() = default;
  virtual ~EdgeFilter();
  EdgeFilter(const EdgeFilter&) = delete;
  EdgeFilter& operator=(const EdgeFilter&) = delete;

  // Stores both numbers; Run checks them.
  void SetKernel(int32_t new_family, int32_t new_kernel);
  void SetScale(double new_scale);
  // 0 and records the image when it is loaded and gray or colour; otherwise 1, and the
  // source stays as it was.
  int32_t SetSource(DibImage& image);
  // Clears the image and records it as the destination; 0. Refused with 1 (nothing
  // cleared) when the source is a view of the image's block, which clearing would free
  // under it.
  int32_t SetDestination(DibImage& image);
  // 0 on success, 1 on failure (no source, or one that is not gray or colour; no memory
  // for the output; a pair or single kernel number outside its family; an unknown
  // family). Once the output is re-created, a failing kernel or family leaves it blank.
  int32_t Run();

  DibImage* source = nullptr;
  DibImage* destination = nullptr;  // none: in place
  int32_t family = kFamilyPair;
  int32_t kernel = 0;
  double scale = 2.0;
};

// One in-place run on image; returns the milliseconds it took, or 0 when it failed or
// took less than a millisecond.
uint32_t RunEdgeFilterTimed(DibImage& image, int32_t family, int32_t kernel, double scale);
// The same run for callers that need to know whether it ran: Run's result (0 or 1), with
// what the other form returns stored in elapsed_ms.
int32_t RunEdgeFilterTimed(DibImage& image, int32_t family, int32_t kernel, double scale,
                           uint32_t& elapsed_ms);

}  // namespace mirvak
