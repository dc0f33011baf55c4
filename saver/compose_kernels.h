// The row kernels of the frame composer, one set per instruction-set level, and the
// compositions run on a chosen set. The choice is made once, as the edge filter's is:
// the CPU's best level capped by MIRVAK_SIMD ("scalar", "sse2", "avx2" or "avx512"), so
// the whole suite can run on each level. Every set is bit-identical to the scalar one,
// whose rows are the plain word-at-a-time conversion.
#pragma once

#include <cstdint>

#include "saver/frame_composer.h"

namespace mirvak {

// Rows of 24-bit pixels (blue, green, red): out[i] = (p[3i] | p[3i+1] << 8 | p[3i+2] << 16)
// ^ flip for i < count. Exactly 3 * count bytes from bytes are read.
using ColourRowFunction = void (*)(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool stream);
// Rows of 8-bit gray through the ramp table: out[i] = (bytes[i] * 0x010101) ^ flip.
using GrayRampRowFunction = void (*)(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool stream);
// The 24-bit pixels at the given columns of a row: out[i] = the pixel at columns[i], ^ flip.
// Each pixel is read as the word at its first byte, so every column + 1 must be inside
// the row (the caller reads the row's last pixel itself).
using ColourGatherFunction = void (*)(const uint8_t* row, const int32_t* columns, int32_t count, uint32_t flip,
                                      uint32_t* out);
// out[i] = from[i] for i < count; the two must not overlap.
using CopyRowFunction = void (*)(const uint32_t* from, int32_t count, uint32_t* out, bool stream);

// With stream set, whole aligned vectors go to memory past the caches (the rows' head and
// tail pixels are stored as usual); a set's Finish then orders those stores before the
// frame is handed on. flip is 0 or 0x00FFFFFF.
struct ComposeKernelSet {
  const char* name;
  int32_t level;
  ColourRowFunction colour_row;
  GrayRampRowFunction gray_ramp_row;
  ColourGatherFunction colour_gather;
  CopyRowFunction copy_row;
  void (*finish)();
};

extern const ComposeKernelSet kScalarComposeKernels;
extern const ComposeKernelSet kSse2ComposeKernels;
extern const ComposeKernelSet kAvx2ComposeKernels;

// The set of a level (AVX-512's is the AVX2 set), or none when the CPU does not support
// it.
const ComposeKernelSet* ComposeKernelsForLevel(int32_t level);
// The set ComposeStretched and ComposeTiles use, chosen on first use.
const ComposeKernelSet& ActiveComposeKernels();

// A stretched draw that writes at least this many bytes of frame streams its stores. A
// 1920 x 1080 frame (8.3 MB) stays in the last-level cache, where the transfer to the
// screen reads it next, and streaming it measured slower; a 3840 x 2160 one (33 MB) does
// not. ComposeTiles never streams: its cells meet inside cache lines. A front end whose
// frame is read later by another process streams every composition (SaverAnimation's
// stream_frame).
constexpr int64_t kComposeStreamingBytes = int64_t{16} << 20;
constexpr int64_t kComposeNeverStreams = INT64_MAX;

// ComposeStretched and ComposeTiles on the given set, streaming when the draw writes at
// least streaming_bytes (a stretched draw the bytes it covers, tiles the whole frame).
void ComposeStretchedWith(const ComposeKernelSet& kernels, int64_t streaming_bytes, const FrameBuffer& frame,
                          const DibImage& image, ColourTransfer transfer, const DrawRect& to);
void ComposeTilesWith(const ComposeKernelSet& kernels, int64_t streaming_bytes, const FrameBuffer& frame,
                      const DibImage& image, ColourTransfer transfer, bool checkerboard);

}  // namespace mirvak
