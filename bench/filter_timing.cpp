// The saver's in-place Sobel step on every kernel level the CPU has, beside the memory
// traffic it cannot go below, timed in one process and interleaved: every round times a
// batch of steps on each level, a batch of the saver's own step (the dispatched level,
// through the filter object), a batch of memcpys of the picture's block into a buffer
// kept warm from round to round, and a batch of malloc + memcpy + free of the same
// block; each figure is the median of the rounds, so a change of the machine's load or
// memory bandwidth during the run moves all of them alike. Built natively and for 32-bit
// Windows (run under Wine), where there is no cross build of Google Benchmark.
// Usage: filter_timing [ROUNDS [MILLISECONDS_PER_BATCH]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/filter_bench_cases.h"
#include "bench/interleaved_rounds.h"
#include "filters/simd_dispatch.h"

namespace mirvak::bench {
namespace {

const char* KindName(int32_t kind) { return kind == kPixelColour ? "24-bit" : "8-bit"; }

// Gigabytes per second moved by a pass that reads and writes bytes each.
double GigabytesPerSecond(int64_t bytes, double milliseconds) {
  return 2.0 * static_cast<double>(bytes) / (milliseconds * 1e6);
}

// One operation under test: its name, what it does and its rounds' times.
struct Row {
  Row(std::string row_name, std::function<void()> row_operation)
      : name(std::move(row_name)), operation(std::move(row_operation)) {}
  std::string name;
  std::function<void()> operation;
  Timed timed;
};

void TimeSobel(int32_t kind, PictureSize size, bool with_reference) {
  const std::string label =
      std::to_string(size.width) + "x" + std::to_string(size.height) + " " + KindName(kind);
  // One picture per level, so that each level's steps dissolve a picture of their own.
  std::vector<const EdgeKernelSet*> sets;
  for (int32_t level = kSimdSse2; level <= kSimdAvx512; ++level) {
    if (const EdgeKernelSet* set = EdgeKernelsForLevel(level)) sets.push_back(set);
  }
  std::vector<DibImage> pictures(sets.size() + 1);
  for (DibImage& picture : pictures) {
    if (MakeScenery(picture, size.width, size.height, kind) != 0) {
      std::printf("%s: no memory for the pictures\n", label.c_str());
      return;
    }
  }
  const int64_t block_bytes = pictures[0].BlockSize();
  std::vector<uint8_t> warm(static_cast<size_t>(block_bytes), 1);

  std::vector<Row> rows;
  for (size_t i = 0; i < sets.size(); ++i) {
    const EdgeKernelSet* set = sets[i];
    DibImage* picture = &pictures[i];
    rows.emplace_back(set->name, [set, picture] { SobelStepOn(*set, *picture); });
  }
  DibImage* saver_picture = &pictures.back();
  rows.emplace_back(std::string("saver (") + ActiveEdgeKernels().name + ")",
                    [saver_picture] { FastSobelStep(*saver_picture); });
  const DibImage* source = &pictures[0];
  rows.emplace_back("memcpy", [source, &warm] { WarmCopy(*source, warm.data()); });
  rows.emplace_back("malloc+memcpy", [source] { CopyBlock(*source); });
  for (Row& row : rows) row.timed.Calibrate(row.operation);
  for (int32_t round = 0; round < rounds; ++round) {
    for (Row& row : rows) row.timed.Round(row.operation);
  }
  const double fresh_ms = rows.back().timed.Median();
  const double warm_ms = rows[rows.size() - 2].timed.Median();

  double reference_ms = 0.0;
  if (with_reference) {
    DibImage reference_image;
    MakeScenery(reference_image, size.width, size.height, kind);
    std::vector<double> times;
    for (int32_t round = 0; round < 3; ++round) {
      const Clock::time_point start = Clock::now();
      ReferenceSobelStep(reference_image);
      times.push_back(MillisecondsSince(start));
    }
    reference_ms = MedianOf(times);
  }

  for (Row& row : rows) {
    const double ms = row.timed.Median();
    char reference_text[32] = "-";
    if (reference_ms > 0.0) std::snprintf(reference_text, sizeof reference_text, "%.1fx", reference_ms / ms);
    std::printf("%-18s %-14s %9.3f %8.2fx %8.2fx %7.1f %9s\n", label.c_str(), row.name.c_str(),
                ms, ms / warm_ms, ms / fresh_ms, GigabytesPerSecond(block_bytes, ms),
                reference_text);
  }
  std::fflush(stdout);
}

}  // namespace
}  // namespace mirvak::bench

int main(int argc, char** argv) {
  using namespace mirvak::bench;
  ReadRoundOptions(argc, argv);
  std::printf("In-place Sobel step at 0.23 on each level, %d-bit build, CPU level %s; medians "
              "of %d interleaved rounds\n",
              static_cast<int>(sizeof(void*) * 8),
              mirvak::EdgeKernelsForLevel(mirvak::CpuSimdLevel())->name, rounds);
  std::printf("%-18s %-14s %9s %9s %9s %7s %9s\n", "picture", "level", "ms", "/memcpy",
              "/malloc+", "GB/s", "ref/this");
  for (const int32_t kind : {mirvak::kPixelColour, mirvak::kPixelGray}) {
    for (const PictureSize size : kRatioSizes) {
      TimeSobel(kind, size, size.width * size.height <= 3840 * 2160);
    }
  }
  return 0;
}
