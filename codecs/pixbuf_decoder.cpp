// The platform codecs on Linux: gdk-pixbuf, one named loader per allow-listed format,
// so that no other loader (there are a dozen, some of them for odd formats) ever sees
// the bytes.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>

#include "image/picture_codecs.h"
#include "image/picture_pack.h"

namespace mirvak {

namespace {

const char* LoaderName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp: return "bmp";
    case PictureFormat::kPng: return "png";
    case PictureFormat::kJpeg: return "jpeg";
    case PictureFormat::kGif: return "gif";
    case PictureFormat::kTiff: return "tiff";
    default: return nullptr;
  }
}

// What the loader announced before it allocated its picture.
struct SizeCheck {
  int32_t kind;
  bool too_large;
};

// The loader's "size-prepared" signal comes before its pixel buffer is allocated. A
// size that no image may have (a header the sniffing did not see, such as a GIF frame
// larger than its screen) is asked down to 1 x 1, and the load is refused afterwards.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (width <= 0 || height <= 0 || KindBlockSize(check->kind, width, height) < 0 ||
      KindBlockSize(kPixelColour, width, height) < 0) {
    check->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

void SetError(PictureOpenReport& report, PictureFormat format, const char* what, const GError* error) {
  std::snprintf(report.reason, sizeof report.reason, "%s %s%s%s", PictureFormatName(format), what,
                error != nullptr ? ": " : "", error != nullptr ? error->message : "");
}

}  // namespace

const char* PlatformCodecsName() { return "gdk-pixbuf"; }

int32_t DecodeWithPlatformCodecs(const uint8_t* data, size_t size, const PictureHeader& header, DibImage& image,
                                 PictureOpenReport& report) {
  const char* name = LoaderName(header.format);
  if (name == nullptr) {
    SetError(report, header.format, "files are not read", nullptr);
    return 1;
  }
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(name, &error);
  if (loader == nullptr) {
    SetError(report, header.format, "decoder missing", error);
    g_clear_error(&error);
    return 1;
  }
  SizeCheck check{header.gray ? kPixelGray : kPixelColour, false};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &check);
  // One write of the whole file: the loader decodes as the bytes arrive.
  const bool written = gdk_pixbuf_loader_write(loader, data, size, &error) != FALSE;
  // Closing reports a file that ended before its picture did.
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &close_error : nullptr) != FALSE;
  int32_t result = 1;
  if (check.too_large) {
    SetError(report, header.format, "picture is too large (more than 2 GiB)", nullptr);
  } else if (!written) {
    SetError(report, header.format, "file is damaged", error);
  } else if (!closed) {
    SetError(report, header.format, "file is damaged or cut off", close_error);
  } else {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
      SetError(report, header.format, "file gave no picture", nullptr);
    } else {
      const int32_t width = gdk_pixbuf_get_width(pixbuf);
      const int32_t height = gdk_pixbuf_get_height(pixbuf);
      const int32_t channels = gdk_pixbuf_get_n_channels(pixbuf);
      const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
      const DecodedLayout layout = alpha ? DecodedLayout::kRgba : DecodedLayout::kRgb;
      DibImage decoded;
      if (channels != (alpha ? 4 : 3)) {
        SetError(report, header.format, "file gave pixels of an unknown layout", nullptr);
      } else if (CreateUprightImage(decoded, width, height, header.orientation, check.kind) == 0) {
        SetError(report, header.format, "picture does not fit in memory", nullptr);
      } else {
        PackDecodedRows(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_rowstride(pixbuf), 0, height, width, height,
                        layout, header.orientation, decoded);
        image.MoveFrom(decoded);
        report.decoder = PlatformCodecsName();
        result = 0;
      }
    }
  }
  g_clear_error(&error);
  g_clear_error(&close_error);
  g_object_unref(loader);
  return result;
}

int32_t EncodePngWithPlatformCodecs(const DibImage& image, std::vector<uint8_t>& png, char* reason) {
  const int32_t kind = image.Kind();
  if (kind != kPixelGray && kind != kPixelColour) {
    std::snprintf(reason, kPictureReasonCapacity, "only gray and colour pictures are written as PNG");
    return 1;
  }
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pixbuf == nullptr) {
    std::snprintf(reason, kPictureReasonCapacity, "no memory for the PNG's pixels");
    return 1;
  }
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int64_t rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = image.Bits() + static_cast<int64_t>(height - 1 - y) * image.Stride();
    guchar* dst = pixels + y * rowstride;
    for (int64_t x = 0; x < width; ++x, dst += 3) {
      if (kind == kPixelGray) {
        dst[0] = dst[1] = dst[2] = src[x];
      } else {
        dst[0] = src[3 * x + 2];
        dst[1] = src[3 * x + 1];
        dst[2] = src[3 * x];
      }
    }
  }
  gchar* buffer = nullptr;
  gsize buffer_size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &buffer_size, "png", &error, nullptr) != FALSE;
  g_object_unref(pixbuf);
  if (!saved) {
    std::snprintf(reason, kPictureReasonCapacity, "PNG not encoded: %s", error != nullptr ? error->message : "");
    g_clear_error(&error);
    return 1;
  }
  png.assign(reinterpret_cast<const uint8_t*>(buffer), reinterpret_cast<const uint8_t*>(buffer) + buffer_size);
  g_free(buffer);
  return 0;
}

}  // namespace mirvak
