// The scalar implementation of the fast kernels: the fused passes one byte at a time.
#include "filters/edge_kernels_body.h"
#include "filters/simd_dispatch.h"

namespace mirvak {

namespace {

void ScalarGray(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    GrayRowScalar(src + static_cast<ptrdiff_t>(y) * src_stride,
                  dst + static_cast<ptrdiff_t>(y) * dst_stride, 0, width);
  }
}

}  // namespace

const EdgeKernelSet kScalarEdgeKernels = {"scalar", kSimdScalar, &PairPass<ScalarLanes>,
                                          &SinglePass<ScalarLanes>, &CompassPass<ScalarLanes>,
                                          &ScalarGray};

}  // namespace mirvak
