// OpenPicture: the BMP reader, then the allow-listed platform codecs for what it refuses.
#include "image/picture_open.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/bmp_variants.h"
#include "image/file_path.h"
#include "image/picture_codecs.h"
#include "image/picture_sink.h"

namespace mirvak {

namespace {

void SetReason(PictureOpenReport& report, const char* text) {
  std::snprintf(report.reason, sizeof report.reason, "%s", text);
}

// Refusals of our reader that another decoder may still read: not a BMP at all, or a
// BMP variant the reader leaves alone (other headers, compression, 32-bit pixels). A
// BMP it refused for its size or its damage stays refused, for the reason it gave.
bool CodecsMayRead(BmpLoadStatus status) {
  switch (status) {
    case BmpLoadStatus::kTooShort:
    case BmpLoadStatus::kNotBmp:
    case BmpLoadStatus::kNoInfoHeader:
    case BmpLoadStatus::kUnsupportedHeader:
    case BmpLoadStatus::kCompressed:
    case BmpLoadStatus::kUnsupportedBitCount:
      return true;
    default:
      return false;
  }
}

// The whole file, opened first and then checked through the open descriptor (so what
// is checked is what is read). Returns false with the reason set.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, PictureOpenReport& report) {
  std::FILE* file = OpenFileUtf8(path, "rb");
  if (file == nullptr) {
    SetReason(report, "the file cannot be opened for reading");
    return false;
  }
#ifdef _WIN32
  struct _stat64 info;
  const bool stated = _fstat64(_fileno(file), &info) == 0;
#else
  struct stat info;
  const bool stated = fstat(fileno(file), &info) == 0;
#endif
  if (!stated || (info.st_mode & S_IFMT) != S_IFREG) {
    std::fclose(file);
    SetReason(report, "no such file (or not a regular file)");
    return false;
  }
  const auto size = static_cast<int64_t>(info.st_size);
  if (size > kMaxBlockBytes) {
    std::fclose(file);
    SetReason(report, "the file is too large (more than 2 GiB)");
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  const size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
  std::fclose(file);
  if (got != bytes.size()) {
    SetReason(report, "the file could not be read to its end");
    return false;
  }
  return true;
}

// The codecs' part: sniff, check the size, decode.
PictureOpenStatus DecodeBytes(const uint8_t* data, size_t size, const PictureOpenOptions& options, DibImage& image,
                              PictureOpenReport& report) {
  PictureHeader header;
  const bool complete = ReadPictureHeader(data, size, header);
  report.format = header.format;
  if (header.format == PictureFormat::kUnknown) {
    SetReason(report, "not a picture file that can be read (BMP, PNG, JPEG, GIF, TIFF, WebP, HEIC, AVIF)");
    return PictureOpenStatus::kRefused;
  }
  if (!complete) {
    std::snprintf(report.reason, sizeof report.reason, "%s file is cut off or damaged in its header",
                  PictureFormatName(header.format));
    return PictureOpenStatus::kRefused;
  }
  report.stored_width = header.width;
  report.stored_height = header.height;
  // No decoder is asked for a picture that could not be held: the size the header
  // claims is checked here, at its stored depth, before anything is allocated for it.
  // (HEIC and AVIF keep their size in their boxes; their decoder checks it.)
  const int32_t kind = header.gray ? kPixelGray : kPixelColour;
  if (header.width > 0 && KindBlockSize(kind, header.width, header.height) < 0) {
    SetTooLargeReason(report, header.width, header.height, kind);
    return PictureOpenStatus::kRefused;
  }
  if ((header.format == PictureFormat::kHeic || header.format == PictureFormat::kAvif) &&
      !IsoBoxesComplete(data, size)) {
    std::snprintf(report.reason, sizeof report.reason, "%s file is cut off", PictureFormatName(header.format));
    return PictureOpenStatus::kRefused;
  }
  if (header.format == PictureFormat::kPng && !PngChunksComplete(data, size)) {
    std::snprintf(report.reason, sizeof report.reason, "%s file is cut off", PictureFormatName(header.format));
    return PictureOpenStatus::kRefused;
  }
  if (header.format == PictureFormat::kGif && GifFrameLacksColourTable(data, size)) {
    SetReason(report, "GIF file has no colour table");
    return PictureOpenStatus::kRefused;
  }
  if (options.cancel != nullptr && *options.cancel != 0) {
    SetReason(report, "the open was cancelled");
    report.status = PictureOpenStatus::kCancelled;
    return PictureOpenStatus::kCancelled;
  }
  // The BMP variants are ours on both platforms; the rest goes to the platform's codecs.
  PictureOpenStatus result = PictureOpenStatus::kRefused;
  if (header.format == PictureFormat::kBmp) {
    PictureSink sink(options, header.format, report);
    result = DecodeBmpVariant(data, size, sink, image);
  } else {
    result = DecodeWithPlatformCodecs(data, size, header, options, image, report);
  }
  if (result != PictureOpenStatus::kOpened) {
    report.status =
        result == PictureOpenStatus::kCancelled ? PictureOpenStatus::kCancelled : PictureOpenStatus::kRefused;
    return result;
  }
  report.route = PictureRoute::kPlatformCodecs;
  report.status = PictureOpenStatus::kOpened;
  report.reason[0] = '\0';
  return PictureOpenStatus::kOpened;
}

// What the report says of a file our BMP reader took.
PictureOpenStatus OpenedByBmpReader(PictureOpenReport& report) {
  report.format = PictureFormat::kBmp;
  report.route = PictureRoute::kBmpReader;
  report.decoder = "MirvakScr BMP reader";
  report.stored_width = report.bmp.width;
  report.stored_height = report.bmp.height;
  report.status = PictureOpenStatus::kOpened;
  return PictureOpenStatus::kOpened;
}

// The BMP reader's refusal, when the codecs are not asked.
PictureOpenStatus RefuseAsBmp(PictureOpenReport& report) {
  report.format = PictureFormat::kBmp;
  SetReason(report, BmpRefusalReason(report.bmp.status));
  return PictureOpenStatus::kRefused;
}

// A BMP that ends inside its headers is refused by the codecs too; the reader's words
// say so better than a decoder's. Other refusals keep the codecs' reason.
PictureOpenStatus KeepReadersReason(PictureOpenStatus result, PictureOpenReport& report) {
  if (result == PictureOpenStatus::kRefused && report.format == PictureFormat::kBmp &&
      (report.bmp.status == BmpLoadStatus::kTooShort || report.bmp.status == BmpLoadStatus::kNoInfoHeader)) {
    SetReason(report, BmpRefusalReason(report.bmp.status));
  }
  return result;
}

}  // namespace

const char* BmpRefusalReason(BmpLoadStatus status) {
  switch (status) {
    case BmpLoadStatus::kLoaded: return "loaded";
    case BmpLoadStatus::kNotAFile: return "no such file (or not a regular file)";
    case BmpLoadStatus::kTooShort: return "not a BMP file (too short for a file header)";
    case BmpLoadStatus::kCannotOpen: return "the file cannot be opened for reading";
    case BmpLoadStatus::kNotBmp: return "not a BMP file";
    case BmpLoadStatus::kReadFailed: return "the file could not be read to its end";
    case BmpLoadStatus::kNoInfoHeader: return "the file ends inside its header";
    case BmpLoadStatus::kUnsupportedHeader: return "only BMP files with the 40-byte BITMAPINFOHEADER are supported";
    case BmpLoadStatus::kBadWidth: return "the picture's width is not positive";
    case BmpLoadStatus::kZeroHeight: return "the picture's height is 0";
    case BmpLoadStatus::kCompressed: return "compressed BMP files are not supported";
    case BmpLoadStatus::kUnsupportedBitCount: return "the BMP's bit count is not supported";
    case BmpLoadStatus::kTruncated: return "the file ends before its pixels";
    case BmpLoadStatus::kTooLarge: return "the picture is too large (more than 2 GiB)";
    case BmpLoadStatus::kOutOfMemory: return "not enough memory to read it";
  }
  return "refused";
}

PictureOpenStatus OpenPicture(const char* path, DibImage* image, PictureOpenReport* report) {
  return OpenPicture(path, PictureOpenOptions{}, image, report);
}

PictureOpenStatus OpenPictureBytes(const uint8_t* data, int64_t size, DibImage* image, PictureOpenReport* report) {
  return OpenPictureBytes(data, size, PictureOpenOptions{}, image, report);
}

PictureOpenStatus OpenPicture(const char* path, const PictureOpenOptions& options, DibImage* image,
                              PictureOpenReport* report) {
  PictureOpenReport local;
  PictureOpenReport& out = report != nullptr ? *report : local;
  out = PictureOpenReport{};
  if (image == nullptr || path == nullptr) {
    SetReason(out, "no picture named");
    return PictureOpenStatus::kRefused;
  }
  if (LoadBmpFile(*image, path, &out.bmp) == BmpLoadStatus::kLoaded) {
    return OpenedByBmpReader(out);
  }
  if (out.bmp.status == BmpLoadStatus::kNotAFile || out.bmp.status == BmpLoadStatus::kCannotOpen) {
    SetReason(out, BmpRefusalReason(out.bmp.status));
    return PictureOpenStatus::kRefused;
  }
  if (!CodecsMayRead(out.bmp.status)) return RefuseAsBmp(out);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, out)) return PictureOpenStatus::kRefused;
  return KeepReadersReason(DecodeBytes(bytes.data(), bytes.size(), options, *image, out), out);
}

