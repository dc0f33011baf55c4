// The saver's in-place Sobel step beside the memory traffic it cannot go below, timed
// in one process and interleaved: every round times a batch of steps, a batch of
// memcpys of the picture's block into a buffer kept warm from round to round, and a
// batch of malloc + memcpy + free of the same block; each figure is the median of the
// rounds, so a change of the machine's load or memory bandwidth during the run moves
// all three alike. Built natively and for 32-bit Windows (run under Wine), where there
// is no cross build of Google Benchmark.
// Usage: filter_timing [ROUNDS [MILLISECONDS_PER_BATCH]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/filter_bench_cases.h"
#include "filters/simd_dispatch.h"

namespace mirvak::bench {
namespace {

using Clock = std::chrono::steady_clock;

int32_t rounds = 9;
double milliseconds_per_batch = 30.0;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One operation under test: what it does, how many calls a batch makes (set from the
// first call's time) and each round's mean milliseconds per call.
template <class Operation>
struct Timed {
  explicit Timed(Operation op) : operation(op) {}

  void Calibrate() {
    const Clock::time_point start = Clock::now();
    operation();  // also the warm-up call
    const double once = MillisecondsSince(start);
    batch = once <= 0.0 ? 1000 : std::max(1, static_cast<int32_t>(milliseconds_per_batch / once));
  }

  void Round() {
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < batch; ++i) operation();
    per_call.push_back(MillisecondsSince(start) / batch);
  }

  double Median() {
    std::sort(per_call.begin(), per_call.end());
    return per_call[per_call.size() / 2];
  }

  Operation operation;
  int32_t batch = 1;
  std::vector<double> per_call;
};

template <class Operation>
Timed<Operation> MakeTimed(Operation op) {
  return Timed<Operation>(op);
}

const char* KindName(int32_t kind) { return kind == kPixelColour ? "24-bit" : "8-bit"; }

// Gigabytes per second moved by a pass that reads and writes bytes each.
double GigabytesPerSecond(int64_t bytes, double milliseconds) {
  return 2.0 * static_cast<double>(bytes) / (milliseconds * 1e6);
}

void TimeSobel(int32_t kind, PictureSize size, bool with_reference) {
  DibImage image;
  if (MakeScenery(image, size.width, size.height, kind) != 0) {
    std::printf("%dx%d %s: no memory for the picture\n", size.width, size.height, KindName(kind));
    return;
  }
  const auto bytes = static_cast<size_t>(image.BlockSize());
  std::vector<uint8_t> warm(bytes, 1);

  auto step = MakeTimed([&] { FastSobelStep(image); });
  auto memcpy_warm = MakeTimed([&] { WarmCopy(image, warm.data()); });
  auto malloc_memcpy = MakeTimed([&] { CopyBlock(image); });
  step.Calibrate();
  memcpy_warm.Calibrate();
  malloc_memcpy.Calibrate();
  for (int32_t round = 0; round < rounds; ++round) {
    step.Round();
    memcpy_warm.Round();
    malloc_memcpy.Round();
  }
  const double fast = step.Median();
  const double warm_ms = memcpy_warm.Median();
  const double fresh_ms = malloc_memcpy.Median();

  char reference_text[32] = "-";
  if (with_reference) {
    DibImage reference_image;
    MakeScenery(reference_image, size.width, size.height, kind);
    auto reference = MakeTimed([&] { ReferenceSobelStep(reference_image); });
    reference.batch = 1;
    for (int32_t round = 0; round < 3; ++round) reference.Round();
    std::snprintf(reference_text, sizeof reference_text, "%.1fx", reference.Median() / fast);
  }

  const std::string label =
      std::to_string(size.width) + "x" + std::to_string(size.height) + " " + KindName(kind);
  std::printf("%-20s %9.3f %9.3f %9.3f %8.2fx %8.2fx %7.1f %7.1f %9s\n", label.c_str(), fast,
              warm_ms, fresh_ms, fast / warm_ms, fast / fresh_ms,
              GigabytesPerSecond(image.BlockSize(), fast),
              GigabytesPerSecond(image.BlockSize(), warm_ms), reference_text);
  std::fflush(stdout);
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
  if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
  if (argc > 2) milliseconds_per_batch = std::atof(argv[2]);
  std::printf("In-place Sobel step at 0.23, fast path %s, %d-bit build; medians of %d interleaved "
              "rounds\n",
              mirvak::ActiveEdgeKernels().name, static_cast<int>(sizeof(void*) * 8), rounds);
  std::printf("%-20s %9s %9s %9s %9s %9s %7s %7s %9s\n", "picture", "step ms", "memcpy", "malloc+",
              "/memcpy", "/malloc+", "GB/s", "memcpy", "ref/step");
  for (const int32_t kind : {mirvak::kPixelColour, mirvak::kPixelGray}) {
    for (const PictureSize size : kRatioSizes) {
      TimeSobel(kind, size, size.width * size.height <= 3840 * 2160);
    }
  }
  return 0;
}
