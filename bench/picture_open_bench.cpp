// Opening photos: our route (OpenPicture: the BMP reader's refusal, the sniffing, the
// platform decoder and the packing into our image) beside the codec library's own
// decode of the same file in the same run, median of several runs each. Natively the
// peer is the format library's own whole decode into one buffer, as its command-line
// tool does it (djpeg's islow decode to RGB, a libpng read loop, dwebp's WebPDecodeRGB,
// heif-dec's decode to interleaved RGB), with the file already in memory as ours has it
// once read; under Wine it is WIC alone (the file's decoder and CopyPixels in the
// frame's own pixel format, no conversion).
//   picture_open_bench RUNS FILE...
//   picture_open_bench --scaled RUNS WIDTH HEIGHT FILE  (the reduced-scale open's time)
//   picture_open_bench --first-frame SCR_PATH FILE   (Windows: the .scr's first lit frame;
//                                                     FILE Sample.bmp: the built-in sample)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/picture_open.h"
#include "tests/support/settings_section.h"

#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>
#else
#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <jpeglib.h>
#endif

namespace {

using mirvak::testing::kSettingsSection;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool OursOnce(const char* path) {
  mirvak::DibImage image;
  mirvak::PictureOpenReport report;
  return mirvak::OpenPicture(path, &image, &report) == mirvak::PictureOpenStatus::kOpened;
}

#ifdef _WIN32
// WIC alone: the decoder WIC picks, frame 0, CopyPixels of the whole frame as it is.
bool TheirsOnce(const char* path) {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory)))) {
    return false;
  }
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH);
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  bool done = false;
  if (SUCCEEDED(factory->CreateDecoderFromFilename(wide, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame))) {
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format;
    IWICComponentInfo* info = nullptr;
    IWICPixelFormatInfo* pixel_info = nullptr;
    UINT bits = 32;
    frame->GetSize(&width, &height);
    frame->GetPixelFormat(&format);
    if (SUCCEEDED(factory->CreateComponentInfo(format, &info)) &&
        SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(&pixel_info)))) {
      pixel_info->GetBitsPerPixel(&bits);
    }
    if (pixel_info != nullptr) pixel_info->Release();
    if (info != nullptr) info->Release();
    const UINT stride = (width * bits + 31) / 32 * 4;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
    done = SUCCEEDED(frame->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()));
  }
  if (frame != nullptr) frame->Release();
  if (decoder != nullptr) decoder->Release();
  factory->Release();
  return done;
}
#else
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

