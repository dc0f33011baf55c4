// Opening photos: our route (OpenPicture: the BMP reader's refusal, the sniffing, the
// platform decoder and the packing into our image) beside the codec library's own
// decode of the same file in the same run, median of several runs each. Natively the
// peer is gdk-pixbuf's own gdk_pixbuf_new_from_file; under Wine it is WIC alone (the
// file's decoder and CopyPixels in the frame's own pixel format, no conversion).
//   picture_open_bench RUNS FILE...
//   picture_open_bench --first-frame SCR_PATH FILE   (Windows: the .scr's first lit frame)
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
#include <gdk-pixbuf/gdk-pixbuf.h>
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
  return mirvak::OpenPicture(path, &image, &report) == 0;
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
bool TheirsOnce(const char* path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
  if (pixbuf == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_object_unref(pixbuf);
  return true;
}
#endif

int Compare(int runs, int count, char** files) {
#ifdef _WIN32
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const char* peer = "WIC alone";
#else
  const char* peer = "gdk-pixbuf alone";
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
  char full[MAX_PATH];
  GetFullPathNameA(picture, MAX_PATH, full, nullptr);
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
  if (argc < 3) {
    std::fprintf(stderr, "usage: picture_open_bench RUNS FILE...\n");
    return 2;
  }
  return Compare(std::max(1, std::atoi(argv[1])), argc - 2, argv + 2);
}
