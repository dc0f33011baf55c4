// The frame composer's variants beside memcpy of the frame's bytes and the saver's Sobel
// step on a 1920 x 1080 picture, timed in one process and interleaved as filter_timing
// does: every round times a batch of each, and each figure is the median of the rounds.
// Built natively and for 32-bit Windows (run under Wine).
// Usage: compose_timing [ROUNDS [MILLISECONDS_PER_BATCH]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/compose_bench_cases.h"
#include "bench/filter_bench_cases.h"
#include "bench/interleaved_rounds.h"

namespace mirvak::bench {
namespace {

void TimeCase(const ComposeCase& c, double sobel_ms) {
  DibImage image;
  if (MakeCasePicture(image, c) != 0) {
    std::printf("%s: no memory for the picture\n", c.name);
    return;
  }
  BenchFrame frame(c.frame_width, c.frame_height);
  std::vector<uint32_t> warm(frame.pixels.size(), 1);
  const std::vector<ComposeVariant> variants = ComposeVariants();
  std::vector<Timed> timed(variants.size());
  Timed copy;
  for (int32_t round = 0; round < rounds; ++round) {
    for (size_t v = 0; v < variants.size(); ++v) {
      // The reference takes tens of milliseconds: three rounds of one call each.
      if (variants[v].kernels == nullptr) {
        if (round >= 3) continue;
        timed[v].batch = 1;
      }
      timed[v].Round([&] { Compose(variants[v].kernels, variants[v].stream, c, image, frame.frame); });
    }
    copy.Round([&] { CopyFrame(frame.frame, warm); });
  }
  const double memcpy_ms = copy.Median();
  const double scalar_ms = timed[1].Median();
  std::printf("%s (memcpy of the frame %.3f ms, Sobel step %.3f ms)\n", c.name, memcpy_ms, sobel_ms);
  for (size_t v = 0; v < variants.size(); ++v) {
    const double ms = timed[v].Median();
    std::printf("  %-16s %9.3f ms %8.2fx memcpy %8.2fx Sobel %8.2fx scalar\n", variants[v].name.c_str(), ms,
                ms / memcpy_ms, ms / sobel_ms, scalar_ms / ms);
  }
  std::fflush(stdout);
}

double SobelStepMilliseconds() {
  DibImage image;
  if (MakeScenery(image, kFrameWidth, kFrameHeight, kPixelColour) != 0) return 0.0;
  Timed step;
  for (int32_t round = 0; round < rounds; ++round) step.Round([&] { FastSobelStep(image); });
  return step.Median();
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
  ReadRoundOptions(argc, argv);
  std::printf("A %dx%d frame composed, %d-bit build, the saver's kernels %s (streamed from %lld bytes); "
              "medians of %d interleaved rounds\n",
              kFrameWidth, kFrameHeight, static_cast<int>(sizeof(void*) * 8), mirvak::ActiveComposeKernels().name,
              static_cast<long long>(mirvak::kComposeStreamingBytes), rounds);
  const double sobel_ms = SobelStepMilliseconds();
  for (const ComposeCase& c : kComposeCases) TimeCase(c, sobel_ms);
  return 0;
}
