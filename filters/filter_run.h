// The images one run of a filter works on, in place or into a destination; shared by
// EdgeFilter and GrayConverter.
#pragma once

#include "image/dib_image.h"

namespace mirvak {

// Sets up a run of source into destination, or in place when there is none, and returns
// the image the run writes. Into a destination, input becomes a view of the source, or a
// copy of it when copy_shared_block is set and the destination holds the source's block
// (which re-creating the destination would free); null when that copy cannot be made.
// In place, the source's block moves into input instead of being copied, and the source
// itself is re-created as the output: after a failed Create, source.MoveFrom(input) gives
// it its picture back.
inline DibImage* BeginFilterRun(DibImage& source, DibImage* destination, bool copy_shared_block,
                                DibImage& input) {
  if (destination == nullptr) {
    input.MoveFrom(source);
    return &source;
  }
  if (copy_shared_block && destination->block == source.block) {
    return input.CopyFrom(source) != 0 ? destination : nullptr;
  }
  input.ViewOf(source);
  return destination;
}

}  // namespace mirvak
