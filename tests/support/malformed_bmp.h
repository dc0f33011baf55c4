// A corpus of malformed BMP files made from small good ones: every truncation through
// the headers and the colour table, every header field at its extremes alone and in
// pairs, wrong signatures and tiny files. Each case says what the reader must do with
// it, from the format's rules (not from the reader's code).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bmp_builder.h"

namespace mirvak::testing {

enum class Outcome {
  kRefused,      // LoadFromFile gives 0 and the old picture stays
  kSamePicture,  // taken, with the good file's pixels (the field is not consulted)
  kClean,        // refused, or taken as a sound image: the field changes the layout
};

struct MalformedCase {
  std::string name;
  std::vector<uint8_t> bytes;
  Outcome outcome;
  int base;  // index of the good file it was made from, or -1
};

// The good files: small, odd-sized, of every depth, each with rows the reader takes.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> GoodBmpFiles() {
  auto rows = [](int stride, int height) {
    std::vector<uint8_t> r;
    for (int i = 0; i < stride * height; ++i) r.push_back(static_cast<uint8_t>(i * 37 + 11));
    return r;
  };
  auto file = [&](int width, int height, uint16_t bits, std::vector<RgbQuad> table, int stride) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bit_count = bits;
    f.table = std::move(table);
    f.rows = rows(stride, height);
    return BuildBmp(f);
  };
  std::vector<RgbQuad> colour16 = GrayTable(16, 17);
  colour16[5] = RgbQuad{0, 255, 255, 0};
  std::vector<RgbQuad> colour256 = GrayTable(256, 1);
  colour256[200] = RgbQuad{10, 20, 30, 0};
  return {
      {"1 bit 9x3", file(9, 3, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}}, 4)},
      {"4 bits 7x3", file(7, 3, 4, colour16, 4)},
      {"8 bits gray 5x3", file(5, 3, 8, GrayTable(256, 1), 8)},
      {"8 bits colour 5x3", file(5, 3, 8, colour256, 8)},
      {"16 bits 5x3", file(5, 3, 16, {}, 12)},
      {"24 bits 5x3", file(5, 3, 24, {}, 16)},
  };
}

struct HeaderField {
  const char* name;
  size_t offset;
  int bytes;
  // What a value does: the reader ignores the field, the value is one of the few it
  // takes, or the field rearranges the layout.
  enum Use { kIgnored, kChecked, kLayout } use;
};

inline const std::vector<HeaderField>& BmpHeaderFields() {
  static const std::vector<HeaderField> fields = {
      {"bfSize", 2, 4, HeaderField::kIgnored},          {"bfReserved1", 6, 2, HeaderField::kIgnored},
      // None of the extremes points inside these small files, so the rows stay where
      // the table ends.
      {"bfReserved2", 8, 2, HeaderField::kIgnored},     {"bfOffBits", 10, 4, HeaderField::kIgnored},
      {"biSize", 14, 4, HeaderField::kChecked},         {"biWidth", 18, 4, HeaderField::kLayout},
      {"biHeight", 22, 4, HeaderField::kLayout},        {"biPlanes", 26, 2, HeaderField::kIgnored},
      {"biBitCount", 28, 2, HeaderField::kLayout},      {"biCompression", 30, 4, HeaderField::kChecked},
      {"biSizeImage", 34, 4, HeaderField::kIgnored},    {"biXPelsPerMeter", 38, 4, HeaderField::kIgnored},
      {"biYPelsPerMeter", 42, 4, HeaderField::kIgnored}, {"biClrUsed", 46, 4, HeaderField::kLayout},
      {"biClrImportant", 50, 4, HeaderField::kIgnored},
  };
  return fields;
}

