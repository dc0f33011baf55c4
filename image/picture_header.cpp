// Signature and size sniffing for the five formats, every read bounds-checked.
#include "image/picture_header.h"

#include <cstring>

namespace mirvak {

namespace {

constexpr int64_t kMaxSide = 2147483647;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

// Sets the size when both sides are positive and fit 31 bits.
bool SetSize(PictureHeader& header, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  return true;
}

bool ReadBmp(const uint8_t* data, size_t size, PictureHeader& header) {
  if (size < 14 + 16) return false;
  const uint32_t info_size = Le32(data + 14);
  if (info_size == 12) {
    // The OS/2 core header: 16-bit sides.
    return SetSize(header, Le16(data + 18), Le16(data + 20));
  }
  // Header sizes the format has (up to V5's 124 bytes), pixels inside the file, and a
  // colour table of at most 256 entries: a decoder handed a table count of four
  // thousand million allocates for it before it finds the file too short.
  if (info_size < 16 || info_size > 124 || size < 14 + 24) return false;
  if (Le32(data + 10) > size) return false;
  if (info_size >= 40 && size >= 14 + 36 && Le32(data + 46) > 256) return false;
  const auto width = static_cast<int32_t>(Le32(data + 18));
  const auto height = static_cast<int32_t>(Le32(data + 22));
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  return SetSize(header, width, rows);
}

bool ReadPng(const uint8_t* data, size_t size, PictureHeader& header) {
  // The signature, then the IHDR chunk: length 13, type, width, height, depth, colour type.
  if (size < 8 + 8 + 13) return false;
  if (Be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const uint8_t colour_type = data[25];
  header.gray = colour_type == 0 || colour_type == 4;
  return SetSize(header, Be32(data + 16), Be32(data + 20));
}

// Whether an APP1 payload is an Exif block.
bool IsExif(const uint8_t* payload, size_t size) { return size >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0; }

// A JPEG's segments up to its first scan. The frame header gives the size; the first
// Exif APP1 segment gives the orientation, before the frame header or after it, and
// later Exif segments are ignored, as photo viewers read such files.
bool ReadJpeg(const uint8_t* data, size_t size, PictureHeader& header) {
  size_t at = 2;
  bool framed = false;
  bool exif_seen = false;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return framed;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return framed;  // end, or the first scan
    const size_t length = Be16(data + at + 2);
    if (length < 2 || at + 2 + length > size) return framed;
    const uint8_t* payload = data + at + 4;
    const size_t payload_size = length - 2;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !framed) {
      // Precision, height, width, component count.
      if (payload_size < 6) return false;
      header.gray = payload[5] == 1;
      if (!SetSize(header, Be16(payload + 3), Be16(payload + 1))) return false;
      framed = true;
    }
    if (marker == 0xE1 && !exif_seen && IsExif(payload, payload_size)) {
      exif_seen = true;
      header.orientation = ExifOrientation(payload, payload_size);
    }
    at += 2 + length;
  }
  return framed;
}

// The first frame's own size (the picture is that frame alone): past the logical
// screen, its global colour table and the extension blocks to the image descriptor.
bool ReadGif(const uint8_t* data, size_t size, PictureHeader& header) {
  if (size < 13) return false;
  size_t at = 13;
  if ((data[10] & 0x80) != 0) at += size_t{3} << ((data[10] & 7) + 1);
  while (at < size) {
    if (data[at] == 0x2C) {
      if (at + 10 > size) return false;
      return SetSize(header, Le16(data + at + 5), Le16(data + at + 7));
    }
    if (data[at] != 0x21 || at + 2 > size) return false;
    at += 2;
    while (at < size && data[at] != 0) at += 1 + static_cast<size_t>(data[at]);
    ++at;
  }
  return false;
}

// The first image file directory's ImageWidth, ImageLength, PhotometricInterpretation
// and SamplesPerPixel.
bool ReadTiff(const uint8_t* data, size_t size, PictureHeader& header) {
  if (size < 8) return false;
  const bool little = data[0] == 'I';
  const auto u16 = [little](const uint8_t* p) { return little ? Le16(p) : Be16(p); };
  const auto u32 = [little](const uint8_t* p) { return little ? Le32(p) : Be32(p); };
  const uint32_t ifd = u32(data + 4);
  if (ifd < 8 || ifd > size - 2) return false;
  const uint32_t entries = u16(data + ifd);
  if (entries > (size - ifd - 2) / 12) return false;
  int64_t width = 0;
  int64_t height = 0;
  int64_t photometric = -1;
  int64_t samples = 1;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = data + ifd + 2 + 12 * static_cast<size_t>(i);
    const uint32_t tag = u16(entry);
    const uint32_t type = u16(entry + 2);
    // A SHORT value sits in the first two bytes of the value field, a LONG fills it.
    int64_t value = -1;
    if (type == 3) value = u16(entry + 8);
    if (type == 4) value = u32(entry + 8);
    if (value < 0) continue;
    if (tag == 256) width = value;
    if (tag == 257) height = value;
    if (tag == 262) photometric = value;
    if (tag == 277) samples = value;
    if (tag == 274) header.orientation = value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 1;
  }
  header.gray = (photometric == 0 || photometric == 1) && samples <= 2;
  return SetSize(header, width, height);
}

