// What the side-by-side timings share: each operation is timed in batches of calls long
// enough to read the clock well, one batch per round, the rounds interleaved across the
// operations, and each figure is the median of the rounds, so that a change of the
// machine's load or memory bandwidth during a run moves all of them alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mirvak::bench {

using Clock = std::chrono::steady_clock;

// The program's rounds and the time a batch aims at; ReadRoundOptions takes them from
// the command line ([ROUNDS [MILLISECONDS_PER_BATCH]]).
inline int32_t rounds = 9;
inline double milliseconds_per_batch = 30.0;

inline void ReadRoundOptions(int argc, char** argv) {
  if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
  if (argc > 2) milliseconds_per_batch = std::atof(argv[2]);
}

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each round's mean milliseconds per call of one operation.
struct Timed {
  // Sets the batch from one call's time (also the warm-up call).
  template <class Operation>
  void Calibrate(Operation& operation) {
    const Clock::time_point start = Clock::now();
    operation();
    const double once = MillisecondsSince(start);
    batch = once <= 0.0 ? 1000 : std::max(1, static_cast<int32_t>(milliseconds_per_batch / once));
  }

  // One batch, calibrated first when no batch is set yet.
  template <class Operation>
  void Round(Operation operation) {
    if (batch == 0) Calibrate(operation);
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < batch; ++i) operation();
    per_call.push_back(MillisecondsSince(start) / batch);
  }

  double Median() const { return MedianOf(per_call); }

  int32_t batch = 0;
  std::vector<double> per_call;
};

}  // namespace mirvak::bench
