// The frame composer's variants timed with Google Benchmark beside memcpy of the frame's
// bytes; ends with each variant's ratio to memcpy and to the scalar rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/compose_bench_cases.h"

namespace mirvak::bench {
namespace {

// Times composing a frame with each kernel variant and sets it against memcpy of a frame. main
// registers one run per pair of case and variant, named "case/variant", and RatioReporter stores
// each run's time under that name while the console output goes on as usual. Once the runs are
// over, main rebuilds the same names to look the times up, so both loops must form them alike.
void ComposeBenchmark(benchmark::State& state, ComposeCase c, ComposeVariant variant) {
  DibImage image;
  if (MakeCasePicture(image, c) != 0) {
    state.SkipWithError("no memory for the picture");
    return;
  }
  BenchFrame frame(c.frame_width, c.frame_height);
  for (auto _ : state) Compose(variant.kernels, variant.stream, c, image, frame.frame);
}

void CopyBenchmark(benchmark::State& state) {
  BenchFrame frame(kFrameWidth, kFrameHeight);
  // Filling the buffer touches its pages before timing starts, so the loop measures the copy and
  // not first-use page faults.
  std::vector<uint32_t> warm(frame.pixels.size(), 1);
  for (auto _ : state) CopyFrame(frame.frame, warm);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The function name leaves out suffixes such as "/real_time", so the key equals the registered
    // string that main looks up.
    for (const Run& run : runs) milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();  // in the unit set: ms
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> milliseconds;
};

// A run's milliseconds, or 0 when it was not run (filtered out).
double Find(const RatioReporter& reporter, const std::string& name) {
  const auto found = reporter.milliseconds.find(name);
  return found == reporter.milliseconds.end() ? 0.0 : found->second;
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
  const std::vector<ComposeVariant> variants = ComposeVariants();
  benchmark::RegisterBenchmark("memcpy_frame", CopyBenchmark)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const ComposeCase& c : kComposeCases) {
    for (const ComposeVariant& v : variants) {
      benchmark::RegisterBenchmark((std::string(c.name) + "/" + v.name).c_str(), ComposeBenchmark, c, v)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double memcpy_ms = Find(reporter, "memcpy_frame");
  std::printf("\nms per frame, / memcpy of the frame (%.3f ms), scalar / variant\n", memcpy_ms);
  for (const ComposeCase& c : kComposeCases) {
    const double scalar_ms = Find(reporter, std::string(c.name) + "/scalar");
    for (const ComposeVariant& v : variants) {
      const std::string name = std::string(c.name) + "/" + v.name;
      const double ms = Find(reporter, name);
      // A filtered-out run reads as 0 and would be a divisor here. With memcpy at 2 ms, scalar at
      // 6 and this variant at 3, the row shows 1.50x and 2.00x.
      if (ms <= 0.0 || memcpy_ms <= 0.0) continue;
      std::printf("%-40s %9.3f %8.2fx %8.2fx\n", name.c_str(), ms, ms / memcpy_ms, scalar_ms / ms);
    }
  }
  benchmark::Shutdown();
  return 0;
}