// The RIFF container's first chunk: a lossy frame ("VP8 "), a lossless one ("VP8L") or
// the extended header ("VP8X") with the canvas size.
bool ReadWebp(const uint8_t* data, size_t size, PictureHeader& header) {
  if (size < 30) return false;
  if (std::memcmp(data + 12, "VP8 ", 4) == 0) {
    if (data[23] != 0x9D || data[24] != 0x01 || data[25] != 0x2A) return false;
    return SetSize(header, Le16(data + 26) & 0x3FFF, Le16(data + 28) & 0x3FFF);
  }
  if (std::memcmp(data + 12, "VP8L", 4) == 0) {
    if (data[20] != 0x2F) return false;
    const uint32_t bits = Le32(data + 21);
    return SetSize(header, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (std::memcmp(data + 12, "VP8X", 4) == 0) {
    const uint32_t width = Le16(data + 24) | static_cast<uint32_t>(data[26]) << 16;
    const uint32_t height = Le16(data + 27) | static_cast<uint32_t>(data[29]) << 16;
    return SetSize(header, int64_t{width} + 1, int64_t{height} + 1);
  }
  return false;
}

// The brands of an ISO base media file's "ftyp" box (major brand, then compatible
// ones) that name HEIF pictures.
PictureFormat HeifBrand(const uint8_t* data, size_t size) {
  if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return PictureFormat::kUnknown;
  size_t box = Be32(data);
  if (box < 16 || box > size) box = size < 64 ? size : 64;
  bool heif = false;
  for (size_t at = 8; at + 4 <= box; at += 4) {
    if (at == 12) continue;  // the minor version
    const uint8_t* brand = data + at;
    if (std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0) return PictureFormat::kAvif;
    if (std::memcmp(brand, "heic", 4) == 0 || std::memcmp(brand, "heix", 4) == 0 ||
        std::memcmp(brand, "hevc", 4) == 0 || std::memcmp(brand, "heim", 4) == 0 ||
        std::memcmp(brand, "heis", 4) == 0 || std::memcmp(brand, "hevx", 4) == 0) {
      return PictureFormat::kHeic;
    }
    if (std::memcmp(brand, "mif1", 4) == 0 || std::memcmp(brand, "msf1", 4) == 0) heif = true;
  }
  return heif ? PictureFormat::kHeic : PictureFormat::kUnknown;
}

}  // namespace

const char* PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp: return "BMP";
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kTiff: return "TIFF";
    case PictureFormat::kWebp: return "WebP";
    case PictureFormat::kHeic: return "HEIC";
    case PictureFormat::kAvif: return "AVIF";
    default: return "unknown";
  }
}