// 0, 1, -1 (which is also 2^32 - 1), 2^31 - 1 and -2^31 as the field's bit patterns; a
// 2-byte field takes the same extremes of 16 bits.
inline std::vector<uint32_t> BmpFieldExtremes(const HeaderField& field) {
  if (field.bytes == 2) return {0u, 1u, 0xFFFFu, 0x7FFFu, 0x8000u};
  return {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
}

inline void PutField(std::vector<uint8_t>& bytes, const HeaderField& field, uint32_t value) {
  for (int b = 0; b < field.bytes; ++b) bytes[field.offset + b] = static_cast<uint8_t>(value >> (8 * b));
}

inline uint32_t FieldValue(const std::vector<uint8_t>& bytes, const HeaderField& field) {
  uint32_t value = 0;
  for (int b = 0; b < field.bytes; ++b) value |= static_cast<uint32_t>(bytes[field.offset + b]) << (8 * b);
  return value;
}

// Whether a field's value makes the reader refuse one of the good files, whatever the
// other fields say (each of these files is far too short for any picture of a width or
// height near 2^31).
inline bool RefusedAlone(const HeaderField& field, uint32_t value, uint32_t good_value) {
  if (value == good_value) return false;
  if (field.use == HeaderField::kChecked) return true;  // biSize 40, biCompression 0 only
  const auto as_signed = static_cast<int32_t>(value);
  const std::string name = field.name;
  if (name == "biWidth") return as_signed <= 0 || value == 0x7FFFFFFFu;
  if (name == "biHeight") return value == 0 || value == 0x7FFFFFFFu || value == 0x80000000u;
  if (name == "biBitCount") return value != 1 && value != 4 && value != 8 && value != 16 && value != 24;
  return false;
}

inline std::vector<MalformedCase> MalformedBmpCorpus() {
  std::vector<MalformedCase> cases;
  const auto good = GoodBmpFiles();
  const auto& fields = BmpHeaderFields();
  for (int base = 0; base < static_cast<int>(good.size()); ++base) {
    const std::string& base_name = good[base].first;
    const std::vector<uint8_t>& bytes = good[base].second;
    const uint16_t bit_count = static_cast<uint16_t>(bytes[28] | bytes[29] << 8);
    const size_t table_end = 54 + (bit_count <= 8 ? size_t{4} << bit_count : 0);

    // Cut short at every offset through the headers and the table, and at the end of
    // every row but the last.
    for (size_t length = 0; length < bytes.size(); ++length) {
      const size_t rows_bytes = bytes.size() - table_end;
      const size_t row = rows_bytes / 3;  // every good file has three rows
      if (length > table_end && (length - table_end) % row != 0 && length != bytes.size() - 1) continue;
      cases.push_back({base_name + ", first " + std::to_string(length) + " bytes",
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)),
                       Outcome::kRefused, base});
    }

    // One field at each extreme, then every pair of fields at every pair of extremes.
    using Change = std::pair<const HeaderField*, uint32_t>;
    auto outcome_of = [&bytes](const std::vector<Change>& changes) {
      Outcome outcome = Outcome::kSamePicture;
      for (const auto& [field, value] : changes) {
        const uint32_t good_value = FieldValue(bytes, *field);
        if (RefusedAlone(*field, value, good_value)) return Outcome::kRefused;
        if (field->use == HeaderField::kLayout && value != good_value) outcome = Outcome::kClean;
      }
      return outcome;
    };
    for (const HeaderField& field : fields) {
      for (const uint32_t value : BmpFieldExtremes(field)) {
        std::vector<uint8_t> changed = bytes;
        PutField(changed, field, value);
        cases.push_back({base_name + ", " + field.name + " " + std::to_string(value), changed,
                         outcome_of({{&field, value}}), base});
      }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      for (size_t j = i + 1; j < fields.size(); ++j) {
        for (const uint32_t a : BmpFieldExtremes(fields[i])) {
          for (const uint32_t b : BmpFieldExtremes(fields[j])) {
            std::vector<uint8_t> changed = bytes;
            PutField(changed, fields[i], a);
            PutField(changed, fields[j], b);
            cases.push_back({base_name + ", " + fields[i].name + " " + std::to_string(a) + ", " + fields[j].name +
                                 " " + std::to_string(b),
                             changed, outcome_of({{&fields[i], a}, {&fields[j], b}}), base});
          }
        }
      }
    }

    // Wrong signatures.
    for (const char* signature : {"BA", "MB", "bm", "MM", "BB", "\x00\x00"}) {
      std::vector<uint8_t> changed = bytes;
      changed[0] = static_cast<uint8_t>(signature[0]);
      changed[1] = static_cast<uint8_t>(signature[1]);
      cases.push_back({base_name + ", signature " + std::to_string(changed[0]) + " " + std::to_string(changed[1]),
                       changed, Outcome::kRefused, base});
    }
  }
  // Tiny files that start like a BMP file.
  for (const size_t length : {size_t{2}, size_t{13}, size_t{14}, size_t{15}}) {
    std::vector<uint8_t> tiny(length, 0);
    tiny[0] = 'B';
    tiny[1] = 'M';
    cases.push_back({"BM and zeros, " + std::to_string(length) + " bytes", tiny, Outcome::kRefused, -1});
  }
  return cases;
}

}  // namespace mirvak::testing
