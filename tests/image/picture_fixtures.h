// The photo fixtures that tests/image/make_pictures.py makes at test time: where they
// are, and the upright pixels every one of them shows (the script draws the same blocks).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/dib_image.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace mirvak::testing {

// 24 x 16: six 8 x 8 blocks, left to right, top row first.
inline constexpr int32_t kFixtureWidth = 24;
inline constexpr int32_t kFixtureHeight = 16;

struct FixtureRgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline FixtureRgb FixtureColour(int32_t x, int32_t y) {
  static const FixtureRgb blocks[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  return blocks[(y / 8) * 3 + x / 8];
}

inline uint8_t FixtureGray(int32_t x, int32_t y) {
  static const uint8_t blocks[6] = {0, 60, 120, 180, 220, 255};
  return blocks[(y / 8) * 3 + x / 8];
}

inline uint8_t FixtureBilevel(int32_t x, int32_t y) { return FixtureGray(x, y) < 128 ? 0 : 255; }

inline uint8_t FixtureAlpha(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 11 + y * 3) % 256); }

// The folder the fixture step writes them to, as seen from a test's working folder (the
// build folder of its tests/ subfolder); MIRVAK_PICTURE_FIXTURES names another.
inline constexpr char kDefaultFixtureFolder[] = "../../picture-fixtures";

// A fixture's path.
inline std::string FixturePath(const char* name) {
  const char* folder = std::getenv("MIRVAK_PICTURE_FIXTURES");
  return std::string(folder != nullptr ? folder : kDefaultFixtureFolder) + "/" + name;
}

#ifdef _WIN32
// A fixture's full Windows path, for settings and dialogs that take one.
inline std::string FixtureFullPath(const char* name) {
  char full[MAX_PATH];
  GetFullPathNameA(FixturePath(name).c_str(), MAX_PATH, full, nullptr);
  return full;
}
#endif

// The pixel (x, y), counted from the top, of a gray or colour image as blue, green, red.
inline FixtureRgb PixelAt(const DibImage& image, int32_t x, int32_t y) {
  const uint8_t* row = image.Bits() + static_cast<int64_t>(image.Height() - 1 - y) * image.Stride();
  if (image.Kind() == kPixelGray) return FixtureRgb{row[x], row[x], row[x]};
  return FixtureRgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}

}  // namespace mirvak::testing
