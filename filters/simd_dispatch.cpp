// Choosing the kernel implementation once, and the fast kernel entry points.
#include "filters/simd_dispatch.h"

#include <cstdlib>
#include <cstring>

#include "filters/edge_kernels.h"

namespace mirvak {

const EdgeKernelSet kScalarEdgeKernels = {"scalar", kSimdScalar, &ReferencePairConvolution};

int32_t CpuSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's CPU check also asks the operating system whether it saves the
  // 256-bit registers, as AVX2 code needs.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return kSimdAvx2;
  if (__builtin_cpu_supports("sse2")) return kSimdSse2;
#endif
  return kSimdScalar;
}

int32_t SimdLevelFromName(const char* name) {
  if (name == nullptr) return -1;
  if (std::strcmp(name, "scalar") == 0) return kSimdScalar;
  if (std::strcmp(name, "sse2") == 0) return kSimdSse2;
  if (std::strcmp(name, "avx2") == 0) return kSimdAvx2;
  return -1;
}

const EdgeKernelSet* EdgeKernelsForLevel(int32_t level) {
  if (level < kSimdScalar || level > CpuSimdLevel()) return nullptr;
  switch (level) {
    case kSimdAvx2: return &kAvx2EdgeKernels;
    case kSimdSse2: return &kSse2EdgeKernels;
    default: return &kScalarEdgeKernels;
  }
}

int32_t ChosenSimdLevel() {
  const int32_t level = CpuSimdLevel();
  const int32_t cap = SimdLevelFromName(std::getenv("MIRVAK_SIMD"));
  return cap >= 0 && cap < level ? cap : level;
}

const EdgeKernelSet& ActiveEdgeKernels() {
  static const EdgeKernelSet* const active = EdgeKernelsForLevel(ChosenSimdLevel());
  return *active;
}

void PairConvolution(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                     int32_t width, int32_t height, int32_t channels, int32_t kernel,
                     double scale) {
  ActiveEdgeKernels().pair(src, src_stride, dst, dst_stride, width, height, channels, kernel,
                           scale);
}

}  // namespace mirvak
