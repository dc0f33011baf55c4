// Choosing the kernel implementation once, and the fast kernel entry points.
#include "filters/simd_dispatch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdlib>
#include <cstring>

#include "filters/edge_kernels.h"

namespace mirvak {

// Reduces the processor's feature bits to one level, lets the environment lower it, and sends pair
// convolutions to that level's kernel set. The detected level and the active set sit in
// function-local statics, so both are settled on first use, and changing MIRVAK_SIMD after that
// does not switch the active kernels.
const EdgeKernelSet kScalarEdgeKernels = {"scalar", kSimdScalar, &ReferencePairConvolution};

CpuFeatures ReadCpuFeatures() {
  // Every field starts false or zero, so a non-x86 build, or a CPU without leaf 1, ends at the
  // scalar level.
  CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.sse2 = (edx & bit_SSE2) != 0;
  features.avx = (ecx & bit_AVX) != 0;
  // XGETBV faults unless the operating system has enabled it (OSXSAVE).
  if ((ecx & bit_OSXSAVE) != 0) {
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    features.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  }
  // This call reuses the four registers, so the leaf 1 bits must be read before it.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    features.avx2 = (ebx & bit_AVX2) != 0;
    features.avx512f = (ebx & bit_AVX512F) != 0;
    features.avx512bw = (ebx & bit_AVX512BW) != 0;
    features.avx512vl = (ebx & bit_AVX512VL) != 0;
  }
#endif
  return features;
}

int32_t SimdLevelOfFeatures(const CpuFeatures& features) {
  // All bits of the mask must be set: an xcr0 of 0x07 passes here, but fails the AVX-512 test,
  // since 0x07 & 0xE6 is 0x06.
  const bool avx_saved = (features.xcr0 & kXcr0AvxState) == kXcr0AvxState;
  const bool avx512_saved = (features.xcr0 & kXcr0Avx512State) == kXcr0Avx512State;
  const bool avx2 = features.avx && features.avx2 && avx_saved;
  if (avx2 && features.avx512f && features.avx512bw && features.avx512vl && avx512_saved) {
    return kSimdAvx512;
  }
  if (avx2) return kSimdAvx2;
  if (features.sse2) return kSimdSse2;
  return kSimdScalar;
}

int32_t CpuSimdLevel() {
  static const int32_t level = SimdLevelOfFeatures(ReadCpuFeatures());
  return level;
}

int32_t SimdLevelFromName(const char* name) {
  if (name == nullptr) return -1;
  if (std::strcmp(name, "scalar") == 0) return kSimdScalar;
  if (std::strcmp(name, "sse2") == 0) return kSimdSse2;
  if (std::strcmp(name, "avx2") == 0) return kSimdAvx2;
  if (std::strcmp(name, "avx512") == 0) return kSimdAvx512;
  return -1;
}

const EdgeKernelSet* EdgeKernelsForLevel(int32_t level) {
  // Also rejects the -1 of an unknown name, which leaves only the scalar level for the default
  // case.
  if (level < kSimdScalar || level > CpuSimdLevel()) return nullptr;
  switch (level) {
    case kSimdAvx512: return &kAvx512EdgeKernels;
    case kSimdAvx2: return &kAvx2EdgeKernels;
    case kSimdSse2: return &kSse2EdgeKernels;
    default: return &kScalarEdgeKernels;
  }
}

int32_t ChosenSimdLevel() {
  const int32_t level = CpuSimdLevel();
  const int32_t cap = SimdLevelFromName(std::getenv("MIRVAK_SIMD"));
  // The cap can only lower: on an AVX2 machine "sse2" gives 1, while "avx512" or an unknown name
  // leaves 2.
  return cap >= 0 && cap < level ? cap : level;
}

const EdgeKernelSet& ActiveEdgeKernels() {
  // Never null, as the chosen level lies between scalar and the CPU's own.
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
