// The gray converter's checks; the conversion itself is ReferenceGray in
// filters/edge_kernels.h.
#include "filters/gray_converter.h"

#include "filters/edge_kernels.h"
#include "filters/filter_run.h"
#include "filters/millisecond_clock.h"

namespace mirvak {

// Converts a colour image to gray in place or into a destination. The setters only keep pointers,
// so both images must outlive the run; Run checks the source again, prepares input and output
// through BeginFilterRun, creates the gray output and fills it.
GrayConverter::~GrayConverter() = default;

int32_t GrayConverter::SetSource(DibImage& image) {
  if (image.IsLoaded() == 0 || image.Kind() != kPixelColour) return 1;
  source = &image;
  return 0;
}

int32_t GrayConverter::SetDestination(DibImage& image) {
  destination = &image;
  return 0;
}

int32_t GrayConverter::Run() {
  if (source == nullptr || source->IsLoaded() == 0 || source->Kind() != kPixelColour) return 1;

  DibImage input;
  DibImage* const output = BeginFilterRun(*source, destination, true, input);
  if (output == nullptr) return 1;
  // The size comes from input because an in-place run has already moved the picture out of the
  // source.
  const int32_t width = input.Width();
  const int32_t height = input.Height();
  if (output->Create(width, height, kPixelGray) == 0) {
    if (destination == nullptr) source->MoveFrom(input);  // the source keeps its picture
    return 1;
  }
  ReferenceGray(input.Bits(), input.Stride(), output->Bits(), output->Stride(), width, height);
  return 0;
}

uint32_t RunGrayTimed(DibImage& image) {
  GrayConverter converter;
  const uint32_t start = MillisecondClock();
  // A rejected image leaves the source null, so Run returns 1 and the result is 0.
  converter.SetSource(image);
  const int32_t result = converter.Run();
  const uint32_t end = MillisecondClock();
  return result == 0 ? ElapsedMilliseconds(start, end) : 0;
}

}  // namespace mirvak
