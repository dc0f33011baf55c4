// The fast kernels against the reference: the scale plans response by response, every
// implementation the CPU has over random pictures of many shapes, and repeated Sobel
// steps dissolving a picture.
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

TEST(ResponseScaler, UsesIntegerFormsWhereTheyAreExact) {
  const ResponseRange sobel = PairResponseRange(1);
  EXPECT_EQ(MakeResponseScaler(0.23, sobel).form, kScaleMultiplyHigh);
  EXPECT_EQ(MakeResponseScaler(0.23, sobel).post_shift, 0);  // no shift after the multiply
  EXPECT_EQ(MakeResponseScaler(2.0, sobel).form, kScaleMultiplyLow);
  EXPECT_EQ(MakeResponseScaler(1e300, sobel).form, kScaleMultiplyLow);
  EXPECT_EQ(MakeResponseScaler(-0.23, sobel).form, kScaleMultiplyHigh);  // all zero
  EXPECT_EQ(MakeResponseScaler(std::nan(""), sobel).form, kScaleMultiplyHigh);
  // 0.29 produces products just below an integer that no 16-bit multiplier reproduces.
  EXPECT_EQ(MakeResponseScaler(0.29, sobel).form, kScaleDouble);
  const ResponseScaler negative = MakeResponseScaler(-0.29, SingleResponseRange(5));
  EXPECT_EQ(negative.negate, 1);
  EXPECT_EQ(negative.form, kScaleDouble);
  EXPECT_EQ(MakeResponseScaler(-2.0, SingleResponseRange(5)).form, kScaleMultiplyLow);
}

TEST(SimdDispatch, NamesLevelsAndHonoursTheCap) {
  EXPECT_EQ(SimdLevelFromName("scalar"), kSimdScalar);
  EXPECT_EQ(SimdLevelFromName("sse2"), kSimdSse2);
  EXPECT_EQ(SimdLevelFromName("avx2"), kSimdAvx2);
  EXPECT_EQ(SimdLevelFromName("avx512"), -1);
  EXPECT_EQ(SimdLevelFromName(""), -1);
  EXPECT_EQ(SimdLevelFromName(nullptr), -1);

  EXPECT_EQ(EdgeKernelsForLevel(kSimdScalar), &kScalarEdgeKernels);
  EXPECT_EQ(EdgeKernelsForLevel(CpuSimdLevel() + 1), nullptr);
  EXPECT_EQ(EdgeKernelsForLevel(-1), nullptr);
  // Both builds have SSE2 as their baseline.
  EXPECT_GE(CpuSimdLevel(), kSimdSse2);

  const int32_t cap = SimdLevelFromName(std::getenv("MIRVAK_SIMD"));
  const int32_t expected = cap >= 0 && cap < CpuSimdLevel() ? cap : CpuSimdLevel();
  EXPECT_EQ(ActiveEdgeKernels().level, expected);
  EXPECT_EQ(&ActiveEdgeKernels(), EdgeKernelsForLevel(expected));
}

