/*
 * Runs one edge-filter step in place, turning status 0 into true and dropping the measured time.
 */
#include "saver/dissolve.h"

#include "filters/edge_filter.h"

namespace mirvak {

bool DissolveStep(DibImage& working_image) {
  uint32_t elapsed_ms = 0;
  return RunEdgeFilterTimed(working_image, kDissolveFamily, kDissolveKernel, kDissolveScale, elapsed_ms) == 0;
}

}  // namespace mirvak
