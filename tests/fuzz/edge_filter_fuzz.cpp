// libFuzzer target: the fast edge filter against the reference convolutions. The first
// bytes choose the picture's size and kind, the family and kernel (valid or not), the
// scale (any double, NaN and infinities included) and the extra bytes of each stride;
// the rest are the pixels. Any difference, any write outside the named bytes or a
// broken image traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/edge_filter.h"
#include "filters/edge_kernels.h"
#include "filters/simd_dispatch.h"
#include "image/dib_image.h"
#include "tests/support/image_invariant.h"

namespace {

using mirvak::DibImage;

// Reads the parameter bytes in order; zeros once the input runs out.
struct ByteReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

double ChooseScale(ByteReader& in) {
  static const double kScales[] = {0.23, 2.0, 0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 3.0, 255.0, 1e-300,
                                   1e300, -1e300, 4294967296.0, __builtin_inf(), -__builtin_inf(),
                                   __builtin_nan("")};
  const uint8_t mode = in.Next();
  switch (mode % 4) {
    case 0: {  // any bit pattern
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in.Next()) << (8 * i);
      double scale;
      std::memcpy(&scale, &bits, sizeof scale);
      return scale;
    }
    case 1:
      return kScales[in.Next() % (sizeof kScales / sizeof kScales[0])];
    case 2:  // fractions near the saver's, in 1/1024 steps from -2 to 2
      return (static_cast<int32_t>(in.Next() | in.Next() << 8) % 4096 - 2048) / 1024.0;
    default:
      return 0.23;
  }
}

// What Run must produce from input: the output block the reference writes, and Run's
// result. output is re-created blank first, as Run does.
int32_t ReferenceRun(const DibImage& input, DibImage& output, int32_t family, int32_t kernel, double scale) {
  const int32_t kind = input.Kind();
  if (output.Create(input.Width(), input.Height(), kind) == 0) __builtin_trap();
  const int32_t channels = kind == mirvak::kPixelGray ? 1 : 3;
  const uint8_t* in = input.Bits();
  uint8_t* out = output.Bits();
  const int32_t w = input.Width(), h = input.Height();
  switch (family) {
    case mirvak::kFamilyPair:
      if (kernel < 0 || kernel > 2) return 1;
      mirvak::ReferencePairConvolution(in, input.Stride(), out, output.Stride(), w, h, channels, kernel, scale);
      return 0;
    case mirvak::kFamilySingle:
      if (kernel < 3 || kernel > 6) return 1;
      mirvak::ReferenceSingleConvolution(in, input.Stride(), out, output.Stride(), w, h, channels, kernel, scale);
      return 0;
    case mirvak::kFamilyCompass:
      if (kernel == 7) mirvak::ReferenceCompass(in, input.Stride(), out, output.Stride(), w, h, channels, scale);
      return 0;
    default:
      return 1;
  }
}

// The fast pair convolution of every level this CPU runs, on raw rows with strides of
// their own, every byte around the rows included: nothing but the named bytes may
// change, and those as the reference writes them.
void CheckRawPair(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, int32_t channels, int32_t kernel,
                  double scale, int32_t src_extra, int32_t dst_extra) {
  const int32_t src_stride = w * channels + src_extra;
  const int32_t dst_stride = w * channels + dst_extra;
  std::vector<uint8_t> src(static_cast<size_t>(src_stride) * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = pixels[i % pixels.size()];
  std::vector<uint8_t> reference(static_cast<size_t>(dst_stride) * h, 0xA5);
  const std::vector<uint8_t> untouched = reference;
  mirvak::ReferencePairConvolution(src.data(), src_stride, reference.data(), dst_stride, w, h, channels, kernel,
                                   scale);
  for (const int32_t level :
       {mirvak::kSimdScalar, mirvak::kSimdSse2, mirvak::kSimdAvx2, mirvak::kSimdAvx512}) {
    const mirvak::EdgeKernelSet* kernels = mirvak::EdgeKernelsForLevel(level);
    if (kernels == nullptr) continue;
    std::vector<uint8_t> fast = untouched;
    kernels->pair(src.data(), src_stride, fast.data(), dst_stride, w, h, channels, kernel, scale);
    if (fast != reference) __builtin_trap();
  }
  std::vector<uint8_t> active = untouched;
  mirvak::PairConvolution(src.data(), src_stride, active.data(), dst_stride, w, h, channels, kernel, scale);
  if (active != reference) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  const uint8_t size_bytes = in.Next();
  // Mostly small pictures, up to three 32-byte walks or one of the widest (64-byte) and
  // a tail of any length in a gray row; now and then a wider one that reaches the SIMD
  // loops' bodies.
  const int32_t w = 1 + in.Next() % 100 + ((size_bytes & 0x80) != 0 ? 200 : 0);
  const int32_t h = 1 + in.Next() % 24;
  const int32_t kind = (size_bytes & 1) != 0 ? mirvak::kPixelColour : mirvak::kPixelGray;
  const uint8_t kernel_byte = in.Next();
  // Families -1..3 and kernels -1..8: every valid pair and its neighbours.
  const int32_t family = kernel_byte % 5 - 1;
  const int32_t kernel = kernel_byte / 5 % 10 - 1;
  const double scale = ChooseScale(in);
  const int32_t src_extra = in.Next() % 37;
  const int32_t dst_extra = in.Next() % 37;
  std::vector<uint8_t> pixels(data + in.at, data + size);
  if (pixels.empty()) pixels.push_back(0);

  // Through the filter object, in place, on a picture of the kind.
  DibImage image;
  if (image.Create(w, h, kind) == 0) __builtin_trap();
  const int32_t channels = kind == mirvak::kPixelGray ? 1 : 3;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t i = 0; i < w * channels; ++i) {
      image.Bits()[y * image.Stride() + i] = pixels[static_cast<size_t>(y * w * channels + i) % pixels.size()];
    }
  }
  DibImage input, expected;
  if (input.CopyFrom(image) == 0) __builtin_trap();
  const int32_t expected_result = ReferenceRun(input, expected, family, kernel, scale);

  mirvak::EdgeFilter filter;
  filter.SetKernel(family, kernel);
  filter.SetScale(scale);
  if (filter.SetSource(image) != 0) __builtin_trap();
  const int32_t result = filter.Run();
  if (result != expected_result) __builtin_trap();
  if (!mirvak::testing::InvariantBreach(image).empty()) __builtin_trap();
  if (image.BlockSize() != expected.BlockSize() ||
      std::memcmp(image.Block(), expected.Block(), static_cast<size_t>(expected.BlockSize())) != 0) {
    __builtin_trap();
  }

  // On raw rows with strides of any length.
  if (family == mirvak::kFamilyPair && kernel >= 0 && kernel <= 2) {
    CheckRawPair(pixels, w, h, channels, kernel, scale, src_extra, dst_extra);
  }
  return 0;
}
