// The implementations of the fast kernels, one per instruction-set level, and the
// choice among them: made once, from the CPU's features, capped by the environment
// variable MIRVAK_SIMD ("scalar", "sse2" or "avx2") so every path can be tested.
#pragma once

#include <cstdint>

namespace mirvak {

enum SimdLevel : int32_t {
  kSimdScalar = 0,
  kSimdSse2 = 1,
  kSimdAvx2 = 2,
};

// A pair convolution with ReferencePairConvolution's arguments and results.
using PairFunction = void (*)(const uint8_t* src, int32_t src_stride, uint8_t* dst,
                              int32_t dst_stride, int32_t width, int32_t height,
                              int32_t channels, int32_t kernel, double scale);

// One implementation of the fast kernels. The scalar level's is the reference itself, so
// that forcing it runs the definition.
struct EdgeKernelSet {
  const char* name;
  int32_t level;
  PairFunction pair;
};

extern const EdgeKernelSet kScalarEdgeKernels;
extern const EdgeKernelSet kSse2EdgeKernels;
extern const EdgeKernelSet kAvx2EdgeKernels;

// The highest level this CPU and its operating system support.
int32_t CpuSimdLevel();
// The level a MIRVAK_SIMD value names, or -1 for none or an unknown name.
int32_t SimdLevelFromName(const char* name);
// The level every dispatch uses: the CPU's, capped by MIRVAK_SIMD when that names a level.
int32_t ChosenSimdLevel();
// The set of a level, or none when the CPU does not support it.
const EdgeKernelSet* EdgeKernelsForLevel(int32_t level);
// The set every fast kernel call uses, chosen on first use.
const EdgeKernelSet& ActiveEdgeKernels();

}  // namespace mirvak