bool GifFrameLacksColourTable(const uint8_t* data, size_t size) {
  // Signature (6), logical screen descriptor (7): its flags' top bit is the global table.
  if (data == nullptr || size < 13) return false;
  if ((data[10] & 0x80) != 0) return false;
  size_t at = 13;
  while (at < size) {
    if (data[at] == 0x2C) {
      // Image descriptor: left, top, width, height (2 bytes each), then its flags.
      return at + 9 < size && (data[at + 9] & 0x80) == 0;
    }
    if (data[at] != 0x21 || at + 2 > size) return false;
    at += 2;  // introducer and label, then sub-blocks up to an empty one
    while (at < size && data[at] != 0) at += 1 + static_cast<size_t>(data[at]);
    ++at;
  }
  return false;
}

bool IsoBoxesComplete(const uint8_t* data, size_t size) {
  if (data == nullptr) return false;
  size_t at = 0;
  while (size - at >= 8) {
    uint64_t box = Be32(data + at);
    if (box == 1) {  // a 64-bit size follows the type
      if (size - at < 16) return false;
      box = static_cast<uint64_t>(Be32(data + at + 8)) << 32 | Be32(data + at + 12);
    } else if (box == 0) {
      return true;  // the last box, to the end of the file
    }
    if (box < 8 || box > size - at) return false;
    at += static_cast<size_t>(box);
  }
  return at == size;
}

bool PngChunksComplete(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8) return false;
  size_t at = 8;
  // Each chunk is its 4-byte length, 4-byte type, data and 4-byte checksum.
  while (size - at >= 12) {
    const uint64_t length = Be32(data + at);
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + static_cast<size_t>(length);
  }
  return false;  // the chunks ran out before the end chunk
}

int32_t ExifOrientation(const uint8_t* payload, size_t size) {
  // "Exif\0\0", then a TIFF header: byte order, 42, offset of IFD0 (from the TIFF header).
  if (size < 6 + 8 || std::memcmp(payload, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = payload + 6;
  const size_t tiff_size = size - 6;
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
    return 1;
  }
  const auto u16 = [little](const uint8_t* p) { return little ? Le16(p) : Be16(p); };
  const auto u32 = [little](const uint8_t* p) { return little ? Le32(p) : Be32(p); };
  if (u16(tiff + 2) != 42) return 1;
  const uint32_t ifd = u32(tiff + 4);
  if (ifd < 8 || ifd > tiff_size - 2) return 1;
  const uint32_t entries = u16(tiff + ifd);
  // A count larger than the entries the block holds is read as far as entries go, as
  // photo viewers read it.
  const uint32_t present = static_cast<uint32_t>((tiff_size - ifd - 2) / 12);
  const uint32_t readable = entries < present ? entries : present;
  for (uint32_t i = 0; i < readable; ++i) {
    const uint8_t* entry = tiff + ifd + 2 + 12 * static_cast<size_t>(i);
    if (u16(entry) != 0x0112) continue;
    // Orientation is one SHORT.
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
    const uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 1;
  }
  return 1;
}

bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader& header) {
  header = PictureHeader{};
  if (data == nullptr || size < 4) return false;
  if (data[0] == 'B' && data[1] == 'M') {
    header.format = PictureFormat::kBmp;
    return ReadBmp(data, size, header);
  }
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    header.format = PictureFormat::kPng;
    return ReadPng(data, size, header);
  }
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    header.format = PictureFormat::kJpeg;
    return ReadJpeg(data, size, header);
  }
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
    header.format = PictureFormat::kGif;
    return ReadGif(data, size, header);
  }
  if (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0) {
    header.format = PictureFormat::kTiff;
    return ReadTiff(data, size, header);
  }
  if (size >= 16 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    header.format = PictureFormat::kWebp;
    return ReadWebp(data, size, header);
  }
  const PictureFormat heif = HeifBrand(data, size);
  if (heif != PictureFormat::kUnknown) {
    header.format = heif;
    return true;
  }
  return false;
}

}  // namespace mirvak
