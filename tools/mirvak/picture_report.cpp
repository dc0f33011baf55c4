// The reader's statuses and findings, worded for mirvak info and its errors.
#include "tools/mirvak/picture_report.h"

#include <cstdio>
#include <vector>

namespace mirvak::tool {

namespace {

// The wording is shared by the text line and the JSON "pixels" value, so a change here alters both
// outputs. A route without a case of its own reads "refused".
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
  // The order of these checks is the order in which the mends appear in both outputs. A file that
  // needed none gives an empty list.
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

// bit_count matters for kUnsupportedBitCount alone; with any other status it is ignored.
std::string RefusalReason(BmpLoadStatus status, int32_t bit_count) {
  // The tool names the depth it found; every other reason is the opener's own.
  if (status == BmpLoadStatus::kUnsupportedBitCount) {
    return std::to_string(bit_count) + "-bit pixels are not supported (only 1, 4, 8, 16 and 24)";
  }
  return BmpRefusalReason(status);
}

const char* KindName(int32_t kind) {
  switch (kind) {
    case kPixelBilevel: return "bilevel";
    case kPixelGray: return "gray";
    case kPixelColour: return "colour";
    default: return "none";
  }
}

namespace {

// What the codecs did, after the size and kind: the decoder and the orientation.
std::string CodecPart(const PictureOpenReport& report) {
  std::string part = std::string("by ") + report.decoder;
  // Orientation 1 adds nothing. For any other value the stored size is given too, since it can
  // differ from the size at the start of the line.
  if (report.orientation != 1) {
    part += "; orientation " + std::to_string(report.orientation) + " applied (stored " +
            std::to_string(report.stored_width) + " x " + std::to_string(report.stored_height) + ")";
  }
  return part;
}

}  // namespace

std::string PictureLine(const std::string& path, const PictureOpenReport& report, const DibImage& image) {
  const std::string size = path + ": " + std::to_string(image.Width()) + " x " + std::to_string(image.Height());
  // The route decides the wording, not the format: report.bmp is read only when the BMP reader
  // took the file.
  if (report.route != PictureRoute::kBmpReader) {
    return size + ", " + PictureFormatName(report.format) + " file, " + KindName(image.Kind()) + ", " +
           CodecPart(report);
  }
  std::string line = size + ", " + std::to_string(report.bmp.bit_count) + "-bit BMP file, " + KindName(image.Kind()) +
                     ", " + RouteName(report.bmp.route);
  const std::vector<std::string> mends = Mends(report.bmp);
  // The first mend brings the heading and later ones a comma, so two give "; mended: top-down
  // rows, offset to the pixels" and none leaves the line as it is.
  for (size_t i = 0; i < mends.size(); ++i) line += (i == 0 ? "; mended: " : ", ") + mends[i];
  return line;
}

std::string PictureJson(const std::string& path, const PictureOpenReport& report, const DibImage& image) {
  std::string json = "{\"file\":" + JsonString(path);
  // A refused file must leave here, before the image's size and kind are read; its object holds
  // just "file" and "error".
  if (report.route == PictureRoute::kNone) return json + ",\"error\":" + JsonString(report.reason) + "}";
  json += ",\"format\":" + JsonString(PictureFormatName(report.format)) + ",\"width\":" +
          std::to_string(image.Width()) + ",\"height\":" + std::to_string(image.Height());
  if (report.route != PictureRoute::kBmpReader) {
    return json + ",\"kind\":" + JsonString(KindName(image.Kind())) + ",\"decoder\":" + JsonString(report.decoder) +
           ",\"orientation\":" + std::to_string(report.orientation) + "}";
  }
  json += ",\"bit_count\":" + std::to_string(report.bmp.bit_count) + ",\"kind\":" + JsonString(KindName(image.Kind())) +
          ",\"pixels\":" + JsonString(RouteName(report.bmp.route)) + ",\"mended\":[";
  const std::vector<std::string> mends = Mends(report.bmp);
  // Without mends the array is still written, as "mended":[].
  for (size_t i = 0; i < mends.size(); ++i) json += (i == 0 ? "" : ",") + JsonString(mends[i]);
  return json + "]}";
}

namespace {

// The length of the well-formed UTF-8 character at text[i] (1 to 4), or 0 when the bytes
// there are not one: a stray continuation byte, an overlong form, a surrogate, a code
// point above U+10FFFF, or a character cut short.
size_t Utf8Length(const std::string& text, size_t i) {
  // Reading past the end gives 0, which no continuation range accepts, so a character cut short
  // fails the checks below without a separate length test.
  const auto byte = [&text](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
  const unsigned lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;  // the allowed range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte alone settles the special cases: E0 80 would be overlong, ED A0 begins the
    // surrogates at U+D800, F0 80 would be overlong, and F4 90 would pass U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // Comparing the first byte is enough, since every byte of a longer UTF-8 character is 0x80 or
    // above.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

}  // namespace mirvak::tool
