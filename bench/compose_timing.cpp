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

namespace mirvak::bench {
namespace {

using Clock = std::chrono::steady_clock;

int32_t rounds = 9;
double milliseconds_per_batch = 30.0;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each round's mean milliseconds per call of one operation.
struct Timed {
  template <class Operation>
  void Round(Operation operation) {
    if (batch == 0) {
      const Clock::time_point start = Clock::now();
      operation();  // also the warm-up call
      const double once = MillisecondsSince(start);
      batch = once <= 0.0 ? 1000 : std::max(1, static_cast<int32_t>(milliseconds_per_batch / once));
    }
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < batch; ++i) operation();
    per_call.push_back(MillisecondsSince(start) / batch);
  }

  double Median() {
    std::sort(per_call.begin(), per_call.end());
    return per_call[per_call.size() / 2];
  }

  int32_t batch = 0;
  std::vector<double> per_call;
};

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
  if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
  if (argc > 2) milliseconds_per_batch = std::atof(argv[2]);
  std::printf("A %dx%d frame composed, %d-bit build, the saver's kernels %s (streamed from %lld bytes); "
              "medians of %d interleaved rounds\n",
              kFrameWidth, kFrameHeight, static_cast<int>(sizeof(void*) * 8), mirvak::ActiveComposeKernels().name,
              static_cast<long long>(mirvak::kComposeStreamingBytes), rounds);
  const double sobel_ms = SobelStepMilliseconds();
  for (const ComposeCase& c : kComposeCases) TimeCase(c, sobel_ms);
  return 0;
}
