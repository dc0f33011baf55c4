// The filter benchmark's cases timed without Google Benchmark (there is no cross build
// of it for Windows): each case runs for about a third of a second and reports its
// median run, then the ratios. Usage: filter_timing [SECONDS_PER_CASE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/filter_bench_cases.h"
#include "filters/simd_dispatch.h"

namespace mirvak::bench {
namespace {

double seconds_per_case = 0.3;

// The median milliseconds of one call of step, over at least three calls and about
// seconds_per_case seconds, after one call to warm up.
template <class Step>
double MedianMilliseconds(Step step) {
  using Clock = std::chrono::steady_clock;
  step();
  std::vector<double> runs;
  const Clock::time_point start = Clock::now();
  while (runs.size() < 3 ||
         std::chrono::duration<double>(Clock::now() - start).count() < seconds_per_case) {
    const Clock::time_point before = Clock::now();
    step();
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

const char* KindName(int32_t kind) { return kind == kPixelColour ? "24bit" : "8bit"; }

void TimeSobel(int32_t kind, PictureSize size) {
  DibImage image;
  MakeScenery(image, size.width, size.height, kind);
  const double fast = MedianMilliseconds([&] { FastSobelStep(image); });
  MakeScenery(image, size.width, size.height, kind);
  const double reference = MedianMilliseconds([&] { ReferenceSobelStep(image); });
  const double copy = MedianMilliseconds([&] { CopyBlock(image); });
  DibImage output;
  output.Create(size.width, size.height, kind);
  MakeScenery(image, size.width, size.height, kind);
  const double fast_kernel = MedianMilliseconds([&] { FastSobelKernel(image, output); });
  const double reference_kernel = MedianMilliseconds([&] { ReferenceSobelKernel(image, output); });
  const std::string label =
      std::to_string(size.width) + "x" + std::to_string(size.height) + " " + KindName(kind);
  std::printf("%-22s %10.3f %13.1fx %15.2fx %13.3f %13.1fx\n", label.c_str(), fast,
              reference / fast, fast / copy, fast_kernel, reference_kernel / fast_kernel);
  std::fflush(stdout);
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
  if (argc > 1) seconds_per_case = std::atof(argv[1]);
  std::printf("In-place Sobel step at 0.23 (fast path: %s)\n", mirvak::ActiveEdgeKernels().name);
  std::printf("%-22s %10s %14s %16s %13s %14s\n", "picture", "fast ms", "reference/fast",
              "fast/memcpy", "kernel ms", "kernel ratio");
  for (const int32_t kind : {mirvak::kPixelColour, mirvak::kPixelGray}) {
    for (const PictureSize size : kSobelSizes) TimeSobel(kind, size);
  }
  return 0;
}
