/*
 * Hashes two clocks and the process id into a 32-bit seed, and steps a generator whose state
 * starts from one.
 */
#include "saver/saver_random.h"

#include <chrono>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace mirvak {
namespace {

// The finalizer of SplitMix64: every input bit reaches every output bit.
uint64_t Mix64(uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9ull;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBull;
  value ^= value >> 31;
  return value;
}

}  // namespace

int32_t SaverRandom::Next() {
  // Unsigned arithmetic wraps modulo 2^32; from state 1 the next state is 2745024, which returns
  // 41.
  state_ = state_ * 214013u + 2531011u;
  return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
}

// Source() stores the generator's address as context, so the generator must outlive the source and
// stay in place.
int32_t SaverRandom::NextOf(void* context) { return static_cast<SaverRandom*>(context)->Next(); }

uint32_t MixSeed(uint64_t nanoseconds, uint64_t process_id) {
  // The odd multiplier keeps distinct ids distinct, so equal times still give different 64-bit
  // values before the fold.
  const uint64_t mixed = Mix64(Mix64(nanoseconds) ^ (process_id * 0x9E3779B97F4A7C15ull));
  return static_cast<uint32_t>(mixed ^ (mixed >> 32));
}

uint32_t ProcessSeed() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch();
  const uint64_t nanoseconds =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()) ^
      Mix64(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count()));
#ifdef _WIN32
  const uint64_t process_id = static_cast<uint64_t>(_getpid());
#else
  const uint64_t process_id = static_cast<uint64_t>(getpid());
#endif
  return MixSeed(nanoseconds, process_id);
}

}  // namespace mirvak
