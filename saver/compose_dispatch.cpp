// The scalar row kernels of the frame composer and the choice of the set every
// composition uses.
#include <cstring>

#include "filters/simd_dispatch.h"
#include "saver/compose_kernels.h"
#include "saver/compose_row_tails.h"

namespace mirvak {
namespace {

void ScalarColourRow(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool) {
  compose_rows::ColourPixels(bytes, 0, count, flip, out);
}

void ScalarGrayRampRow(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool) {
  compose_rows::GrayRampPixels(bytes, 0, count, flip, out);
}

void ScalarColourGather(const uint8_t* row, const int32_t* columns, int32_t count, uint32_t flip, uint32_t* out) {
  compose_rows::GatherColourWords(row, columns, 0, count, flip, out);
}

void ScalarCopyRow(const uint32_t* from, int32_t count, uint32_t* out, bool) {
  if (count <= 0) return;
  std::memcpy(out, from, static_cast<size_t>(count) * sizeof(uint32_t));
}

void NothingToFinish() {}

}  // namespace

const ComposeKernelSet kScalarComposeKernels = {"scalar", kSimdScalar, &ScalarColourRow, &ScalarGrayRampRow,
                                                &ScalarColourGather, &ScalarCopyRow, &NothingToFinish};

const ComposeKernelSet* ComposeKernelsForLevel(int32_t level) {
  if (level < kSimdScalar || level > CpuSimdLevel()) return nullptr;
  // The composer's rows have no AVX-512 kernels: its level takes the AVX2 ones.
  switch (level) {
    case kSimdAvx512:
    case kSimdAvx2: return &kAvx2ComposeKernels;
    case kSimdSse2: return &kSse2ComposeKernels;
    default: return &kScalarComposeKernels;
  }
}

const ComposeKernelSet& ActiveComposeKernels() {
  static const ComposeKernelSet* const active = ComposeKernelsForLevel(ChosenSimdLevel());
  return *active;
}

}  // namespace mirvak
