// What both composer benchmarks time: a saver frame of 1920 x 1080 composed from the
// saver's pictures in its display methods, by the per-pixel reference, by the kernel
// sets with their stores as they were (scalar, stored) and as the saver runs them, and
// the frame's bytes copied by memcpy as the peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filters/simd_dispatch.h"
#include "image/dib_image.h"
#include "saver/compose_kernels.h"
#include "saver/frame_composer.h"
#include "saver/view_geometry.h"
#include "tests/support/scenery.h"

namespace mirvak::bench {

constexpr int32_t kFrameWidth = 1920;
constexpr int32_t kFrameHeight = 1080;

// One composition: the picture, and how it is drawn.
struct ComposeCase {
  const char* name;
  int32_t kind;
  int32_t picture_width, picture_height;
  ColourTransfer transfer;
  int32_t method;  // 0 placed at (0, 0) at its own size, 1 fitted, 2 tiled
  int32_t frame_width = kFrameWidth, frame_height = kFrameHeight;
};

constexpr ComposeCase kComposeCases[] = {
    {"1to1/24bit", kPixelColour, 1920, 1080, ColourTransfer::kAsIs, 0},
    {"1to1/24bit/inverted", kPixelColour, 1920, 1080, ColourTransfer::kInverted, 0},
    {"1to1/8bit", kPixelGray, 1920, 1080, ColourTransfer::kAsIs, 0},
    {"1to1/8bit/inverted", kPixelGray, 1920, 1080, ColourTransfer::kInverted, 0},
    {"1to1/24bit/1917x1079", kPixelColour, 1917, 1079, ColourTransfer::kAsIs, 0},
    {"tiled/24bit/333x277", kPixelColour, 333, 277, ColourTransfer::kAsIs, 2},
    {"fit/24bit/4000x3000", kPixelColour, 4000, 3000, ColourTransfer::kAsIs, 1},
    {"4K/1to1/24bit", kPixelColour, 3840, 2160, ColourTransfer::kAsIs, 0, 3840, 2160},
    {"4K/tiled/24bit/333x277", kPixelColour, 333, 277, ColourTransfer::kAsIs, 2, 3840, 2160},
};

// A frame of its own (the case's screen size), kept from call to call as the saver keeps its DIB section.
struct BenchFrame {
  BenchFrame(int32_t width, int32_t height)
      : pixels(static_cast<size_t>(width) * height), frame{pixels.data(), width, height, width} {}
  std::vector<uint32_t> pixels;
  FrameBuffer frame;
};

inline int32_t MakeCasePicture(DibImage& image, const ComposeCase& c) {
  return testing::MakeScenery(image, c.picture_width, c.picture_height, c.kind);
}

// The composition on a set (none: the reference), streaming as the saver does or never.
inline void Compose(const ComposeKernelSet* kernels, bool stream, const ComposeCase& c, const DibImage& image,
                    const FrameBuffer& frame) {
  const int64_t streaming_bytes = stream ? kComposeStreamingBytes : std::numeric_limits<int64_t>::max();
  const DrawRect to = c.method == 1 ? FitRectangle(image.Width(), image.Height(), frame.width, frame.height)
                                    : DrawRect{0, 0, image.Width(), image.Height()};
  if (c.method == 2) {
    if (kernels == nullptr) {
      ComposeTilesReference(frame, image, c.transfer, false);
    } else {
      ComposeTilesWith(*kernels, kComposeNeverStreams, frame, image, c.transfer, false);
    }
  } else if (kernels == nullptr) {
    ComposeStretchedReference(frame, image, c.transfer, to);
  } else {
    ComposeStretchedWith(*kernels, streaming_bytes, frame, image, c.transfer, to);
  }
}

// The peer: the frame's bytes copied by memcpy into a buffer used before.
inline void CopyFrame(const FrameBuffer& frame, std::vector<uint32_t>& warm) {
  std::memcpy(warm.data(), frame.pixels, warm.size() * sizeof(uint32_t));
  volatile uint32_t sink = warm.back();
  (void)sink;
}

// The variants timed: reference, scalar stored (the composer's rows as they were), then
// each SIMD level stored and streamed.
struct ComposeVariant {
  std::string name;
  const ComposeKernelSet* kernels;
  bool stream;
};

inline std::vector<ComposeVariant> ComposeVariants() {
  std::vector<ComposeVariant> variants = {{"reference", nullptr, false},
                                          {"scalar", &kScalarComposeKernels, false}};
  for (int32_t level : {kSimdSse2, kSimdAvx2}) {
    const ComposeKernelSet* set = ComposeKernelsForLevel(level);
    if (set == nullptr) continue;
    variants.push_back({std::string(set->name) + "_stored", set, false});
    variants.push_back({std::string(set->name) + "_streamed", set, true});
  }
  return variants;
}

}  // namespace mirvak::bench
