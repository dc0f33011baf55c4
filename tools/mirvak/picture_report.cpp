// The reader's statuses and findings, worded for mirvak info and its errors.
#include "tools/mirvak/picture_report.h"

#include <cstdio>
#include <vector>

namespace mirvak::tool {

namespace {

const char* RouteName(BmpPixelRoute route) {
  switch (route) {
    case BmpPixelRoute::kInPlace: return "taken in place";
    case BmpPixelRoute::kRearranged: return "rearranged";
    case BmpPixelRoute::kConverted: return "converted";
    default: return "refused";
  }
}

// The mends, each in words.
std::vector<std::string> Mends(const BmpLoadReport& report) {
  std::vector<std::string> mends;
  if (report.top_down) mends.push_back("top-down rows");
  if (report.short_table) {
    mends.push_back("short colour table (" + std::to_string(report.table_entries) + " of " +
                    std::to_string(ColourTableEntries(report.bit_count)) + " entries)");
  }
  if (report.pixel_gap) mends.push_back("offset to the pixels");
  if (report.bilevel_inverted) mends.push_back("two-level table made black, white (bits inverted)");
  return mends;
}

}  // namespace

std::string RefusalReason(BmpLoadStatus status, int32_t bit_count) {
  switch (status) {
    case BmpLoadStatus::kLoaded: return "loaded";
    case BmpLoadStatus::kNotAFile: return "no such file (or not a regular file)";
    case BmpLoadStatus::kTooShort: return "not a BMP file (too short for a file header)";
    case BmpLoadStatus::kCannotOpen: return "the file cannot be opened for reading";
    case BmpLoadStatus::kNotBmp: return "not a BMP file";
    case BmpLoadStatus::kReadFailed: return "the file could not be read to its end";
    case BmpLoadStatus::kNoInfoHeader: return "the file ends inside its header";
    case BmpLoadStatus::kUnsupportedHeader:
      return "only BMP files with the 40-byte BITMAPINFOHEADER are supported";
    case BmpLoadStatus::kBadWidth: return "the picture's width is not positive";
    case BmpLoadStatus::kZeroHeight: return "the picture's height is 0";
    case BmpLoadStatus::kCompressed: return "compressed BMP files are not supported";
    case BmpLoadStatus::kUnsupportedBitCount:
      return std::to_string(bit_count) + "-bit pixels are not supported (only 1, 4, 8, 16 and 24)";
    case BmpLoadStatus::kTruncated: return "the file ends before its pixels";
    case BmpLoadStatus::kTooLarge: return "the picture is too large (more than 2 GiB)";
    case BmpLoadStatus::kOutOfMemory: return "not enough memory to read it";
  }
  return "refused";
}

const char* KindName(int32_t kind) {
  switch (kind) {
    case kPixelBilevel: return "bilevel";
    case kPixelGray: return "gray";
    case kPixelColour: return "colour";
    default: return "none";
  }
}

std::string PictureLine(const std::string& path, const BmpLoadReport& report, const DibImage& image) {
  std::string line = path + ": " + std::to_string(image.Width()) + " x " + std::to_string(image.Height()) +
                     ", " + std::to_string(report.bit_count) + "-bit file, " + KindName(image.Kind()) +
                     ", " + RouteName(report.route);
  const std::vector<std::string> mends = Mends(report);
  for (size_t i = 0; i < mends.size(); ++i) line += (i == 0 ? "; mended: " : ", ") + mends[i];
  return line;
}

std::string PictureJson(const std::string& path, const BmpLoadReport& report, const DibImage& image) {
  std::string json = "{\"file\":" + JsonString(path);
  if (report.status != BmpLoadStatus::kLoaded) {
    return json + ",\"error\":" + JsonString(RefusalReason(report.status, report.bit_count)) + "}";
  }
  json += ",\"width\":" + std::to_string(image.Width()) + ",\"height\":" + std::to_string(image.Height()) +
          ",\"bit_count\":" + std::to_string(report.bit_count) + ",\"kind\":" + JsonString(KindName(image.Kind())) +
          ",\"pixels\":" + JsonString(RouteName(report.route)) + ",\"mended\":[";
  const std::vector<std::string> mends = Mends(report);
  for (size_t i = 0; i < mends.size(); ++i) json += (i == 0 ? "" : ",") + JsonString(mends[i]);
  return json + "]}";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace mirvak::tool
