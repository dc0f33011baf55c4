// The fast pair convolution against the reference: the scale plans response by
// response, every implementation the CPU has over random pictures of many shapes, and
// repeated Sobel steps dissolving a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filter_test_images.h"
#include "filters/edge_filter.h"
#include "filters/edge_kernels.h"
#include "filters/response_scaler.h"
#include "filters/simd_dispatch.h"
#include "tests/support/scenery.h"

namespace mirvak {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Scales the equivalence runs use: the saver's, the default, tiny, large, negative and
// the special values, and ones that need each scale form.
const double kScales[] = {0.23,  2.0,    1.0,   0.5,   0.29, 0.7,     3.7,
                          1e-9,  1000.0, 1e300, 0.0,   -0.0, -0.23,   -2.0,
                          -1e6,  -0.29,  0.1,   5e-4,  std::nan(""), kInfinity, -kInfinity};

std::vector<ResponseRange> AllResponseRanges() {
  std::vector<ResponseRange> ranges;
  for (int32_t k = kFirstPairKernel; k <= kLastPairKernel; ++k) ranges.push_back(PairResponseRange(k));
  for (int32_t k = kFirstSingleKernel; k <= kLastSingleKernel; ++k) {
    ranges.push_back(SingleResponseRange(k));
  }
  ranges.push_back(CompassResponseRange());
  return ranges;
}

TEST(ResponseRanges, MatchTheKernelTables) {
  EXPECT_EQ(PairResponseRange(0).highest, 510);
  EXPECT_EQ(PairResponseRange(1).highest, 2040);
  EXPECT_EQ(PairResponseRange(0).step, 1);
  EXPECT_EQ(PairResponseRange(1).step, 2);  // Sobel's |A| + |B| is always even
  EXPECT_EQ(PairResponseRange(2).step, 1);
  EXPECT_EQ(PairResponseRange(2).highest, 510);
  EXPECT_EQ(SingleResponseRange(3).lowest, -255);
  EXPECT_EQ(SingleResponseRange(4).highest, 1020);
  EXPECT_EQ(SingleResponseRange(5).lowest, -2040);
  EXPECT_EQ(SingleResponseRange(6).highest, 2040);
  EXPECT_EQ(CompassResponseRange().highest, 1275);
}

TEST(ScaleResponse, TruncatesTowardZeroThenClamps) {
  EXPECT_EQ(ScaleResponse(400, 0.23), 92);
  EXPECT_EQ(ScaleResponse(80, 0.23), 18);
  EXPECT_EQ(ScaleResponse(127, 2.0), 254);
  EXPECT_EQ(ScaleResponse(128, 2.0), 255);
  EXPECT_EQ(ScaleResponse(100, 0.29), 28);  // 100 * 0.29 is 28.999999999999996
  EXPECT_EQ(ScaleResponse(-10, 2.0), 0);
  EXPECT_EQ(ScaleResponse(-10, -2.0), 20);
  EXPECT_EQ(ScaleResponse(3, -0.3), 0);
  EXPECT_EQ(ScaleResponse(2040, 1e300), 255);
  EXPECT_EQ(ScaleResponse(-2040, 1e300), 0);
  EXPECT_EQ(ScaleResponse(5, std::nan("")), 0);
  EXPECT_EQ(ScaleResponse(0, kInfinity), 0);
  EXPECT_EQ(ScaleResponse(1, kInfinity), 255);
}

TEST(ResponseScaler, MatchesTheReferenceOverEveryRangeAndManyScales) {
  std::vector<double> scales(std::begin(kScales), std::end(kScales));
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> exponent(-5.0, 4.0);
  for (int32_t i = 0; i < 400; ++i) {
    const double magnitude = std::pow(10.0, exponent(random));
    scales.push_back(i % 4 == 3 ? -magnitude : magnitude);
  }
  for (int32_t i = 1; i <= 300; ++i) scales.push_back(i / 100.0);

  for (const ResponseRange range : AllResponseRanges()) {
    for (const double scale : scales) {
      const ResponseScaler scaler = MakeResponseScaler(scale, range);
      for (int32_t r = range.lowest; r <= range.highest; r += range.step) {
        ASSERT_EQ(ApplyResponseScaler(scaler, r / range.step), ScaleResponse(r, scale))
            << "scale " << scale << " response " << r << " form " << scaler.form;
      }
    }
  }
}

TEST(ResponseScaler, UsesTheIntegerFormWhereItIsExact) {
  const ResponseRange sobel = PairResponseRange(1);
  // 0.23 on half the response: 0.46 x 2^16 = 30146.56.
  EXPECT_EQ(MakeResponseScaler(0.23, sobel).form, kScaleMultiplyHigh);
  EXPECT_EQ(MakeResponseScaler(0.23, sobel).multiplier, 30147);
  EXPECT_EQ(MakeResponseScaler(0.23, PairResponseRange(0)).form, kScaleMultiplyHigh);
  // Nothing reaches 1: the zero multiplier.
  EXPECT_EQ(MakeResponseScaler(-0.23, sobel).form, kScaleMultiplyHigh);
  EXPECT_EQ(MakeResponseScaler(-0.23, sobel).multiplier, 0);
  EXPECT_EQ(MakeResponseScaler(std::nan(""), sobel).form, kScaleMultiplyHigh);
  EXPECT_EQ(MakeResponseScaler(std::nan(""), sobel).multiplier, 0);
  // Scales from about 1 up need more than 16 bits of multiplier.
  EXPECT_EQ(MakeResponseScaler(2.0, sobel).form, kScaleDouble);
  EXPECT_EQ(MakeResponseScaler(1e300, sobel).form, kScaleDouble);
  // 0.29 produces products just below an integer that no 16-bit multiplier reproduces.
  EXPECT_EQ(MakeResponseScaler(0.29, sobel).form, kScaleDouble);
  // Negative responses scaled by a negative scale give bytes the rectified form cannot.
  EXPECT_EQ(MakeResponseScaler(-0.29, SingleResponseRange(5)).form, kScaleDouble);
}

TEST(SimdDispatch, NamesLevelsAndHonoursTheCap) {
  EXPECT_EQ(SimdLevelFromName("scalar"), kSimdScalar);
  EXPECT_EQ(SimdLevelFromName("sse2"), kSimdSse2);
  EXPECT_EQ(SimdLevelFromName("avx2"), kSimdAvx2);
  EXPECT_EQ(SimdLevelFromName("avx512"), kSimdAvx512);
  EXPECT_EQ(SimdLevelFromName("avx512bw"), -1);
  EXPECT_EQ(SimdLevelFromName("AVX2"), -1);
  EXPECT_EQ(SimdLevelFromName(""), -1);
  EXPECT_EQ(SimdLevelFromName(nullptr), -1);

  EXPECT_EQ(EdgeKernelsForLevel(kSimdScalar), &kScalarEdgeKernels);
  // Forcing the scalar level runs the definition itself.
  EXPECT_EQ(kScalarEdgeKernels.pair, &ReferencePairConvolution);
  EXPECT_EQ(EdgeKernelsForLevel(CpuSimdLevel() + 1), nullptr);
  EXPECT_EQ(EdgeKernelsForLevel(-1), nullptr);
  // Both builds have SSE2 as their baseline.
  EXPECT_GE(CpuSimdLevel(), kSimdSse2);

  const int32_t cap = SimdLevelFromName(std::getenv("MIRVAK_SIMD"));
  const int32_t expected = cap >= 0 && cap < CpuSimdLevel() ? cap : CpuSimdLevel();
  EXPECT_EQ(ActiveEdgeKernels().level, expected);
  EXPECT_EQ(&ActiveEdgeKernels(), EdgeKernelsForLevel(expected));
}

// The level from the CPU's feature bits and XCR0, the state the operating system saves:
// every feature AVX-512 needs, and every part of its state, is required on its own.
TEST(SimdDispatch, TheLevelNeedsEveryFeatureAndTheSavedState) {
  CpuFeatures all;
  all.sse2 = all.avx = all.avx2 = all.avx512f = all.avx512bw = all.avx512vl = true;
  all.xcr0 = 0xE7;  // x87, SSE, AVX, opmask, ZMM_Hi256, Hi16_ZMM
  struct Case {
    const char* what;
    CpuFeatures features;
    int32_t level;
  };
  std::vector<Case> cases;
  const auto with = [&](const char* what, auto change, int32_t level) {
    CpuFeatures features = all;
    change(features);
    cases.push_back({what, features, level});
  };
  with("everything", [](CpuFeatures&) {}, kSimdAvx512);
  with("XCR0 with only the AVX-512 bits needed", [](CpuFeatures& f) { f.xcr0 = 0xE6; }, kSimdAvx512);
  with("no AVX512F", [](CpuFeatures& f) { f.avx512f = false; }, kSimdAvx2);
  with("no AVX512BW", [](CpuFeatures& f) { f.avx512bw = false; }, kSimdAvx2);
  with("no AVX512VL", [](CpuFeatures& f) { f.avx512vl = false; }, kSimdAvx2);
  with("opmask state not saved", [](CpuFeatures& f) { f.xcr0 = 0xC7; }, kSimdAvx2);
  with("ZMM_Hi256 not saved", [](CpuFeatures& f) { f.xcr0 = 0xA7; }, kSimdAvx2);
  with("Hi16_ZMM not saved", [](CpuFeatures& f) { f.xcr0 = 0x67; }, kSimdAvx2);
  with("only the AVX state saved", [](CpuFeatures& f) { f.xcr0 = 0x07; }, kSimdAvx2);
  with("AVX-512 without AVX2", [](CpuFeatures& f) { f.avx2 = false; }, kSimdSse2);
  with("AVX2 without AVX", [](CpuFeatures& f) { f.avx = false; }, kSimdSse2);
  with("SSE state not saved", [](CpuFeatures& f) { f.xcr0 = 0xE5; }, kSimdSse2);
  with("upper AVX halves not saved", [](CpuFeatures& f) { f.xcr0 = 0xE3; }, kSimdSse2);
  with("XGETBV not enabled", [](CpuFeatures& f) { f.xcr0 = 0; }, kSimdSse2);
  with("nothing but SSE2", [](CpuFeatures& f) { f = CpuFeatures{}; f.sse2 = true; }, kSimdSse2);
  with("nothing", [](CpuFeatures& f) { f = CpuFeatures{}; }, kSimdScalar);
  for (const Case& c : cases) {
    EXPECT_EQ(SimdLevelOfFeatures(c.features), c.level) << c.what;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The features read here against the compiler's own check, which reads CPUID and XCR0
// on its own.
TEST(SimdDispatch, TheCpuLevelAgreesWithTheCompilersCheck) {
  __builtin_cpu_init();
  int32_t expected = kSimdScalar;
  if (__builtin_cpu_supports("sse2")) expected = kSimdSse2;
  if (__builtin_cpu_supports("avx2")) expected = kSimdAvx2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    expected = kSimdAvx512;
  }
  EXPECT_EQ(SimdLevelOfFeatures(ReadCpuFeatures()), expected);
  EXPECT_EQ(CpuSimdLevel(), expected);
  EXPECT_EQ(EdgeKernelsForLevel(expected)->level, expected);
}
#endif

std::vector<const EdgeKernelSet*> AvailableKernelSets() {
  std::vector<const EdgeKernelSet*> sets;
  for (int32_t level = kSimdScalar; level <= kSimdAvx512; ++level) {
    if (const EdgeKernelSet* set = EdgeKernelsForLevel(level)) sets.push_back(set);
  }
  return sets;
}

// Rows of bytes with their own stride, for the kernels' raw interface.
struct Plane {
  int32_t stride = 0;
  std::vector<uint8_t> bytes;
};

// A source of the given shape: random bytes, random black and white (the extreme
// responses), or small values (the low responses).
Plane RandomSource(int32_t width, int32_t height, int32_t channels, int32_t padding,
                   int32_t pattern, std::mt19937& random) {
  Plane plane;
  plane.stride = width * channels + padding;
  plane.bytes.resize(static_cast<size_t>(plane.stride) * static_cast<size_t>(height));
  for (uint8_t& b : plane.bytes) {
    const uint32_t bits = static_cast<uint32_t>(random());
    b = static_cast<uint8_t>(pattern == 0 ? bits : (pattern == 1 ? ((bits & 1) ? 255 : 0) : bits % 8));
  }
  return plane;
}

// The destination as the filter gets it, except that unwritten bytes hold a pattern
// so that writing them shows.
Plane PatternedDestination(int32_t width, int32_t height, int32_t channels, int32_t padding) {
  Plane plane;
  plane.stride = width * channels + padding;
  plane.bytes.assign(static_cast<size_t>(plane.stride) * static_cast<size_t>(height), 0xA5);
  return plane;
}

struct Shape {
  int32_t width, height;
};

std::vector<Shape> EquivalenceShapes() {
  std::vector<Shape> shapes = {{1, 1},   {1, 7},   {7, 1},   {2, 2},   {2, 9},   {9, 2},
                               {3, 3},   {4, 3},   {3, 17},  {5, 5},   {6, 4},   {16, 3},
                               {17, 4},  {18, 5},  {19, 3},  {31, 7},  {33, 9},  {34, 3},
                               {64, 5},  {65, 6},  {127, 3}, {200, 13},
                               {7, 200}, {129, 67}, {300, 33}};
  std::mt19937 random(7);
  for (int32_t i = 0; i < 6; ++i) {
    shapes.push_back({static_cast<int32_t>(random() % 300 + 1), static_cast<int32_t>(random() % 12 + 1)});
  }
  return shapes;
}

TEST(FastKernels, AreBitIdenticalToTheReferenceOnEveryImplementation) {
  const std::vector<const EdgeKernelSet*> sets = AvailableKernelSets();
  std::mt19937 random(12345);
  int32_t case_index = 0;
  for (const Shape shape : EquivalenceShapes()) {
    for (const int32_t channels : {1, 3}) {
      // Strides with and without padding, on either side, and all three kinds of picture.
      const int32_t source_padding = (case_index * 5) % 7;
      const int32_t destination_padding = (case_index * 3) % 5;
      const Plane source =
          RandomSource(shape.width, shape.height, channels, source_padding, case_index % 3, random);
      ++case_index;
      for (int32_t kernel = kFirstPairKernel; kernel <= kLastPairKernel; ++kernel) {
        for (const double scale : kScales) {
          Plane expected = PatternedDestination(shape.width, shape.height, channels, destination_padding);
          ReferencePairConvolution(source.bytes.data(), source.stride, expected.bytes.data(),
                                   expected.stride, shape.width, shape.height, channels, kernel,
                                   scale);
          for (const EdgeKernelSet* set : sets) {
            Plane actual = PatternedDestination(shape.width, shape.height, channels, destination_padding);
            set->pair(source.bytes.data(), source.stride, actual.bytes.data(), actual.stride,
                      shape.width, shape.height, channels, kernel, scale);
            ASSERT_EQ(actual.bytes, expected.bytes)
                << set->name << " " << shape.width << "x" << shape.height << "x" << channels
                << " kernel " << kernel << " scale " << scale;
          }
        }
      }
    }
  }
}

TEST(FastKernels, RowTailsOfEveryLengthAndOddStridesAreBitIdentical) {
  // The widest walk is 64 bytes (AVX-512, two words of 32 lanes), then 32, 16 and 8.
  // Interior rows of 0 to 6 whole walks and a tail of every length from 0 to 63 bytes,
  // for both channel counts (3 bytes a pixel reach every tail, 3 and 64 having no common
  // factor); odd strides on both sides; and heights that make every band height (1 to 8
  // rows) and a full band with 3 over.
  std::mt19937 random(31);
  std::vector<bool> tails_seen(64, false);
  for (const int32_t channels : {1, 3}) {
    for (int32_t width = 3; width <= 3 + 7 * 64 / channels; ++width) {
      const int32_t interior = (width - 2) * channels;
      if (interior >= 64) tails_seen[static_cast<size_t>(interior % 64)] = true;
      for (const int32_t height : {3, 4, 5, 6, 7, 8, 9, 10, 13}) {
        const int32_t source_padding = 1 + 2 * (width % 3);     // 1, 3 or 5
        const int32_t destination_padding = 1 + 2 * (width % 2);  // 1 or 3
        const Plane source =
            RandomSource(width, height, channels, source_padding, width % 3, random);
        for (int32_t kernel = kFirstPairKernel; kernel <= kLastPairKernel; ++kernel) {
          Plane expected = PatternedDestination(width, height, channels, destination_padding);
          ReferencePairConvolution(source.bytes.data(), source.stride, expected.bytes.data(),
                                   expected.stride, width, height, channels, kernel, 0.23);
          for (const EdgeKernelSet* set : AvailableKernelSets()) {
            Plane actual = PatternedDestination(width, height, channels, destination_padding);
            set->pair(source.bytes.data(), source.stride, actual.bytes.data(), actual.stride,
                      width, height, channels, kernel, 0.23);
            ASSERT_EQ(actual.bytes, expected.bytes)
                << set->name << " " << width << "x" << height << "x" << channels << " kernel "
                << kernel;
          }
        }
      }
    }
  }
  EXPECT_EQ(std::count(tails_seen.begin(), tails_seen.end(), true), 64);
}

TEST(FastKernels, LargeSobelOutputsWrittenPastTheCachesAreBitIdentical) {
  // Outputs of kStreamedOutputBytes (8 MiB) and more with a stride that is a multiple of
  // the stores' width bypass the caches. Their rows start aligned or not, which changes
  // the first lanes.
  std::mt19937 random(77);
  for (const int32_t channels : {3, 1}) {
    const int32_t width = channels == 3 ? 2731 : 8185;
    const int32_t padding = (64 - (width * channels) % 64) % 64;
    const int32_t stride = width * channels + padding;
    // 8 MiB of output, the size from which it is streamed, and a little more.
    const auto height = static_cast<int32_t>((int64_t{8} << 20) / stride + 2);
    const Plane source = RandomSource(width, height, channels, 5, channels == 3 ? 0 : 2, random);
    Plane expected = PatternedDestination(width, height, channels, padding);
    ReferencePairConvolution(source.bytes.data(), source.stride, expected.bytes.data(), stride,
                             width, height, channels, 1, 0.23);
    for (const int32_t shift : {0, 7, 16, 23, 32, 48, 57}) {
      // The first interior byte, at the channel count, lands on 64-byte alignment plus
      // shift: the 16-byte stores of one word and the 32-byte stores of two (SSE2, AVX2),
      // the 32-byte stores of one word and the 64-byte stores of two (AVX-512) start
      // aligned or not.
      std::vector<uint8_t> buffer(expected.bytes.size() + 128, 0xA5);
      const auto address = reinterpret_cast<uintptr_t>(buffer.data()) + static_cast<uintptr_t>(channels);
      uint8_t* const rows = buffer.data() + (64 - address % 64) % 64 + shift;
      for (const EdgeKernelSet* set : AvailableKernelSets()) {
        std::fill(buffer.begin(), buffer.end(), uint8_t{0xA5});
        set->pair(source.bytes.data(), source.stride, rows, stride, width, height, channels, 1,
                  0.23);
        EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), rows))
            << set->name << " channels " << channels << " shift " << shift;
      }
    }
  }
}

