// The saver's random numbers: one generator per saver, seeded once per process, that
// draws the moving picture's start, random mode's methods and a folder's shuffle.
#pragma once

#include <cstdint>

namespace mirvak {

// A source of random numbers 0..32767, injected into the animation so that tests can
// script it.
struct RandomSource {
  int32_t (*next)(void* context) = nullptr;
  void* context = nullptr;
};

// The generator every front end uses: the linear congruential rule of the Windows C
// library's rand() (state * 214013 + 2531011, bits 16..30), so a seed gives the
// sequence that srand(seed) gives there, but with a state of its own.
class SaverRandom {
 public:
  explicit SaverRandom(uint32_t seed) : state_(seed) {}
  int32_t Next();
  RandomSource Source() { return RandomSource{NextOf, this}; }

 private:
  static int32_t NextOf(void* context);
  uint32_t state_;
};

// A seed from the time in nanoseconds and the process id, mixed so that processes
// started in the same second (one per monitor, by the same daemon) differ.
uint32_t MixSeed(uint64_t nanoseconds, uint64_t process_id);

// This process's seed: MixSeed of the clock now and the process id.
uint32_t ProcessSeed();

}  // namespace mirvak