bool JpegOnce(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  const size_t row = static_cast<size_t>(info.output_width) * info.output_components;
  std::vector<uint8_t> pixels(row * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW target = pixels.data() + row * info.output_scanline;
    jpeg_read_scanlines(&info, &target, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool PngOnce(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const bool done = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return done;
}

bool HeifOnce(const std::vector<uint8_t>& bytes) {
  heif_context* context = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  bool done = heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code ==
                  heif_error_Ok &&
              heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
              heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
                  heif_error_Ok;
  if (image != nullptr) heif_image_release(image);
  if (handle != nullptr) heif_image_handle_release(handle);
  heif_context_free(context);
  return done;
}

bool EndsWith(const char* path, const char* ending) {
  const size_t n = std::strlen(path);
  const size_t m = std::strlen(ending);
  return n >= m && std::strcmp(path + n - m, ending) == 0;
}

bool TheirsOnce(const char* path) {
  if (EndsWith(path, ".png")) return PngOnce(path);
  const std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.empty()) return false;
  if (EndsWith(path, ".jpg")) return JpegOnce(bytes);
  if (EndsWith(path, ".webp")) {
    int width = 0;
    int height = 0;
    uint8_t* pixels = WebPDecodeRGB(bytes.data(), bytes.size(), &width, &height);
    WebPFree(pixels);
    return pixels != nullptr;
  }
  if (EndsWith(path, ".heic") || EndsWith(path, ".avif")) return HeifOnce(bytes);
  return false;
}
#endif

// The reduced-scale open of one file beside the full one, median of runs each.
int CompareScaled(int runs, int32_t width, int32_t height, const char* path) {
  std::vector<double> full;
  std::vector<double> scaled;
  mirvak::PictureOpenOptions options;
  options.target_width = width;
  options.target_height = height;
  int32_t denominator = 1;
  for (int r = 0; r < runs; ++r) {
    Clock::time_point start = Clock::now();
    const bool ok_full = OursOnce(path);
    full.push_back(Milliseconds(Clock::now() - start));
    start = Clock::now();
    mirvak::DibImage image;
    mirvak::PictureOpenReport report;
    const bool ok_scaled = mirvak::OpenPicture(path, options, &image, &report) == mirvak::PictureOpenStatus::kOpened;
    scaled.push_back(Milliseconds(Clock::now() - start));
    denominator = report.scale_denominator;
    if (!ok_full || !ok_scaled) {
      std::fprintf(stderr, "%s: not opened\n", path);
      return 1;
    }
  }
  const double a = Median(scaled);
  const double b = Median(full);
  std::printf("%-40s at 1/%d for %d x %d: %8.1f ms, full %8.1f ms, ratio %.2f\n", path, denominator, width, height,
              a, b, a / b);
  return 0;
}

int Compare(int runs, int count, char** files) {
#ifdef _WIN32
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const char* peer = "WIC alone";
#else
  const char* peer = "library alone";
#endif
  std::printf("%-40s %12s %12s %8s\n", "picture", "ours ms", peer, "ratio");
  int status = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<double> ours;
    std::vector<double> theirs;
    // Alternating, so that both meet the same state of the machine.
    for (int r = 0; r < runs; ++r) {
      Clock::time_point start = Clock::now();
      const bool ok_ours = OursOnce(files[i]);
      ours.push_back(Milliseconds(Clock::now() - start));
      start = Clock::now();
      const bool ok_theirs = TheirsOnce(files[i]);
      theirs.push_back(Milliseconds(Clock::now() - start));
      if (!ok_ours || !ok_theirs) {
        std::fprintf(stderr, "%s: not opened (ours %d, theirs %d)\n", files[i], ok_ours, ok_theirs);
        status = 1;
        break;
      }
    }
    if (status != 0) break;
    const char* name = std::strrchr(files[i], '/');
    const double a = Median(ours);
    const double b = Median(theirs);
    std::printf("%-40s %12.1f %12.1f %7.2fx\n", name != nullptr ? name + 1 : files[i], a, b, a / b);
  }
  return status;
}

#ifdef _WIN32
// Starts the .scr full screen with FilePath set to the picture (fit to screen), and
// times the start until the screen's centre is lit; then ends it with a key.
int FirstFrame(const char* scr, const char* picture) {
  // The default "Sample.bmp" stays as it is, so that where no such file is the saver
  // shows its built-in sample.
  char full[MAX_PATH];
  if (std::strcmp(picture, "Sample.bmp") == 0) {
    std::snprintf(full, sizeof full, "%s", picture);
  } else {
    GetFullPathNameA(picture, MAX_PATH, full, nullptr);
  }
  const char* section = kSettingsSection;
  WritePrivateProfileStringA(section, "FilePath", full, "MirvakSr.ini");
  WritePrivateProfileStringA(section, "ViewMode", "0", "MirvakSr.ini");
  HDC screen = GetDC(nullptr);
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  // The screen is black before: a lit centre is the saver's first frame.
  std::string command = std::string("\"") + scr + "\" /s";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start %s\n", scr);
    return 1;
  }
  double lit_ms = -1;
  while (Milliseconds(Clock::now() - start) < 10000) {
    int lit = 0;
    for (int d = -40; d <= 40; d += 8) lit += (GetPixel(screen, cx + d, cy + d) & 0xFFFFFF) != 0;
    if (lit > 0) {
      lit_ms = Milliseconds(Clock::now() - start);
      break;
    }
    Sleep(5);
  }
  ReleaseDC(nullptr, screen);
  HWND saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
  if (saver != nullptr) PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (lit_ms < 0) {
    std::printf("first frame: none within 10 s\n");
    return 1;
  }
  std::printf("first frame of %s: %.0f ms after the start of the .scr\n", picture, lit_ms);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  if (argc == 4 && std::strcmp(argv[1], "--first-frame") == 0) return FirstFrame(argv[2], argv[3]);
#endif
  if (argc == 6 && std::strcmp(argv[1], "--scaled") == 0) {
    return CompareScaled(std::max(1, std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: picture_open_bench RUNS FILE...\n");
    return 2;
  }
  return Compare(std::max(1, std::atoi(argv[1])), argc - 2, argv + 2);
}