// The gray conversion has no fast path; its rows are checked against the weights here,
// on narrow and padded rows, so that no byte past a row's pixels is written.
TEST(Gray, NarrowAndPaddedRowsGetTheWeightedSumAndNothingElse) {
  std::mt19937 random(5);
  for (int32_t width = 1; width <= 40; ++width) {
    const int32_t height = width % 4 + 1;
    const Plane source = RandomSource(width, height, 3, width % 5, 0, random);
    Plane expected = PatternedDestination(width, height, 1, width % 3);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source.bytes.data() + y * source.stride + 3 * x;
        expected.bytes[static_cast<size_t>(y * expected.stride + x)] =
            static_cast<uint8_t>((p[0] * 114 + p[1] * 587 + p[2] * 299) / 1000);
      }
    }
    Plane actual = PatternedDestination(width, height, 1, width % 3);
    ReferenceGray(source.bytes.data(), source.stride, actual.bytes.data(), actual.stride, width,
                  height);
    ASSERT_EQ(actual.bytes, expected.bytes) << "width " << width;
  }
}

TEST(Dissolve, RepeatedSobelStepsStayIdenticalToTheReference) {
  // At 0.23 the Sobel gain of fine texture is above 1, so the picture never fades to
  // black: after its smooth parts go, its edges keep breeding edges. Every step of the
  // sequence must be the reference's step, up to the last one.
  for (const int32_t kind : {kPixelColour, kPixelGray}) {
    DibImage fast, reference;
    ASSERT_EQ(testing::MakeScenery(fast, 161, 97, kind), 0);
    ASSERT_EQ(testing::MakeScenery(reference, 161, 97, kind), 0);
    for (int32_t step = 0; step < 150; ++step) {
      EdgeFilter filter;
      filter.SetKernel(kFamilyPair, 1);
      filter.SetScale(0.23);
      ASSERT_EQ(filter.SetSource(fast), 0);
      ASSERT_EQ(filter.Run(), 0);
      ASSERT_EQ(testing::InvariantBreach(fast), "");
      ASSERT_EQ(testing::ReferenceSobelStep(reference), 0);
      ASSERT_EQ(testing::RowBytes(fast), testing::RowBytes(reference)) << "step " << step;
      // The whole block, header and padding included: the fast step's block is not
      // zero-filled first, and it reuses the memory of the picture it replaced.
      ASSERT_EQ(fast.BlockSize(), reference.BlockSize());
      ASSERT_EQ(std::memcmp(fast.Block(), reference.Block(), static_cast<size_t>(fast.BlockSize())), 0)
          << "step " << step;
    }
    EXPECT_EQ(fast.Kind(), kind);
    EXPECT_FALSE(testing::AllZero(fast));
  }
}

}  // namespace
}  // namespace mirvak
