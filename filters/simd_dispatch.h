// The implementations of the fast kernels, one per instruction-set level, and the
// choice among them: made once, from the CPU's features and the state the operating
// system saves, capped by the environment variable MIRVAK_SIMD ("scalar", "sse2",
// "avx2" or "avx512") so every path can be tested.
#pragma once

#include <cstdint>

namespace mirvak {

enum SimdLevel : int32_t {
  kSimdScalar = 0,
  kSimdSse2 = 1,
  kSimdAvx2 = 2,
  kSimdAvx512 = 3,  // AVX-512 F, BW and VL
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
extern const EdgeKernelSet kAvx512EdgeKernels;

// What the choice of a level rests on: the CPU's feature bits (CPUID) and the register
// state the operating system saves on a context switch (XCR0, read with XGETBV; 0 when
// the operating system has not enabled XGETBV).
struct CpuFeatures {
  bool sse2 = false;
  bool avx = false;  // the instructions; whether their registers are saved is in xcr0
  bool avx2 = false;
  bool avx512f = false;
  bool avx512bw = false;
  bool avx512vl = false;
  uint64_t xcr0 = 0;
};

// XCR0 bits: the SSE and AVX registers (1, 2), and AVX-512's mask registers, the upper
// halves of zmm0-15 and zmm16-31 (5, 6, 7). The 32-bit build uses only zmm0-7, but an
// operating system that saves part of the AVX-512 state does not support AVX-512.
constexpr uint64_t kXcr0AvxState = 0x06;
constexpr uint64_t kXcr0Avx512State = 0xE6;

// The features of the CPU this runs on.
CpuFeatures ReadCpuFeatures();
// The highest level those features allow: AVX-512 needs F, BW, VL and AVX2 and all of its
// state saved; AVX2 needs AVX and AVX2 and the AVX state saved; SSE2 only the CPU's word.
int32_t SimdLevelOfFeatures(const CpuFeatures& features);
// The highest level this CPU and its operating system support, read once.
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
