// The dissolve: one Sobel step at scale 0.23 on the working picture per 50-ms tick, the
// same for the saver window and the dialog's preview.
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace mirvak {

// The filter of every step: the pair family's Sobel kernel, its response times 0.23.
inline constexpr int32_t kDissolveFamily = 0;
inline constexpr int32_t kDissolveKernel = 1;
inline constexpr double kDissolveScale = 0.23;
// Milliseconds between two steps.
inline constexpr uint32_t kDissolveIntervalMs = 50;

// One timed in-place edge step on working_image. True when the step ran; false when it
// failed (an empty or two-level picture, or no memory for the new block), and a picture
// that could not be given a new block keeps its old one.
bool DissolveStep(DibImage& working_image);

}  // namespace mirvak
