// The edge filter's checks and dispatch; the kernels live in filters/edge_kernels.h.
#include "filters/edge_filter.h"

#include "filters/edge_kernels.h"
#include "filters/filter_run.h"
#include "filters/millisecond_clock.h"

namespace mirvak {

namespace {

// The one check of kernel numbers: 0-2 are the pairs, 3-6 the single kernels, 7 the
// compass. An unknown family has none.
bool IsKernelOfFamily(int32_t family, int32_t kernel) {
  switch (family) {
    case kFamilyPair:
      return kernel >= kFirstPairKernel && kernel <= kLastPairKernel;
    case kFamilySingle:
      return kernel >= kFirstSingleKernel && kernel <= kLastSingleKernel;
    case kFamilyCompass:
      return kernel == kCompassKernel;
    default:
      return false;
  }
}

}  // namespace

EdgeFilter::~EdgeFilter() = default;

void EdgeFilter::SetKernel(int32_t new_family, int32_t new_kernel) {
  family = new_family;
  kernel = new_kernel;
}

void EdgeFilter::SetScale(double new_scale) { scale = new_scale; }

int32_t EdgeFilter::SetSource(DibImage& image) {
  if (image.IsLoaded() == 0) return 1;
  const int32_t kind = image.Kind();
  if (kind != kPixelGray && kind != kPixelColour) return 1;
  source = &image;
  return 0;
}

int32_t EdgeFilter::SetDestination(DibImage& image) {
  if (source != nullptr && source != &image && source->borrowed != 0 && image.borrowed == 0 &&
      source->block != nullptr && source->block == image.block) {
    return 1;
  }
  image.Clear();
  destination = &image;
  return 0;
}

int32_t EdgeFilter::Run() {
  if (source == nullptr || source->IsLoaded() == 0 || source->IsBilevel() != 0) return 1;
  // The rows are read as 8-bit or 24-bit pixels: an image that has become another kind
  // since SetSource would be read past its rows.
  const int32_t kind = source->Kind();
  if (kind != kPixelGray && kind != kPixelColour) return 1;

  // SetDestination has refused a destination whose re-creation would free the block
  // the source reads.
  DibImage input;
  DibImage* const output = BeginFilterRun(*source, destination, false, input);
  const int32_t width = input.Width();
  const int32_t height = input.Height();
  // The pair convolution writes every pixel byte, interior and border, of pictures of
  // at least 3x3 pixels, so their fresh block need not be zero-filled first; every
  // other run relies on the blank block.
  const int32_t output_kind = input.IsGray8() != 0 ? kPixelGray : kPixelColour;
  const bool known_kernel = IsKernelOfFamily(family, kernel);
  const bool overwrites_all = family == kFamilyPair && known_kernel && width >= 3 && height >= 3;
  const int32_t created = overwrites_all ? output->CreateUninitialised(width, height, output_kind)
                                         : output->Create(width, height, output_kind);
  if (created == 0) {
    if (destination == nullptr) source->MoveFrom(input);  // the source keeps its picture
    return 1;
  }

  const int32_t channels = kind == kPixelGray ? 1 : 3;
  const uint8_t* in = input.Bits();
  const int32_t in_stride = input.Stride();
  uint8_t* out = output->Bits();
  const int32_t out_stride = output->Stride();
  if (!known_kernel) {
    // Nothing is computed and the output stays blank: a success for the compass, a
    // failure for every other family.
    return family == kFamilyCompass ? 0 : 1;
  }
  switch (family) {
    case kFamilyPair:
      PairConvolution(in, in_stride, out, out_stride, width, height, channels, kernel, scale);
      return 0;
    case kFamilySingle:
      ReferenceSingleConvolution(in, in_stride, out, out_stride, width, height, channels, kernel,
                                 scale);
      return 0;
    default:
      ReferenceCompass(in, in_stride, out, out_stride, width, height, channels, scale);
      return 0;
  }
}

int32_t RunEdgeFilterTimed(DibImage& image, int32_t family, int32_t kernel, double scale,
                           uint32_t& elapsed_ms) {
  EdgeFilter filter;
  const uint32_t start = MillisecondClock();
  filter.SetKernel(family, kernel);
  filter.SetScale(scale);
  filter.SetSource(image);
  const int32_t result = filter.Run();
  const uint32_t end = MillisecondClock();
  elapsed_ms = result == 0 ? ElapsedMilliseconds(start, end) : 0;
  return result;
}

uint32_t RunEdgeFilterTimed(DibImage& image, int32_t family, int32_t kernel, double scale) {
  uint32_t elapsed_ms = 0;
  RunEdgeFilterTimed(image, family, kernel, scale, elapsed_ms);
  return elapsed_ms;
}

}  // namespace mirvak
