// The BMP reader (with normalisation into the three pixel kinds) and writer.
#include "image/bmp_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/dib_image.h"

namespace mirvak {

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kInfoHeaderBytes = 40;

// Size of a file as the file system reports it, or -1.
int64_t FileSize(const char* path) {
#ifdef _WIN32
  struct _stat64 info;
  if (_stat64(path, &info) != 0) return -1;
#else
  struct stat info;
  if (stat(path, &info) != 0) return -1;
#endif
  if ((info.st_mode & S_IFMT) != S_IFREG) return -1;
  return static_cast<int64_t>(info.st_size);
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Stored row bytes of a file row, by bit count; -1 for a bit count the reader refuses.
int64_t FileStride(int32_t bit_count, int64_t w) {
  switch (bit_count) {
    case 1: return ((w + 31) / 32) * 4;
    case 4: return (((w + 1) / 2 + 3) / 4) * 4;
    case 8: return ((w + 3) / 4) * 4;
    case 16: return ((2 * w + 3) / 4) * 4;
    case 24: return ((3 * w + 3) / 4) * 4;
    default: return -1;
  }
}

int32_t FullTableEntries(int32_t bit_count) {
  return bit_count <= 8 ? 1 << bit_count : 0;
}

// What the header test found out about the buffer's layout.
struct FileLayout {
  int32_t bit_count = 0;
  int32_t width = 0;
  int32_t height = 0;         // always positive; top_down tells the file's order
  bool top_down = false;
  int32_t table_entries = 0;  // entries actually stored in the file
  int64_t row_offset = 0;     // offset of the first stored row in the buffer
  int64_t stride = 0;
  // Full table, rows right after it, bottom-up: the buffer can become the block.
  bool standard = false;
};

// The header test. Returns false for a buffer the reader refuses.
bool ParseLayout(const uint8_t* buffer, int64_t n, uint32_t off_bits, FileLayout& layout) {
  if (n < kInfoHeaderBytes) return false;
  BitmapInfoHeader info;
  std::memcpy(&info, buffer, sizeof info);
  if (info.biSize != kInfoHeaderBytes || info.biWidth <= 0 || info.biHeight == 0 ||
      info.biCompression != kBiRgb) {
    return false;
  }
  const int32_t bit_count = info.biBitCount;
  const int64_t stride = FileStride(bit_count, info.biWidth);
  if (stride < 0) return false;

  const int64_t height = info.biHeight < 0 ? -static_cast<int64_t>(info.biHeight) : info.biHeight;
  if (height > std::numeric_limits<int32_t>::max()) return false;

  // Writers may store fewer table entries than the depth allows (biClrUsed), and
  // may leave a gap before the rows (bfOffBits).
  const int32_t full_entries = FullTableEntries(bit_count);
  int32_t entries = full_entries;
  if (full_entries > 0 && info.biClrUsed >= 1 && info.biClrUsed < static_cast<uint32_t>(full_entries)) {
    entries = static_cast<int32_t>(info.biClrUsed);
  }
  const int64_t table_end = kInfoHeaderBytes + 4 * static_cast<int64_t>(entries);
  int64_t row_offset = table_end;
  const int64_t off_in_buffer = static_cast<int64_t>(off_bits) - kFileHeaderBytes;
  if (off_in_buffer > table_end && off_in_buffer < n) row_offset = off_in_buffer;

  // The rows must lie inside the buffer; a stride and height near their extremes
  // would overflow the product, so the test divides instead.
  if (RowsBlockSize(row_offset, stride, height, n) < 0) return false;

  layout.bit_count = bit_count;
  layout.width = info.biWidth;
  layout.height = static_cast<int32_t>(height);
  layout.top_down = info.biHeight < 0;
  layout.table_entries = entries;
  layout.row_offset = row_offset;
  layout.stride = stride;
  layout.standard = entries == full_entries && row_offset == table_end && !layout.top_down;
  return true;
}

// Rebuilds a buffer that deviates from the standard layout (short table, gap before
// the rows, top-down rows) into one that has it: header, full table (missing
// entries black), bottom-up rows right after it. Returns nullptr when memory is short.
uint8_t* StandardiseLayout(const uint8_t* buffer, const FileLayout& layout, int64_t& new_size) {
  const int64_t full_entries = FullTableEntries(layout.bit_count);
  const int64_t row_offset = kInfoHeaderBytes + 4 * full_entries;
  new_size = RowsBlockSize(row_offset, layout.stride, layout.height, kMaxBlockBytes);
  if (new_size < 0) return nullptr;
  auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(new_size), 1));
  if (out == nullptr) return nullptr;