PictureOpenStatus OpenPictureBytes(const uint8_t* data, int64_t size, const PictureOpenOptions& options,
                                   DibImage* image, PictureOpenReport* report) {
  PictureOpenReport local;
  PictureOpenReport& out = report != nullptr ? *report : local;
  out = PictureOpenReport{};
  if (image == nullptr || data == nullptr || size < 0) {
    SetReason(out, "no picture given");
    return PictureOpenStatus::kRefused;
  }
  if (LoadBmpBytes(*image, data, size, &out.bmp) == BmpLoadStatus::kLoaded) {
    return OpenedByBmpReader(out);
  }
  if (!CodecsMayRead(out.bmp.status)) return RefuseAsBmp(out);
  if (size > kMaxBlockBytes) {
    SetReason(out, "the file is too large (more than 2 GiB)");
    return PictureOpenStatus::kRefused;
  }
  return KeepReadersReason(DecodeBytes(data, static_cast<size_t>(size), options, *image, out), out);
}

const char* const* PictureExtensions() {
  static const char* const extensions[] = {".bmp", ".jpg", ".jpeg", ".png", ".gif", ".tif", ".tiff",
                                              ".webp", ".heic", ".heif", ".avif", nullptr};
  return extensions;
}

bool HasPictureExtension(const char* name) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* const* e = PictureExtensions(); *e != nullptr; ++e) {
    const size_t n = std::strlen(*e);
    if (length <= n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[length - n + i])) == (*e)[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace mirvak
