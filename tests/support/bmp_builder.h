// Builds BMP file bytes in memory for tests: any header values, table and rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "image/bmp_format.h"
#include "tests/support/test_files.h"

namespace mirvak::testing {

struct BmpFile {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bit_count = 24;
  uint32_t info_size = 40;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  // 0: the offset of a standard file (right after the table as stored).
  uint32_t off_bits = 0;
  std::vector<RgbQuad> table;
  // Stored rows exactly as they go into the file, padding included.
  std::vector<uint8_t> rows;
  std::vector<uint8_t> gap;       // bytes between the table and the rows
  std::vector<uint8_t> trailing;  // bytes after the rows
};

inline void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> BuildBmp(const BmpFile& f) {
  std::vector<uint8_t> out;
  const uint32_t table_bytes = static_cast<uint32_t>(4 * f.table.size());
  const uint32_t standard_off = 14 + 40 + table_bytes + static_cast<uint32_t>(f.gap.size());
  const uint32_t total = standard_off + static_cast<uint32_t>(f.rows.size() + f.trailing.size());
  out.push_back('B');
  out.push_back('M');
  PutLe(out, total, 4);
  PutLe(out, 0, 4);
  PutLe(out, f.off_bits != 0 ? f.off_bits : standard_off, 4);
  PutLe(out, f.info_size, 4);
  PutLe(out, static_cast<uint32_t>(f.width), 4);
  PutLe(out, static_cast<uint32_t>(f.height), 4);
  PutLe(out, 1, 2);
  PutLe(out, f.bit_count, 2);
  PutLe(out, f.compression, 4);
  PutLe(out, f.rows.size(), 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  PutLe(out, f.colours_used, 4);
  PutLe(out, 0, 4);
  for (const RgbQuad& e : f.table) {
    out.push_back(e.rgbBlue);
    out.push_back(e.rgbGreen);
    out.push_back(e.rgbRed);
    out.push_back(e.rgbReserved);
  }
  out.insert(out.end(), f.gap.begin(), f.gap.end());
  out.insert(out.end(), f.rows.begin(), f.rows.end());
  out.insert(out.end(), f.trailing.begin(), f.trailing.end());
  return out;
}

inline std::vector<RgbQuad> GrayTable(int entries, int step) {
  std::vector<RgbQuad> t;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<uint8_t>(i * step);
    t.push_back(RgbQuad{v, v, v, 0});
  }
  return t;
}

// A standard 8-bit file of a 5x3 picture with the given table and index rows 0, 1, 2, ...
inline BmpFile EightBit(std::vector<RgbQuad> table) {
  BmpFile f;
  f.width = 5;
  f.height = 3;
  f.bit_count = 8;
  f.table = std::move(table);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) f.rows.push_back(static_cast<uint8_t>(x < 5 ? y * 5 + x : 0));
  }
  return f;
}

// The bytes of file after change(file): for tables of files that differ from a good one.
template <class Change>
std::vector<uint8_t> BuildChanged(BmpFile file, Change change) {
  change(file);
  return BuildBmp(file);
}

}  // namespace mirvak::testing
