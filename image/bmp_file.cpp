// The BMP reader (with normalisation into the three pixel kinds) and writer.
#include "image/bmp_file.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/block_memory.h"
#include "image/bmp_load.h"
#include "image/dib_image.h"
#include "image/file_path.h"

namespace mirvak {

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kInfoHeaderBytes = 40;

// Size of a file as the file system reports it, or -1.
int64_t FileSize(const char* path) { return RegularFileSize(path); }

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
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

// The header test: kLoaded for a buffer the reader takes, else the test it failed.
BmpLoadStatus ParseLayout(const uint8_t* buffer, int64_t n, uint32_t off_bits, FileLayout& layout) {
  if (n < kInfoHeaderBytes) return BmpLoadStatus::kNoInfoHeader;
  BitmapInfoHeader info;
  std::memcpy(&info, buffer, sizeof info);
  if (info.biSize != kInfoHeaderBytes) return BmpLoadStatus::kUnsupportedHeader;
  if (info.biWidth <= 0) return BmpLoadStatus::kBadWidth;
  if (info.biHeight == 0) return BmpLoadStatus::kZeroHeight;
  if (info.biCompression != kBiRgb) return BmpLoadStatus::kCompressed;
  const int32_t bit_count = info.biBitCount;
  const int64_t stride = RowStride(bit_count, info.biWidth);
  if (stride < 0) return BmpLoadStatus::kUnsupportedBitCount;

  const int64_t height = info.biHeight < 0 ? -static_cast<int64_t>(info.biHeight) : info.biHeight;
  if (height > std::numeric_limits<int32_t>::max()) return BmpLoadStatus::kTooLarge;

  // Writers may store fewer table entries than the depth allows (biClrUsed), and
  // may leave a gap before the rows (bfOffBits).
  const int32_t full_entries = ColourTableEntries(bit_count);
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
  if (RowsBlockSize(row_offset, stride, height, n) < 0) return BmpLoadStatus::kTruncated;

  layout.bit_count = bit_count;
  layout.width = info.biWidth;
  layout.height = static_cast<int32_t>(height);
  layout.top_down = info.biHeight < 0;
  layout.table_entries = entries;
  layout.row_offset = row_offset;
  layout.stride = stride;
  layout.standard = entries == full_entries && row_offset == table_end && !layout.top_down;
  return BmpLoadStatus::kLoaded;
}

// Rebuilds a buffer that deviates from the standard layout (short table, gap before
// the rows, top-down rows) into one that has it: header, full table (missing
// entries black), bottom-up rows right after it. Returns nullptr when memory is short
// or, with new_size -1, when the rebuilt block would be too large.
uint8_t* StandardiseLayout(const uint8_t* buffer, const FileLayout& layout, int64_t& new_size) {
  const int64_t full_entries = ColourTableEntries(layout.bit_count);
  const int64_t row_offset = kInfoHeaderBytes + 4 * full_entries;
  new_size = RowsBlockSize(row_offset, layout.stride, layout.height, kMaxBlockBytes);
  if (new_size < 0) return nullptr;
  uint8_t* const out = AllocateBlock(static_cast<size_t>(new_size), true);
  if (out == nullptr) return nullptr;

  std::memcpy(out, buffer, kInfoHeaderBytes);
  BitmapInfoHeader info;
  std::memcpy(&info, out, sizeof info);
  info.biHeight = layout.height;
  info.biClrUsed = 0;
  info.biClrImportant = 0;
  std::memcpy(out, &info, sizeof info);
  std::memcpy(out + kInfoHeaderBytes, buffer + kInfoHeaderBytes,
              4 * static_cast<size_t>(layout.table_entries));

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
BmpLoadStatus ConvertInto(DibImage& out, const uint8_t* buffer, const FileLayout& layout,
                          int32_t kind) {
  DibImage converted;
  if (converted.Create(layout.width, layout.height, kind) == 0) {
    return KindBlockSize(kind, layout.width, layout.height) < 0 ? BmpLoadStatus::kTooLarge
                                                                 : BmpLoadStatus::kOutOfMemory;
  }
  const int32_t bit_count = layout.bit_count;
  const RgbQuad* table = reinterpret_cast<const RgbQuad*>(buffer + kInfoHeaderBytes);
  const uint8_t* rows = buffer + kInfoHeaderBytes + 4 * static_cast<int64_t>(ColourTableEntries(bit_count));
  const int32_t w = layout.width;
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t* src = rows + static_cast<int64_t>(y) * layout.stride;
    uint8_t* dst = converted.bits + static_cast<int64_t>(y) * converted.stride;
    for (int32_t x = 0; x < w; ++x) {
      if (bit_count == 16) {
        const uint8_t* pixel = src + 2 * static_cast<int64_t>(x);
        const uint32_t v = static_cast<uint32_t>(pixel[0]) | static_cast<uint32_t>(pixel[1]) << 8;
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
  return BmpLoadStatus::kLoaded;
}

// Normalises a standard-layout buffer of n bytes into image. On success the image
// holds the result and the buffer is either its block (adopted) or freed; on
// failure the buffer is freed and the image is unchanged.
BmpLoadStatus AdoptStandardBuffer(DibImage& image, uint8_t* buffer, const FileLayout& layout,
                                  BmpLoadReport& report) {
  const int32_t bit_count = layout.bit_count;
  const int64_t pixel_offset = kInfoHeaderBytes + 4 * static_cast<int64_t>(ColourTableEntries(bit_count));
  const int64_t pixel_bytes = layout.stride * layout.height;
  auto* info = reinterpret_cast<BitmapInfoHeader*>(buffer);
  auto* table = reinterpret_cast<RgbQuad*>(buffer + kInfoHeaderBytes);

  BmpLoadStatus result = BmpLoadStatus::kLoaded;
  bool in_place = false;
  switch (bit_count) {
    case 1: {
      // A table whose entry 0 is not black (by its blue byte) is turned into black,
      // white, and the bits inverted, so that the picture keeps its look.
      if (table[0].rgbBlue != 0) {
        report.bilevel_inverted = true;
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
      const TableClass table_class = ClassifyTable(table, ColourTableEntries(bit_count));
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

  if (in_place) {
    const int64_t size = pixel_offset + pixel_bytes;
    // GDI refuses a header whose plane count is not 1, and nothing else reads it.
    info->biPlanes = 1;
    image.Attach(buffer, info, bit_count == 24 ? nullptr : table, buffer + pixel_offset,
                 static_cast<int32_t>(size));
    image.stride = static_cast<int32_t>(layout.stride);
    image.borrowed = 0;
    image.adopt_source = 0;
    return BmpLoadStatus::kLoaded;
  }
  std::free(buffer);
  image.adopt_source = 0;
  if (result == BmpLoadStatus::kLoaded) report.route = BmpPixelRoute::kConverted;
  return result;
}

// The status of a refusal, with adopt_source reset as after every read.
BmpLoadStatus Refuse(DibImage& image, BmpLoadStatus status) {
  image.adopt_source = 0;
  return status;
}

// Where the bytes after the 14-byte file header come from: an open file, or a whole
// file already in memory. Read copies the next count bytes to out and is false when
// fewer than that arrive.
struct ByteSource {
  std::FILE* file = nullptr;       // read from here when set
  const uint8_t* bytes = nullptr;  // else copied from here: size bytes in all
  int64_t size = 0;
  int64_t position = 0;

  bool Read(uint8_t* out, int64_t count) {
    if (count <= 0) return true;
    if (file != nullptr) return std::fread(out, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    if (count > size - position) return false;
    std::memcpy(out, bytes + position, static_cast<size_t>(count));
    position += count;
    return true;
  }
};

#ifdef MIRVAK_TEST_HOOKS
void (*before_buffer_read)(const char* path) = nullptr;
void (*after_open)(const char* path) = nullptr;
#endif

// Reads and normalises the n bytes after the file header: the BITMAPINFOHEADER first,
// then only as many bytes as it calls for (table, any gap before the rows, the rows),
// so that a file far longer than its picture costs neither time nor memory. The result
// is the same as reading all n bytes: nothing past the last row is ever looked at.
BmpLoadStatus LoadFromSource(DibImage& image, ByteSource& source, int64_t n, uint32_t off_bits,
                             const char* path, BmpLoadReport& report) {
  uint8_t info_bytes[kInfoHeaderBytes] = {};
  if (n >= kInfoHeaderBytes) {
    if (!source.Read(info_bytes, kInfoHeaderBytes)) return Refuse(image, BmpLoadStatus::kReadFailed);
    // Known even when the depth is what the reader refuses.
    BitmapInfoHeader info;
    std::memcpy(&info, info_bytes, sizeof info);
    report.bit_count = info.biBitCount;
  }
  FileLayout layout;
  const BmpLoadStatus parsed = ParseLayout(info_bytes, n, off_bits, layout);
  if (parsed != BmpLoadStatus::kLoaded) return Refuse(image, parsed);
  report.width = layout.width;
  report.height = layout.height;
  report.table_entries = layout.table_entries;
  report.top_down = layout.top_down;
  report.short_table = layout.table_entries < ColourTableEntries(layout.bit_count);
  report.pixel_gap = layout.row_offset > kInfoHeaderBytes + 4 * static_cast<int64_t>(layout.table_entries);
  report.route = layout.standard ? BmpPixelRoute::kInPlace : BmpPixelRoute::kRearranged;

  // The header test proved the rows end inside the n bytes, so this is at most n.
  const int64_t wanted = layout.row_offset + layout.stride * layout.height;
  uint8_t* buffer = AllocateBlock(static_cast<size_t>(wanted), false);
  if (buffer == nullptr) return Refuse(image, BmpLoadStatus::kOutOfMemory);
  std::memcpy(buffer, info_bytes, kInfoHeaderBytes);
#ifdef MIRVAK_TEST_HOOKS
  if (before_buffer_read != nullptr && path != nullptr) before_buffer_read(path);
#else
  (void)path;
#endif
  if (!source.Read(buffer + kInfoHeaderBytes, wanted - kInfoHeaderBytes)) {
    std::free(buffer);
    return Refuse(image, BmpLoadStatus::kReadFailed);
  }

  // Buffers that do not become the image are freed at once, never kept.
  if (!layout.standard) {
    int64_t standard_size = 0;
    uint8_t* standard = StandardiseLayout(buffer, layout, standard_size);
    std::free(buffer);
    if (standard == nullptr) {
      image.adopt_source = 0;
      return standard_size < 0 ? BmpLoadStatus::kTooLarge : BmpLoadStatus::kOutOfMemory;
    }
    buffer = standard;
  }
  return AdoptStandardBuffer(image, buffer, layout, report);
}

// The status of a file that could not be opened, from what the file system says of
// the path: the same tests in the same order as for a file that opened.
BmpLoadStatus UnopenedFileStatus(const char* path) {
  const int64_t size = FileSize(path);
  if (size < 0) return BmpLoadStatus::kNotAFile;
  if (size <= 13) return BmpLoadStatus::kTooShort;
  if (size - kFileHeaderBytes > kMaxBlockBytes) return BmpLoadStatus::kTooLarge;
  return BmpLoadStatus::kCannotOpen;
}

// Opens path for reading and checks the opened file itself, not the path, so whatever
// the path names between the check and the read cannot matter. A FIFO, a device or a
// folder is refused as not a file; on POSIX the open does not wait for a FIFO's writer.
// Sets size to the opened file's size; nullptr with status set when refused.
std::FILE* OpenRegularFile(const char* path, int64_t& size, BmpLoadStatus& status) {
#ifdef _WIN32
  std::FILE* file = OpenFileUtf8(path, "rb");
  if (file == nullptr) {
    status = UnopenedFileStatus(path);
    return nullptr;
  }
  struct _stat64 info;
  const bool regular = _fstat64(_fileno(file), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
#else
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    status = UnopenedFileStatus(path);
    return nullptr;
  }
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::FILE* file = nullptr;
  if (regular) {
    // Reads of a regular file never wait anyway; the flag goes so stdio sees a plain file.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = fdopen(fd, "rb");
  }
  if (file == nullptr) {
    close(fd);
    status = regular ? BmpLoadStatus::kCannotOpen : BmpLoadStatus::kNotAFile;
    return nullptr;
  }
#endif
  if (!regular) {
    std::fclose(file);
    status = BmpLoadStatus::kNotAFile;
    return nullptr;
  }
  size = static_cast<int64_t>(info.st_size);
  return file;
}

}  // namespace

#ifdef MIRVAK_TEST_HOOKS
void SetBeforeBufferReadHook(void (*hook)(const char* path)) { before_buffer_read = hook; }
void SetAfterOpenHook(void (*hook)(const char* path)) { after_open = hook; }
#endif

BmpLoadStatus LoadBmpBytes(DibImage& image, const uint8_t* data, int64_t size,
                           BmpLoadReport* report) {
  BmpLoadReport local;
  BmpLoadReport& out = report != nullptr ? *report : local;
  out = BmpLoadReport{};
  image.adopt_source = 1;
  if (data == nullptr || size <= 13) return out.status = Refuse(image, BmpLoadStatus::kTooShort);
  if (data[0] != 'B' || data[1] != 'M') return out.status = Refuse(image, BmpLoadStatus::kNotBmp);
  if (size - kFileHeaderBytes > kMaxBlockBytes) {
    return out.status = Refuse(image, BmpLoadStatus::kTooLarge);
  }
  ByteSource source;
  source.bytes = data + kFileHeaderBytes;
  source.size = size - kFileHeaderBytes;
  return out.status = LoadFromSource(image, source, source.size, ReadLe32(data + 10), nullptr, out);
}

BmpLoadStatus LoadBmpFile(DibImage& image, const char* path, BmpLoadReport* report) {
  BmpLoadReport local;
  BmpLoadReport& out = report != nullptr ? *report : local;
  out = BmpLoadReport{};
  image.adopt_source = 1;
  if (path == nullptr) return out.status = Refuse(image, BmpLoadStatus::kNotAFile);
  int64_t size = 0;
  BmpLoadStatus status = BmpLoadStatus::kLoaded;
  std::FILE* const file = OpenRegularFile(path, size, status);
  if (file == nullptr) return out.status = Refuse(image, status);
#ifdef MIRVAK_TEST_HOOKS
  if (after_open != nullptr) after_open(path);
#endif
  status = size <= 13 ? BmpLoadStatus::kTooShort
           : size - kFileHeaderBytes > kMaxBlockBytes ? BmpLoadStatus::kTooLarge
                                                      : BmpLoadStatus::kLoaded;
  uint8_t file_header[kFileHeaderBytes];
  if (status == BmpLoadStatus::kLoaded &&
      std::fread(file_header, 1, sizeof file_header, file) != sizeof file_header) {
    status = BmpLoadStatus::kReadFailed;
  }
  if (status == BmpLoadStatus::kLoaded && (file_header[0] != 'B' || file_header[1] != 'M')) {
    status = BmpLoadStatus::kNotBmp;
  }
  // A 14-byte file has nothing after its header: it cannot deliver a picture, so it
  // fails like any short read.
  if (status == BmpLoadStatus::kLoaded && size == kFileHeaderBytes) status = BmpLoadStatus::kReadFailed;
  if (status == BmpLoadStatus::kLoaded) {
    ByteSource source;
    source.file = file;
    status = LoadFromSource(image, source, size - kFileHeaderBytes, ReadLe32(file_header + 10), path, out);
  }
  std::fclose(file);
  image.adopt_source = 0;
  return out.status = status;
}

int32_t DibImage::LoadFromBytes(const uint8_t* data, int64_t size) {
  return LoadBmpBytes(*this, data, size, nullptr) == BmpLoadStatus::kLoaded ? block_size : 0;
}

int32_t DibImage::LoadFromFile(const char* path) {
  return LoadBmpFile(*this, path, nullptr) == BmpLoadStatus::kLoaded ? block_size : 0;
}

namespace {

// The 14-byte file header for a packed bitmap of block_size bytes; false when the block
// is not one (absent, or shorter than its BITMAPINFOHEADER).
bool BuildFileHeader(const uint8_t* block, int32_t block_size, uint8_t (&file_header)[kFileHeaderBytes]) {
  if (block == nullptr || block_size < static_cast<int32_t>(kInfoHeaderBytes)) return false;
  BitmapInfoHeader info;
  std::memcpy(&info, block, sizeof info);
  const uint32_t off_bits = static_cast<uint32_t>(kFileHeaderBytes + kInfoHeaderBytes) +
                            4u * static_cast<uint32_t>(ColourTableEntries(info.biBitCount));
  const uint32_t file_size = static_cast<uint32_t>(block_size) + kFileHeaderBytes;
  std::memset(file_header, 0, sizeof file_header);
  file_header[0] = 'B';
  file_header[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file_header[2 + i] = static_cast<uint8_t>(file_size >> (8 * i));
    file_header[10 + i] = static_cast<uint8_t>(off_bits >> (8 * i));
  }
  return true;
}

}  // namespace

int32_t SaveBmp(const uint8_t* block, int32_t block_size, const char* path) {
  uint8_t file_header[kFileHeaderBytes];
  if (path == nullptr || !BuildFileHeader(block, block_size, file_header)) return 0;
  std::FILE* file = OpenFileUtf8(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(file_header, 1, sizeof file_header, file);
  std::fwrite(block, 1, static_cast<size_t>(block_size), file);
  std::fclose(file);
  return 1;
}

bool WriteBmp(const uint8_t* block, int32_t block_size, std::FILE* file) {
  uint8_t file_header[kFileHeaderBytes];
  if (file == nullptr || !BuildFileHeader(block, block_size, file_header)) return false;
  if (std::fwrite(file_header, 1, sizeof file_header, file) != sizeof file_header) return false;
  if (std::fwrite(block, 1, static_cast<size_t>(block_size), file) != static_cast<size_t>(block_size)) {
    return false;
  }
  return std::fflush(file) == 0;
}

}  // namespace mirvak
