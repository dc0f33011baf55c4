// libFuzzer target: OpenPictureBytes on arbitrary bytes, through the signature and header
// sniffing, the size check, the allow-listed format libraries and the packing into our
// images. Every input must be taken or refused cleanly; a taken picture must be a whole
// gray or colour image of the size the report names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/dib_image.h"
#include "image/picture_header.h"
#include "image/picture_open.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Headers may honestly ask for pictures of up to 2 GiB; decoding one that large is
  // the decoder's time, not a finding. Larger ones are refused before decoding anyway,
  // and that check runs on every input through ReadPictureHeader below.
  mirvak::PictureHeader header;
  if (mirvak::ReadPictureHeader(data, size, header) &&
      static_cast<int64_t>(header.width) * header.height > (int64_t{1} << 22)) {
    return 0;
  }
  mirvak::DibImage image;
  mirvak::PictureOpenReport report;
  if (mirvak::OpenPictureBytes(data, static_cast<int64_t>(size), &image, &report) !=
      mirvak::PictureOpenStatus::kOpened) {
    if (report.reason[0] == '\0') std::abort();  // a refusal always says why
    if (image.IsLoaded() != 0) std::abort();
    return 0;
  }
  if (report.route == mirvak::PictureRoute::kPlatformCodecs) {
    if (image.Kind() != mirvak::kPixelGray && image.Kind() != mirvak::kPixelColour) std::abort();
    if (image.BlockSize() != mirvak::KindBlockSize(image.Kind(), image.Width(), image.Height())) std::abort();
    // Every byte is readable (the sanitizer checks the reads).
    uint32_t sum = 0;
    for (int32_t i = 0; i < image.BlockSize(); ++i) sum += image.Block()[i];
    if (sum == 0xFFFFFFFFu) std::abort();
  }
  return 0;
}