std::vector<const EdgeKernelSet*> AvailableKernelSets() {
  std::vector<const EdgeKernelSet*> sets;
  for (int32_t level = kSimdScalar; level <= kSimdAvx2; ++level) {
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

ResponseRange RangeOfKernel(int32_t kernel) {
  if (kernel <= kLastPairKernel) return PairResponseRange(kernel);
  if (kernel <= kLastSingleKernel) return SingleResponseRange(kernel);
  return CompassResponseRange();
}

void RunReference(int32_t kernel, const Plane& source, Plane& destination, Shape shape,
                  int32_t channels, double scale) {
  const uint8_t* src = source.bytes.data();
  uint8_t* dst = destination.bytes.data();
  if (kernel <= kLastPairKernel) {
    ReferencePairConvolution(src, source.stride, dst, destination.stride, shape.width,
                             shape.height, channels, kernel, scale);
  } else if (kernel <= kLastSingleKernel) {
    ReferenceSingleConvolution(src, source.stride, dst, destination.stride, shape.width,
                               shape.height, channels, kernel, scale);
  } else {
    ReferenceCompass(src, source.stride, dst, destination.stride, shape.width, shape.height,
                     channels, scale);
  }
}

void RunFast(const EdgeKernelSet& set, int32_t kernel, const Plane& source, Plane& destination,
             Shape shape, int32_t channels, const ResponseScaler& scaler) {
  const uint8_t* src = source.bytes.data();
  uint8_t* dst = destination.bytes.data();
  if (kernel <= kLastPairKernel) {
    set.pair(src, source.stride, dst, destination.stride, shape.width, shape.height, channels,
             kernel, scaler);
  } else if (kernel <= kLastSingleKernel) {
    set.single(src, source.stride, dst, destination.stride, shape.width, shape.height, channels,
               kernel, scaler);
  } else {
    set.compass(src, source.stride, dst, destination.stride, shape.width, shape.height, channels,
                scaler);
  }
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
      for (int32_t kernel = kFirstPairKernel; kernel <= kCompassKernel; ++kernel) {
        for (const double scale : kScales) {
          Plane expected = PatternedDestination(shape.width, shape.height, channels, destination_padding);
          RunReference(kernel, source, expected, shape, channels, scale);
          // The planned form, and the double form, which is exact for any scale.
          const ResponseScaler planned = MakeResponseScaler(scale, RangeOfKernel(kernel));
          ResponseScaler in_doubles = planned;
          in_doubles.form = kScaleDouble;
          for (const ResponseScaler& scaler : {planned, in_doubles}) {
            for (const EdgeKernelSet* set : sets) {
              Plane actual = PatternedDestination(shape.width, shape.height, channels, destination_padding);
              RunFast(*set, kernel, source, actual, shape, channels, scaler);
              ASSERT_EQ(actual.bytes, expected.bytes)
                  << set->name << " " << shape.width << "x" << shape.height << "x" << channels
                  << " kernel " << kernel << " scale " << scale << " form " << scaler.form;
            }
          }
        }
      }
    }
  }
}

TEST(FastKernels, LargeSobelOutputsWrittenPastTheCachesAreBitIdentical) {
  // Outputs of kStreamedOutputBytes and more with a stride that is a multiple of 16
  // bypass the caches. Their rows start aligned or not, which changes the first lanes.
  std::mt19937 random(77);
  for (const int32_t channels : {3, 1}) {
    const int32_t width = channels == 3 ? 2731 : 8185;
    const int32_t padding = (16 - (width * channels) % 16) % 16;
    const int32_t stride = width * channels + padding;
    const auto height = static_cast<int32_t>(kStreamedOutputBytes / stride + 2);
    const Plane source = RandomSource(width, height, channels, 5, channels == 3 ? 0 : 2, random);
    Plane expected = PatternedDestination(width, height, channels, padding);
    ReferencePairConvolution(source.bytes.data(), source.stride, expected.bytes.data(), stride,
                             width, height, channels, 1, 0.23);
    const ResponseScaler scaler = MakeResponseScaler(0.23, PairResponseRange(1));
    for (const int32_t shift : {0, 7}) {
      // The first interior byte, at the channel count, lands on 16-byte alignment plus
      // shift.
      std::vector<uint8_t> buffer(expected.bytes.size() + 32, 0xA5);
      const auto address = reinterpret_cast<uintptr_t>(buffer.data()) + static_cast<uintptr_t>(channels);
      uint8_t* const rows = buffer.data() + (16 - address % 16) % 16 + shift;
      for (const EdgeKernelSet* set : AvailableKernelSets()) {
        std::fill(buffer.begin(), buffer.end(), uint8_t{0xA5});
        set->pair(source.bytes.data(), source.stride, rows, stride, width, height, channels, 1,
                  scaler);
        EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), rows))
            << set->name << " channels " << channels << " shift " << shift;
      }
    }
  }
}

