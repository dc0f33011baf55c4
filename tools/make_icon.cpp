// Draws the saver's icon and writes it as a .ico file: a small sunset picture that
// dissolves into its own edges from one corner to the other, the way the saver
// dissolves a picture. Runs on the build machine; usage: make_icon <output.ico>.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};

// Colour of the sunset scene at a point of the unit square (y grows downwards).
Rgb SceneAt(double x, double y) {
  const double hill = 0.70 + 0.10 * std::cos(x * 4.2 + 0.6);
  if (y > hill) {
    return {20.0, 110.0 + 60.0 * (1.0 - y), 40.0};
  }
  const double sun_dx = x - 0.36;
  const double sun_dy = y - 0.44;
  if (sun_dx * sun_dx + sun_dy * sun_dy < 0.19 * 0.19) {
    return {255.0, 230.0, 70.0};
  }
  // Sky from deep violet at the top to orange at the horizon.
  return {90.0 + 165.0 * y, 30.0 + 110.0 * y, 150.0 - 110.0 * y};
}

// One picture of size x size pixels, three bytes a pixel (red, green, blue), rows top-down.
using Picture = std::vector<uint8_t>;

Picture RenderScene(int size) {
  const int samples = 4;  // samples per pixel on each axis, for smooth shape borders
  Picture picture(static_cast<size_t>(size) * static_cast<size_t>(size) * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb sum{0.0, 0.0, 0.0};
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const Rgb c = SceneAt((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
        }
      }
      const double n = samples * samples;
      uint8_t* p = &picture[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3];
      p[0] = static_cast<uint8_t>(sum.r / n);
      p[1] = static_cast<uint8_t>(sum.g / n);
      p[2] = static_cast<uint8_t>(sum.b / n);
    }
  }
  return picture;
}

// One edge step as the saver takes it: (|Sobel X| + |Sobel Y|) x 0.23 on every channel,
// clamped to 255; border pixels repeat their inner neighbours.
Picture EdgeStep(const Picture& in, int size) {
  Picture out(in.size());
  auto at = [&](int x, int y, int c) {
    x = x < 1 ? 1 : (x > size - 2 ? size - 2 : x);
    y = y < 1 ? 1 : (y > size - 2 ? size - 2 : y);
    return static_cast<int>(in[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)]);
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int cx = x < 1 ? 1 : (x > size - 2 ? size - 2 : x);
      const int cy = y < 1 ? 1 : (y > size - 2 ? size - 2 : y);
      for (int c = 0; c < 3; ++c) {
        const int gx = (at(cx + 1, cy - 1, c) + 2 * at(cx + 1, cy, c) + at(cx + 1, cy + 1, c)) -
                       (at(cx - 1, cy - 1, c) + 2 * at(cx - 1, cy, c) + at(cx - 1, cy + 1, c));
        const int gy = (at(cx - 1, cy + 1, c) + 2 * at(cx, cy + 1, c) + at(cx + 1, cy + 1, c)) -
                       (at(cx - 1, cy - 1, c) + 2 * at(cx, cy - 1, c) + at(cx + 1, cy - 1, c));
        const double v = (std::abs(gx) + std::abs(gy)) * 0.23;
        out[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)] =
            static_cast<uint8_t>(v > 255.0 ? 255.0 : v);
      }
    }
  }
  return out;
}

// The icon at one size as BGRA, rows top-down: the scene in the upper-left corner,
// then one and two edge steps of it towards the lower right, in rounded corners.
std::vector<uint8_t> RenderIcon(int size) {
  const Picture scene = RenderScene(size);
  const Picture once = EdgeStep(scene, size);
  const Picture twice = EdgeStep(once, size);
  std::vector<uint8_t> bgra(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  const double radius = size * 0.18;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double band = (x + y + 1.0) / (2.0 * size);  // 0 at the upper left, 1 at the lower right
      const Picture& from = band < 0.42 ? scene : (band < 0.68 ? once : twice);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x);
      // Rounded corners: the pixel is kept when its centre lies inside the rounded square.
      const double px = x + 0.5;
      const double py = y + 0.5;
      const double qx = px < radius ? radius - px : (px > size - radius ? px - (size - radius) : 0.0);
      const double qy = py < radius ? radius - py : (py > size - radius ? py - (size - radius) : 0.0);
      const bool inside = qx * qx + qy * qy <= radius * radius;
      bgra[i * 4 + 0] = from[i * 3 + 2];
      bgra[i * 4 + 1] = from[i * 3 + 1];
      bgra[i * 4 + 2] = from[i * 3 + 0];
      bgra[i * 4 + 3] = inside ? 255 : 0;
      if (!inside) {
        bgra[i * 4 + 0] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = 0;
      }
    }
  }
  return bgra;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

// One icon image: a 32-bit DIB (height doubled for the mask), its pixels bottom-up,
// then the 1-bit AND mask, each mask row padded to 32 bits.
std::vector<uint8_t> IconImage(int size) {
  const std::vector<uint8_t> bgra = RenderIcon(size);
  const uint32_t usize = static_cast<uint32_t>(size);
  const uint32_t mask_stride = ((usize + 31u) / 32u) * 4u;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, usize);
  Put32(out, usize * 2u);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, usize * usize * 4u + mask_stride * usize);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    const uint8_t* const row = bgra.data() + static_cast<size_t>(y) * usize * 4u;
    out.insert(out.end(), row, row + size_t{usize} * 4u);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> mask(mask_stride, 0);
    for (int x = 0; x < size; ++x) {
      if (bgra[(static_cast<size_t>(y) * usize + static_cast<size_t>(x)) * 4 + 3] == 0) {
        mask[static_cast<size_t>(x) / 8] = static_cast<uint8_t>(mask[static_cast<size_t>(x) / 8] | (0x80 >> (x % 8)));
      }
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon <output.ico>\n");
    return 2;
  }
  const int sizes[] = {16, 24, 32, 48};
  const int count = static_cast<int>(sizeof(sizes) / sizeof(sizes[0]));
  std::vector<std::vector<uint8_t>> images;
  for (int size : sizes) {
    images.push_back(IconImage(size));
  }
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // icon
  Put16(file, static_cast<uint32_t>(count));
  uint32_t offset = 6u + 16u * static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    file.push_back(static_cast<uint8_t>(sizes[i]));
    file.push_back(static_cast<uint8_t>(sizes[i]));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits per pixel
    Put32(file, static_cast<uint32_t>(images[static_cast<size_t>(i)].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(images[static_cast<size_t>(i)].size());
  }
  for (const auto& image : images) {
    file.insert(file.end(), image.begin(), image.end());
  }
  std::FILE* f = std::fopen(argv[1], "wb");  // lint: narrow-file-name (a build-machine tool)
  if (f == nullptr) {
    std::fprintf(stderr, "make_icon: cannot create %s\n", argv[1]);
    return 1;
  }
  const size_t written = std::fwrite(file.data(), 1, file.size(), f);
  const int closed = std::fclose(f);
  if (written != file.size() || closed != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
