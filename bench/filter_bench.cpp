// The edge filter's in-place Sobel step, timed with Google Benchmark beside the
// reference, OpenCV's equivalent pipeline on one thread (when built with OpenCV) and
// malloc + memcpy of the same block; ends with the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/filter_bench_cases.h"
#include "filters/simd_dispatch.h"

#if defined(MIRVAK_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace mirvak::bench {
namespace {

// Times the in-place Sobel step, its kernels alone, the reference versions of both, two memory
// copies and, when built in, an OpenCV pipeline, over each picture kind and size. RegisterAll
// names every run through CaseName, RatioReporter keeps each run's milliseconds under that name,
// and PrintRatios asks for the same names to print one row per picture. The name is thus the only
// link between a timing and its ratio: a prefix changed in one place must change in the other, or
// the lookup yields 0.
const char* KindName(int32_t kind) { return kind == kPixelColour ? "24bit" : "8bit"; }

// Forms names such as "sobel_fast/24bit/1920x1080", used both to register a run and to find its
// result.
std::string CaseName(const char* what, int32_t kind, PictureSize size) {
  return std::string(what) + "/" + KindName(kind) + "/" + std::to_string(size.width) + "x" +
         std::to_string(size.height);
}

void FastStep(benchmark::State& state, int32_t kind, PictureSize size) {
  DibImage image;
  MakeScenery(image, size.width, size.height, kind);
  // The step overwrites its picture, so each iteration filters the previous one's result; block
  // allocation is part of the time.
  for (auto _ : state) FastSobelStep(image);
}

void ReferenceStep(benchmark::State& state, int32_t kind, PictureSize size) {
  DibImage image;
  MakeScenery(image, size.width, size.height, kind);
  for (auto _ : state) ReferenceSobelStep(image);
}

// Input and output are separate and made before the loop, so every iteration reads the same
// unchanged picture and no allocation is timed. The difference from FastStep shows what the step
// costs beyond its arithmetic.
void FastKernel(benchmark::State& state, int32_t kind, PictureSize size) {
  DibImage input, output;
  MakeScenery(input, size.width, size.height, kind);
  output.Create(size.width, size.height, kind);
  for (auto _ : state) FastSobelKernel(input, output);
}

void ReferenceKernel(benchmark::State& state, int32_t kind, PictureSize size) {
  DibImage input, output;
  MakeScenery(input, size.width, size.height, kind);
  output.Create(size.width, size.height, kind);
  for (auto _ : state) ReferenceSobelKernel(input, output);
}

void MemcpyStep(benchmark::State& state, int32_t kind, PictureSize size) {
  DibImage image;
  MakeScenery(image, size.width, size.height, kind);
  for (auto _ : state) CopyBlock(image);
}

void WarmMemcpyStep(benchmark::State& state, int32_t kind, PictureSize size) {
  DibImage image;
  MakeScenery(image, size.width, size.height, kind);
  // Writing every byte beforehand keeps first-use page faults out of the timed copies, unlike
  // MemcpyStep, which takes a new block per call.
  std::vector<uint8_t> warm(static_cast<size_t>(image.BlockSize()), 1);
  for (auto _ : state) WarmCopy(image, warm.data());
}

#if defined(MIRVAK_HAVE_OPENCV)
// Two Sobel passes to 16 bits, their absolute sum, and the scaled conversion to bytes.
// Every matrix is created once, before the timing, at its final size and type, and each
// call writes into it in place, so only the work is timed, as in our step (whose block
// is kept from one step to the next).
void OpenCvStep(benchmark::State& state, int32_t kind, PictureSize size) {
  // This setting holds for the whole process, not just for this run.
  cv::setNumThreads(1);
  DibImage image;
  MakeScenery(image, size.width, size.height, kind);
  const int32_t mat_kind = kind == kPixelColour ? CV_8UC3 : CV_8UC1;
  const int32_t channels = kind == kPixelColour ? 3 : 1;
  // The matrix wraps the picture's own pixels without copying them, so image must outlive it; the
  // stride tells OpenCV about any padding at the row ends.
  const cv::Mat source(size.height, size.width, mat_kind, image.Bits(),
                       static_cast<size_t>(image.Stride()));
  cv::Mat gx(size.height, size.width, CV_16SC(channels));
  cv::Mat gy(size.height, size.width, CV_16SC(channels));
  cv::Mat sum(size.height, size.width, CV_16SC(channels));
  cv::Mat result(size.height, size.width, mat_kind);
  // The data pointers are noted here so that the check after the loop can tell whether OpenCV
  // replaced a buffer.
  const uchar* const buffers[] = {gx.data, gy.data, sum.data, result.data};
  for (auto _ : state) {
    cv::Sobel(source, gx, CV_16S, 1, 0, 3);
    cv::Sobel(source, gy, CV_16S, 0, 1, 3);
    // The difference from zero is the absolute value, written back in place, so gradients of
    // opposite sign cannot cancel in the sum.
    cv::absdiff(gx, cv::Scalar::all(0), gx);
    cv::absdiff(gy, cv::Scalar::all(0), gy);
    cv::add(gx, gy, sum);
    // The conversion rounds and saturates: gradients of -200 and 100 sum to 300 and give 69, while
    // a sum of 1200 would give 276 and is stored as 255.
    sum.convertTo(result, CV_8U, 0.23);
    benchmark::DoNotOptimize(result.data);
  }
  // A matrix re-allocated inside the loop would have timed an allocation per call.
  if (buffers[0] != gx.data || buffers[1] != gy.data || buffers[2] != sum.data ||
      buffers[3] != result.data) {
    state.SkipWithError("an OpenCV matrix was re-allocated between calls");
  }
}
#endif

// A run's name without the options Google Benchmark appends ("/min_time:0.300",
// "/real_time").
std::string CaseOf(std::string name) {
  for (const char* option : {"/min_time:", "/real_time"}) {
    const size_t at = name.find(option);
    // Cuts from the option to the end, so "sobel_fast/8bit/640x480/min_time:0.300/real_time"
    // becomes "sobel_fast/8bit/640x480", the name CaseName builds.
    if (at != std::string::npos) name.erase(at);
  }
  return name;
}

// Console output as usual, and each run's real time kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as means, and runs that failed, are left out; a failed OpenCV run
      // therefore shows as "n/a".
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The multiplier is the number of units in a second, so any unit ends up as milliseconds:
      // 2500 microseconds give 2500 * 1000 / 1000000 = 2.5.
      milliseconds[CaseOf(run.benchmark_name())] =
          run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> milliseconds;
};