  std::memcpy(out, buffer, kInfoHeaderBytes);
  BitmapInfoHeader info;
  std::memcpy(&info, out, sizeof info);
  info.biHeight = layout.height;
  info.biClrUsed = 0;
  info.biClrImportant = 0;
  std::memcpy(out, &info, sizeof info);
  std::memcpy(out + kInfoHeaderBytes, buffer + kInfoHeaderBytes,
              static_cast<size_t>(4 * layout.table_entries));

  const size_t row_bytes = static_cast<size_t>(layout.stride);
  for (int64_t y = 0; y < layout.height; ++y) {
    const int64_t source_row = layout.top_down ? layout.height - 1 - y : y;
    std::memcpy(out + row_offset + y * layout.stride,
                buffer + layout.row_offset + source_row * layout.stride, row_bytes);
  }
  return out;
}

enum class TableClass { kColour, kIdentityGray, kGray };

TableClass ClassifyTable(const RgbQuad* table, int32_t entries) {
  bool identity = true;
  for (int32_t i = 0; i < entries; ++i) {
    const RgbQuad& e = table[i];
    if (e.rgbBlue != e.rgbGreen || e.rgbBlue != e.rgbRed) return TableClass::kColour;
    if (e.rgbBlue != i) identity = false;
  }
  return identity ? TableClass::kIdentityGray : TableClass::kGray;
}

