// Pictures at the scale of the screen, timed with Google Benchmark: the area shrink of a
// camera photo to its fitted size (reference, fast kernel, OpenCV's INTER_AREA resize on
// one thread when built with OpenCV), and the dissolve of a 24-megapixel picture centred
// on a 1920 x 1080 screen over a whole restore period of 300 steps, full steps beside
// bounded ones. Ends with the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "filters/area_shrink.h"
#include "filters/simd_dispatch.h"
#include "image/dib_image.h"
#include "saver/bounded_dissolve.h"
#include "saver/dissolve.h"
#include "tests/support/scenery.h"

#if defined(MIRVAK_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace mirvak::bench {
namespace {

// Times pairs of ways to do the same work and then prints how they compare. RegisterAll builds a
// benchmark for each size and pixel kind under a name that also serves as its key. Google
// Benchmark runs them and hands the results to RatioReporter, which stores milliseconds by that
// name. PrintRatios rebuilds the same names to look the times up, so it has to come after the run,
// and a name spelt differently in the two places makes its result count as not run.
struct ShrinkSize {
  int32_t width, height, dst_width, dst_height;
};

// A 12- and a 24-megapixel photo fitted to a 1920 x 1080 screen, the 24-megapixel one
// decoded at 1/2 and 3/8 scale first, and a size with no common factor with its shrink
// (the kernel's 64-bit sums).
constexpr ShrinkSize kShrinkSizes[] = {{4000, 3000, 1920, 1440}, {6000, 4000, 1920, 1280},
                                       {3000, 2000, 1920, 1280}, {2250, 1500, 1920, 1280},
                                       {4001, 3001, 1919, 1439}};

// Steps per restore: 15 s of 50-ms ticks.
constexpr int32_t kStepsPerRestore = 300;

// The one place that spells a shrink's key, for example "shrink_fast/24bit/4000x3000->1920x1440".
// With an empty what the text starts with the slash, which PrintRatios steps over to get its row
// label.
std::string ShrinkName(const char* what, int32_t kind, const ShrinkSize& s) {
  return std::string(what) + (kind == kPixelColour ? "/24bit/" : "/8bit/") +
         std::to_string(s.width) + "x" + std::to_string(s.height) + "->" +
         std::to_string(s.dst_width) + "x" + std::to_string(s.dst_height);
}

// Both pictures are made before the loop, so only the shrink itself is timed and each iteration
// overwrites the same destination.
void Shrink(benchmark::State& state, int32_t kind, ShrinkSize s, bool fast) {
  DibImage source, shrunk;
  testing::MakeScenery(source, s.width, s.height, kind);
  shrunk.Create(s.dst_width, s.dst_height, kind);
  const int32_t channels = kind == kPixelColour ? 3 : 1;
  for (auto _ : state) {
    if (fast) {
      AreaShrink(source.Bits(), source.Stride(), s.width, s.height, shrunk.Bits(),
                 shrunk.Stride(), s.dst_width, s.dst_height, channels);
    } else {
      ReferenceAreaShrink(source.Bits(), source.Stride(), s.width, s.height, shrunk.Bits(),
                          shrunk.Stride(), s.dst_width, s.dst_height, channels);
    }
    benchmark::DoNotOptimize(shrunk.Bits());
  }
}

#if defined(MIRVAK_HAVE_OPENCV)
void OpenCvShrink(benchmark::State& state, int32_t kind, ShrinkSize s) {
  cv::setNumThreads(1);
  DibImage source;
  testing::MakeScenery(source, s.width, s.height, kind);
  const int32_t mat_kind = kind == kPixelColour ? CV_8UC3 : CV_8UC1;
  // Wraps the source's pixels without copying them, using the bitmap's own stride because its rows
  // may be padded; source must outlive this header.
  const cv::Mat in(s.height, s.width, mat_kind, source.Bits(), static_cast<size_t>(source.Stride()));
  cv::Mat out(s.dst_height, s.dst_width, mat_kind);
  for (auto _ : state) {
    // out already has the target size and type, so resize writes into it and no allocation falls
    // inside the timing.
    cv::resize(in, out, out.size(), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
#endif

// One restore period: the picture restored (not timed), then 300 steps, full or bounded.
void RestorePeriod(benchmark::State& state, bool bounded) {
  DibImage original, working;
  testing::MakeScenery(original, 6000, 4000, kPixelColour);
  testing::PaintNoise(original, 5);
  // Centred: (6000 - 1920) / 2 = 2040 and (4000 - 1080) / 2 = 1460.
  const DrawRect shown{(6000 - 1920) / 2, (4000 - 1080) / 2, 1920, 1080};
  BoundedDissolve dissolve;
  for (auto _ : state) {
    // The copy is kept off the clock, yet it must happen in each iteration so that both variants
    // start from the same undissolved picture.
    state.PauseTiming();
    working.CopyFrom(original);
    state.ResumeTiming();
    // left is the number of steps still to go, this one included: 300 at first, 1 at the last.
    // Only the bounded step takes it.
    for (int32_t left = kStepsPerRestore; left >= 1; --left) {
      if (bounded) {
        dissolve.Step(working, shown, left);
      } else {
        DissolveStep(working);
      }
    }
    benchmark::DoNotOptimize(working.Bits());
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as a mean or median, and runs that failed, would otherwise be stored as if
      // they were plain timings.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The name without the options Google Benchmark appends.
      std::string name = run.benchmark_name();
      // "restore_full_steps/6000x4000/1920x1080/iterations:2/real_time" is cut at "/iterations:",
      // which leaves the name it was registered under.
      for (const char* option : {"/min_time:", "/iterations:", "/real_time"}) {
        const size_t at = name.find(option);
        if (at != std::string::npos) name.erase(at);
      }
      // The multiplier is the number of units in a second, so 2500 us gives 2500 * 1000 / 1000000
      // = 2.5 ms. A later run of the same name replaces the earlier one.
      milliseconds[name] =
          run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Returns 0.0 for a name that has no result, which callers test for before dividing.
  double Find(const std::string& name) const {
    const auto it = milliseconds.find(name);
    return it == milliseconds.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> milliseconds;
};

void PrintRatios(const RatioReporter& reporter) {
  std::printf("\nArea shrink\n%-38s %10s %16s %14s\n", "picture", "fast ms", "reference/fast",
              "opencv/fast");
  for (const int32_t kind : {kPixelColour, kPixelGray}) {
    for (const ShrinkSize& s : kShrinkSizes) {
      const double fast = reporter.Find(ShrinkName("shrink_fast", kind, s));
      const double reference = reporter.Find(ShrinkName("shrink_reference", kind, s));
      const double opencv = reporter.Find(ShrinkName("shrink_opencv_area", kind, s));
      // A benchmark left out by a command-line filter has no time; skipping its row also avoids a
      // division by zero.
      if (fast <= 0.0) continue;
      char opencv_text[32] = "n/a";
      if (opencv > 0.0) std::snprintf(opencv_text, sizeof opencv_text, "%.2fx", opencv / fast);
      std::printf("%-38s %10.2f %15.2fx %14s\n", ShrinkName("", kind, s).c_str() + 1, fast,
                  reference / fast, opencv_text);
    }
  }
  // These two keys must match the literals in RegisterAll.
  const double full = reporter.Find("restore_full_steps/6000x4000/1920x1080");
  const double bounded = reporter.Find("restore_bounded_steps/6000x4000/1920x1080");
  if (full > 0.0 && bounded > 0.0) {
    std::printf("\nDissolve of a 6000 x 4000 picture centred on 1920 x 1080, %d steps per "
                "restore (kernels: %s)\n", kStepsPerRestore, ActiveEdgeKernels().name);
    // One iteration is a whole restore, so 600 ms would print as 2.00 ms per step.
    std::printf("full: %.2f ms per step, bounded: %.2f ms per step, full/bounded %.2fx\n",
                full / kStepsPerRestore, bounded / kStepsPerRestore, full / bounded);
  }
}

void RegisterAll() {
  for (const int32_t kind : {kPixelColour, kPixelGray}) {
    for (const ShrinkSize& s : kShrinkSizes) {
      benchmark::RegisterBenchmark(ShrinkName("shrink_fast", kind, s).c_str(), Shrink, kind, s,
                                   true)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
      benchmark::RegisterBenchmark(ShrinkName("shrink_reference", kind, s).c_str(), Shrink, kind,
                                   s, false)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
#if defined(MIRVAK_HAVE_OPENCV)
      benchmark::RegisterBenchmark(ShrinkName("shrink_opencv_area", kind, s).c_str(),
                                   OpenCvShrink, kind, s)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
#endif
    }
  }
  // The count is fixed because one iteration is already 300 steps; two of them time 600.
  benchmark::RegisterBenchmark("restore_full_steps/6000x4000/1920x1080", RestorePeriod, false)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
  benchmark::RegisterBenchmark("restore_bounded_steps/6000x4000/1920x1080", RestorePeriod, true)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
  // Benchmarks must be registered before RunSpecifiedBenchmarks, which runs only those it knows of
  // by then.
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