// Returns 0 for a run with no stored time, which callers treat as not measured.
double Find(const RatioReporter& reporter, const std::string& name) {
  const auto it = reporter.milliseconds.find(name);
  return it == reporter.milliseconds.end() ? 0.0 : it->second;
}

void PrintRatios(const RatioReporter& reporter) {
  std::printf("\nIn-place Sobel step at 0.23 (fast path: %s)\n", ActiveEdgeKernels().name);
  std::printf("%-22s %10s %14s %14s %12s %16s %13s %14s\n", "picture", "fast ms",
              "reference/fast", "opencv/fast", "fast/memcpy", "fast/malloc+cpy", "kernel ms",
              "kernel ratio");
  for (const int32_t kind : {kPixelColour, kPixelGray}) {
    for (const PictureSize size : kSobelSizes) {
      const double fast = Find(reporter, CaseName("sobel_fast", kind, size));
      const double reference = Find(reporter, CaseName("sobel_reference", kind, size));
      const double opencv = Find(reporter, CaseName("sobel_opencv", kind, size));
      const double copy = Find(reporter, CaseName("malloc_memcpy", kind, size));
      const double warm = Find(reporter, CaseName("warm_memcpy", kind, size));
      const double fast_kernel = Find(reporter, CaseName("kernel_fast", kind, size));
      const double reference_kernel = Find(reporter, CaseName("kernel_reference", kind, size));
      // Without the fast step's time there is nothing to compare, and the ratios below would
      // divide by zero.
      if (fast <= 0.0) continue;
      const std::string label =
          std::to_string(size.width) + "x" + std::to_string(size.height) + " " + KindName(kind);
      char opencv_text[32] = "n/a";
      if (opencv > 0.0) std::snprintf(opencv_text, sizeof opencv_text, "%.1fx", opencv / fast);
      // The ratios point two ways: reference and OpenCV are divided by the fast time, so larger
      // means a faster step, while the copy columns divide the fast time by the copy. With fast 2
      // ms, reference 30 and warm copy 1, the row shows 15.0x and 2.00x.
      std::printf("%-22s %10.3f %13.1fx %14s %11.2fx %15.2fx %13.3f %13.1fx\n", label.c_str(),
                  fast, reference / fast, opencv_text, fast / warm, fast / copy, fast_kernel,
                  reference_kernel / fast_kernel);
    }
  }
}

template <class... Args>
void Register(const std::string& name, Args&&... args) {
  // The extra arguments are bound to the function and passed after the state on each run. The
  // minimum time and real-time options also lengthen the reported name, which is why CaseOf trims
  // it.
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.3);
}

void RegisterAll() {
  for (const int32_t kind : {kPixelColour, kPixelGray}) {
    for (const PictureSize size : kSobelSizes) {
      Register(CaseName("sobel_fast", kind, size), FastStep, kind, size);
      Register(CaseName("sobel_reference", kind, size), ReferenceStep, kind, size);
#if defined(MIRVAK_HAVE_OPENCV)
      Register(CaseName("sobel_opencv", kind, size), OpenCvStep, kind, size);
#endif
      Register(CaseName("malloc_memcpy", kind, size), MemcpyStep, kind, size);
      Register(CaseName("warm_memcpy", kind, size), WarmMemcpyStep, kind, size);
      Register(CaseName("kernel_fast", kind, size), FastKernel, kind, size);
      Register(CaseName("kernel_reference", kind, size), ReferenceKernel, kind, size);
    }
  }
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
#if !defined(MIRVAK_HAVE_OPENCV)
  std::printf("filter_bench: built without OpenCV; its pipeline is not compared\n");
#endif
  // Registration has to come before the run call, which goes through the benchmarks registered by
  // then.
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