// Converts the indexed or 16-bit rows of a standard-layout buffer into a new image.
int32_t ConvertInto(DibImage& out, const uint8_t* buffer, const FileLayout& layout,
                    int32_t kind) {
  DibImage converted;
  if (converted.Create(layout.width, layout.height, kind) == 0) return 0;
  const int32_t bit_count = layout.bit_count;
  const RgbQuad* table = reinterpret_cast<const RgbQuad*>(buffer + kInfoHeaderBytes);
  const uint8_t* rows = buffer + kInfoHeaderBytes + 4 * FullTableEntries(bit_count);
  const int32_t w = layout.width;
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t* src = rows + static_cast<int64_t>(y) * layout.stride;
    uint8_t* dst = converted.bits + static_cast<int64_t>(y) * converted.stride;
    for (int32_t x = 0; x < w; ++x) {
      if (bit_count == 16) {
        const uint32_t v = static_cast<uint32_t>(src[2 * x]) | static_cast<uint32_t>(src[2 * x + 1]) << 8;
        dst[3 * x + 0] = static_cast<uint8_t>((v & 0x1F) << 3);
        dst[3 * x + 1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
        dst[3 * x + 2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
        continue;
      }
      // 4-bit: the pixel at even x is the high nibble of its byte.
      const uint32_t index = bit_count == 8 ? src[x]
                             : (x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
      const RgbQuad& entry = table[index];
      if (kind == kPixelGray) {
        dst[x] = entry.rgbBlue;
      } else {
        dst[3 * x + 0] = entry.rgbBlue;
        dst[3 * x + 1] = entry.rgbGreen;
        dst[3 * x + 2] = entry.rgbRed;
      }
    }
  }
  out.MoveFrom(converted);
  out.borrowed = 0;
  return out.block_size;
}

// Normalises a standard-layout buffer of n bytes into image. On success the image
// holds the result and the buffer is either its block (adopted) or freed; on
// failure the buffer is freed and the image is unchanged.
int32_t AdoptStandardBuffer(DibImage& image, uint8_t* buffer, int64_t n, const FileLayout& layout) {
  const int32_t bit_count = layout.bit_count;
  const int64_t pixel_offset = kInfoHeaderBytes + 4 * FullTableEntries(bit_count);
  const int64_t pixel_bytes = layout.stride * layout.height;
  auto* info = reinterpret_cast<BitmapInfoHeader*>(buffer);
  auto* table = reinterpret_cast<RgbQuad*>(buffer + kInfoHeaderBytes);

  int32_t result = 0;
  bool in_place = false;
  switch (bit_count) {
    case 1: {
      // A table whose entry 0 is not black (by its blue byte) is turned into black,
      // white, and the bits inverted, so that the picture keeps its look.
      if (table[0].rgbBlue != 0) {
        table[0].rgbBlue = table[0].rgbGreen = table[0].rgbRed = 0;
        table[1].rgbBlue = table[1].rgbGreen = table[1].rgbRed = 255;
        uint8_t* pixels = buffer + pixel_offset;
        for (int64_t i = 0; i + 4 <= pixel_bytes; i += 4) {
          uint32_t word;
          std::memcpy(&word, pixels + i, 4);
          word = ~word;
          std::memcpy(pixels + i, &word, 4);
        }
      }
      in_place = true;
      break;
    }
    case 4:
    case 8: {
      const TableClass table_class = ClassifyTable(table, FullTableEntries(bit_count));
      if (bit_count == 8 && table_class == TableClass::kIdentityGray) {
        in_place = true;
      } else {
        const int32_t kind = table_class == TableClass::kColour ? kPixelColour : kPixelGray;
        result = ConvertInto(image, buffer, layout, kind);
      }
      break;
    }
    case 16:
      result = ConvertInto(image, buffer, layout, kPixelColour);
      break;
    default:  // 24
      in_place = true;
      break;
  }
  (void)n;

  if (in_place) {
    const int64_t size = pixel_offset + pixel_bytes;
    // GDI refuses a header whose plane count is not 1, and nothing else reads it.
    info->biPlanes = 1;
    image.Attach(buffer, info, bit_count == 24 ? nullptr : table, buffer + pixel_offset,
                 static_cast<int32_t>(size));
    image.stride = static_cast<int32_t>(layout.stride);
    image.borrowed = 0;
    image.adopt_source = 0;
    return image.block_size;
  }
  std::free(buffer);
  image.adopt_source = 0;
  return result;
}

// Takes ownership of a malloc'd buffer holding everything after the file header.
int32_t LoadBuffer(DibImage& image, uint8_t* buffer, int64_t n, uint32_t off_bits) {
  FileLayout layout;
  if (!ParseLayout(buffer, n, off_bits, layout)) {
    std::free(buffer);
    image.adopt_source = 0;
    return 0;
  }
  if (!layout.standard) {
    int64_t standard_size = 0;
    uint8_t* standard = StandardiseLayout(buffer, layout, standard_size);
    std::free(buffer);
    if (standard == nullptr) {
      image.adopt_source = 0;
      return 0;
    }
    buffer = standard;
    n = standard_size;
  }
  return AdoptStandardBuffer(image, buffer, n, layout);
}

}  // namespace

int32_t DibImage::LoadFromBytes(const uint8_t* data, int64_t size) {
  adopt_source = 1;
  if (data == nullptr || size <= 13 || data[0] != 'B' || data[1] != 'M' ||
      size - kFileHeaderBytes > kMaxBlockBytes) {
    adopt_source = 0;
    return 0;
  }
  const int64_t n = size - kFileHeaderBytes;
  // One byte more than asked keeps malloc(0) out of the picture for a bare header.
  auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
  if (buffer == nullptr) {
    adopt_source = 0;
    return 0;
  }
  std::memcpy(buffer, data + kFileHeaderBytes, static_cast<size_t>(n));
  return LoadBuffer(*this, buffer, n, ReadLe32(data + 10));
}

int32_t DibImage::LoadFromFile(const char* path) {
  adopt_source = 1;
  const int64_t size = path != nullptr ? FileSize(path) : -1;
  if (size <= 13 || size - kFileHeaderBytes > kMaxBlockBytes) {
    adopt_source = 0;
    return 0;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    adopt_source = 0;
    return 0;
  }
  uint8_t file_header[kFileHeaderBytes];
  if (std::fread(file_header, 1, sizeof file_header, file) != sizeof file_header ||
      file_header[0] != 'B' || file_header[1] != 'M') {
    std::fclose(file);
    adopt_source = 0;
    return 0;
  }
  const int64_t n = size - kFileHeaderBytes;
  auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
  if (buffer == nullptr) {
    std::fclose(file);
    adopt_source = 0;
    return 0;
  }
  // A 14-byte file has nothing after its header: the read of n = 0 bytes cannot
  // deliver a picture, so it fails like any short read.
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(n), file);
  std::fclose(file);
  if (n == 0 || got != static_cast<size_t>(n)) {
    std::free(buffer);
    adopt_source = 0;
    return 0;
  }
  return LoadBuffer(*this, buffer, n, ReadLe32(file_header + 10));
}

int32_t SaveBmp(const uint8_t* block, int32_t block_size, const char* path) {
  if (block == nullptr || block_size < static_cast<int32_t>(kInfoHeaderBytes) || path == nullptr) {
    return 0;
  }
  BitmapInfoHeader info;
  std::memcpy(&info, block, sizeof info);
  uint32_t off_bits = kFileHeaderBytes + kInfoHeaderBytes;
  if (info.biBitCount == 1 || info.biBitCount == 4 || info.biBitCount == 8) {
    off_bits += 4u << info.biBitCount;
  }
  uint8_t file_header[kFileHeaderBytes] = {};
  const uint32_t file_size = static_cast<uint32_t>(block_size) + kFileHeaderBytes;
  file_header[0] = 'B';
  file_header[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file_header[2 + i] = static_cast<uint8_t>(file_size >> (8 * i));
    file_header[10 + i] = static_cast<uint8_t>(off_bits >> (8 * i));
  }
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(file_header, 1, sizeof file_header, file);
  std::fwrite(block, 1, static_cast<size_t>(block_size), file);
  std::fclose(file);
  return 1;
}

}  // namespace mirvak
