// Every pixel of the sample is a function of its position and the picture's size alone.
#include "saver/sample_picture.h"

#include "image/picture_open.h"

#include <cmath>
#include <cstring>

#include "image/bmp_load.h"
#include "image/picture_open.h"
#include "saver/saver_settings.h"

namespace mirvak {
namespace {

struct Colour {
  double blue, green, red;
};

uint8_t Channel(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v);
}

// A hue wheel: h from 0 to 1.
Colour Hue(double h) {
  const double r = 0.5 + 0.5 * std::cos(6.283185307 * h);
  const double g = 0.5 + 0.5 * std::cos(6.283185307 * (h - 1.0 / 3));
  const double b = 0.5 + 0.5 * std::cos(6.283185307 * (h - 2.0 / 3));
  return {255 * b, 255 * g, 255 * r};
}

Colour PixelAt(double x, double y, double width, double height) {
  const double u = x / width;
  const double v = y / height;
  // Background: a diagonal sweep of hues, darker towards the bottom.
  Colour c = Hue(0.6 * u + 0.3 * v);
  const double shade = 0.55 + 0.45 * (1.0 - v);
  c = {c.blue * shade, c.green * shade, c.red * shade};

  // Concentric rings around the left third.
  const double rx = x - width * 0.3;
  const double ry = y - height * 0.45;
  const double ring_distance = std::sqrt(rx * rx + ry * ry);
  if (ring_distance < height * 0.38 && static_cast<int>(ring_distance / (height * 0.03)) % 2 == 0) {
    c = {255 - c.blue, 255 - c.green, 255 - c.red};
  }

  // Three discs with a soft highlight.
  const struct { double cx, cy, radius, hue; } discs[] = {
      {0.70, 0.30, 0.16, 0.05}, {0.82, 0.68, 0.12, 0.45}, {0.55, 0.72, 0.09, 0.75}};
  for (const auto& d : discs) {
    const double dx = (x - width * d.cx) / (height * d.radius);
    const double dy = (y - height * d.cy) / (height * d.radius);
    const double r2 = dx * dx + dy * dy;
    if (r2 < 1.0) {
      const Colour base = Hue(d.hue);
      const double light = 0.35 + 0.65 * (1.0 - r2) + 0.4 * std::exp(-8 * ((dx + 0.35) * (dx + 0.35) + (dy + 0.35) * (dy + 0.35)));
      c = {base.blue * light, base.green * light, base.red * light};
    }
  }

  // Fine stripes along the top and a checker strip along the bottom.
  if (v < 0.08) {
    const bool on = static_cast<int>(x / 3 + y / 6) % 2 == 0;
    c = on ? Colour{30, 30, 30} : Colour{240, 240, 240};
  }
  if (v > 0.92) {
    const int cell = static_cast<int>(height * 0.04) + 1;
    const bool on = (static_cast<int>(x) / cell + static_cast<int>(y) / cell) % 2 == 0;
    if (on) c = {40, 200, 250};
  }
  return c;
}

}  // namespace

int32_t DrawSamplePicture(DibImage* image) {
  return DrawSamplePictureSized(image, kSamplePictureWidth, kSamplePictureHeight);
}

int32_t DrawSamplePictureSized(DibImage* image, int32_t width, int32_t height) {
  DibImage drawn;
  const int32_t size = drawn.Create(width, height, kPixelColour);
  if (size == 0) return 0;
  for (int32_t row = 0; row < height; ++row) {
    // Rows are stored bottom-up: stored row 0 is the picture's bottom line.
    const int32_t y = height - 1 - row;
    uint8_t* out = drawn.Bits() + static_cast<int64_t>(row) * drawn.Stride();
    for (int32_t x = 0; x < width; ++x) {
      const Colour c = PixelAt(x, y, width, height);
      out[3 * x + 0] = Channel(c.blue);
      out[3 * x + 1] = Channel(c.green);
      out[3 * x + 2] = Channel(c.red);
    }
  }
  image->MoveFrom(drawn);
  return size;
}

int32_t LoadPictureOrSample(DibImage* image, const char* path) {
  PictureOpenReport report;
  if (OpenPicture(path, image, &report) == PictureOpenStatus::kOpened) return image->BlockSize();
  const BmpLoadStatus status = report.bmp.status;
  const bool not_there = status == BmpLoadStatus::kNotAFile || status == BmpLoadStatus::kCannotOpen;
  if (!not_there || path == nullptr || std::strcmp(path, kSettingKeys[kFilePathKey].default_text) != 0) return 0;
  return DrawSamplePicture(image);
}

}  // namespace mirvak