TEST(FastKernels, GrayIsBitIdenticalForEveryColour) {
  // All 2^24 colours in one odd-sized picture, the rest of its last row random.
  const int32_t width = 4093;
  const int32_t height = (1 << 24) / width + 1;
  Plane source;
  source.stride = width * 3 + 1;
  source.bytes.assign(static_cast<size_t>(source.stride) * height, 0);
  std::mt19937 random(99);
  for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
    const uint32_t colour = static_cast<uint32_t>(i < (1 << 24) ? i : static_cast<int64_t>(random()));
    uint8_t* p = source.bytes.data() + (i / width) * source.stride + (i % width) * 3;
    p[0] = static_cast<uint8_t>(colour);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour >> 16);
  }
  Plane expected = PatternedDestination(width, height, 1, 3);
  ReferenceGray(source.bytes.data(), source.stride, expected.bytes.data(), expected.stride,
                width, height);
  for (const EdgeKernelSet* set : AvailableKernelSets()) {
    Plane actual = PatternedDestination(width, height, 1, 3);
    set->gray(source.bytes.data(), source.stride, actual.bytes.data(), actual.stride, width,
              height);
    EXPECT_TRUE(actual.bytes == expected.bytes) << set->name;
  }
}

TEST(FastKernels, GrayIsBitIdenticalOnNarrowAndPaddedRows) {
  std::mt19937 random(5);
  for (int32_t width = 1; width <= 40; ++width) {
    const int32_t height = width % 4 + 1;
    const Plane source = RandomSource(width, height, 3, width % 5, 0, random);
    Plane expected = PatternedDestination(width, height, 1, width % 3);
    ReferenceGray(source.bytes.data(), source.stride, expected.bytes.data(), expected.stride,
                  width, height);
    for (const EdgeKernelSet* set : AvailableKernelSets()) {
      Plane actual = PatternedDestination(width, height, 1, width % 3);
      set->gray(source.bytes.data(), source.stride, actual.bytes.data(), actual.stride, width,
                height);
      ASSERT_EQ(actual.bytes, expected.bytes) << set->name << " width " << width;
    }
  }
}

// A picture with the things photographs have: smooth gradients, hard-edged shapes,
// fine texture and noise.
void MakeScenery(DibImage& image, int32_t width, int32_t height, int32_t kind) {
  std::mt19937 random(42);
  testing::MakeImage(image, width, height, kind, [&](int32_t x, int32_t y, int32_t ch) {
    int32_t v = 40 + (y * 150) / height + ch * 20;                    // sky
    const int32_t dx = x - width / 3, dy = y - height / 2;
    if (dx * dx + dy * dy < (height / 4) * (height / 4)) v = 220 - ch * 60;  // sun
    if (x > width / 2 && x < width - 10 && y < height / 3) v = 90 + ((x / 3 + y / 3) % 2) * 60;
    v += static_cast<int32_t>(random() % 9) - 4;                      // grain
    return v < 0 ? 0 : (v > 255 ? 255 : v);
  });
}

// One in-place step the way the design spells it, on the reference kernels.
void ReferenceSobelStep(DibImage& image) {
  DibImage input;
  ASSERT_EQ(input.CopyFrom(image), 1);
  const int32_t channels = image.Kind() == kPixelGray ? 1 : 3;
  ASSERT_GT(image.Create(input.Width(), input.Height(), image.Kind()), 0);
  ReferencePairConvolution(input.Bits(), input.Stride(), image.Bits(), image.Stride(),
                           input.Width(), input.Height(), channels, 1, 0.23);
}

TEST(Dissolve, RepeatedSobelStepsStayIdenticalToTheReference) {
  // At 0.23 the Sobel gain of fine texture is above 1, so the picture never fades to
  // black: after its smooth parts go, its edges keep breeding edges. Every step of the
  // sequence must be the reference's step, up to the last one.
  for (const int32_t kind : {kPixelColour, kPixelGray}) {
    DibImage fast, reference;
    MakeScenery(fast, 161, 97, kind);
    MakeScenery(reference, 161, 97, kind);
    for (int32_t step = 0; step < 150; ++step) {
      EdgeFilter filter;
      filter.SetKernel(kFamilyPair, 1);
      filter.SetScale(0.23);
      ASSERT_EQ(filter.SetSource(fast), 0);
      ASSERT_EQ(filter.Run(), 0);
      ASSERT_EQ(testing::InvariantBreach(fast), "");
      ReferenceSobelStep(reference);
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
