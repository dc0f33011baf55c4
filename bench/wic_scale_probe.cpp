// Which ways the Windows Imaging Component offers to decode a JPEG at a reduced scale,
// tried on this system (meant for Wine): the frame's own transforms
// (IWICBitmapSourceTransform, IWICPlanarBitmapSourceTransform, IWICJpegFrameDecode),
// the thumbnails of the decoder and of the frame, and then the time of the pixels by
// each route that gives them, median of RUNS, beside the whole frame's decode:
//   full:     CopyPixels of the whole frame in its own format;
//   scaler N: IWICBitmapScaler to 1/N (nearest neighbour, the cheapest mode), which uses
//             the frame's own scaling where the codec has one;
//   clipper:  the top eighth of the frame through IWICBitmapClipper (a codec that decodes
//             only what is asked stops early).
// Every route starts from a new decoder, so no route gets the decode of another.
// Usage: wic_scale_probe RUNS FILE.jpg
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const IID kIidSourceTransform = {0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};
const IID kIidPlanarSourceTransform = {0x3AFF9CCE, 0xBE95, 0x4303, {0xB9, 0x27, 0xE7, 0xD1, 0x6F, 0xF4, 0xA6, 0x13}};
const IID kIidJpegFrameDecode = {0x8939F66E, 0xC46A, 0x4C21, {0xA9, 0xD1, 0x98, 0xB3, 0x27, 0xCE, 0x16, 0x79}};

double Now() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Opened {
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  ~Opened() {
    if (frame != nullptr) frame->Release();
    if (decoder != nullptr) decoder->Release();
  }
};

bool Open(IWICImagingFactory* factory, const wchar_t* path, Opened& opened) {
  return SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                      &opened.decoder)) &&
         SUCCEEDED(opened.decoder->GetFrame(0, &opened.frame));
}

// The pixels of source (all of rect, or the whole when null), in its own format.
HRESULT CopyAll(IWICBitmapSource* source, const WICRect* rect) {
  UINT width = 0, height = 0;
  source->GetSize(&width, &height);
  if (rect != nullptr) width = static_cast<UINT>(rect->Width), height = static_cast<UINT>(rect->Height);
  const UINT stride = (width * 4 + 3) & ~3u;  // room for up to 32 bits a pixel
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
  return source->CopyPixels(rect, stride, static_cast<UINT>(pixels.size()), pixels.data());
}

const char* Answer(HRESULT hr) { return SUCCEEDED(hr) ? "yes" : "no"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wic_scale_probe RUNS FILE.jpg\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  wchar_t path[MAX_PATH];
  MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, path, MAX_PATH);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory)))) {
    std::fprintf(stderr, "wic_scale_probe: no WIC factory\n");
    return 1;
  }
  {
    Opened opened;
    if (!Open(factory, path, opened)) {
      std::fprintf(stderr, "wic_scale_probe: cannot open %s\n", argv[2]);
      return 1;
    }
    UINT width = 0, height = 0;
    opened.frame->GetSize(&width, &height);
    std::printf("%s: %ux%u\n", argv[2], width, height);
    IUnknown* found = nullptr;
    const struct {
      const char* name;
      const IID* iid;
    } transforms[] = {{"IWICBitmapSourceTransform", &kIidSourceTransform},
                      {"IWICPlanarBitmapSourceTransform", &kIidPlanarSourceTransform},
                      {"IWICJpegFrameDecode", &kIidJpegFrameDecode}};
    for (const auto& t : transforms) {
      const HRESULT hr = opened.frame->QueryInterface(*t.iid, reinterpret_cast<void**>(&found));
      std::printf("  frame has %-32s %s (0x%08lX)\n", t.name, Answer(hr), static_cast<unsigned long>(hr));
      if (SUCCEEDED(hr)) found->Release();
    }
    IWICBitmapSource* thumbnail = nullptr;
    HRESULT hr = opened.decoder->GetThumbnail(&thumbnail);
    std::printf("  decoder thumbnail                  %s (0x%08lX)\n", Answer(hr), static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) thumbnail->Release();
    hr = opened.frame->GetThumbnail(&thumbnail);
    UINT tw = 0, th = 0;
    if (SUCCEEDED(hr)) {
      thumbnail->GetSize(&tw, &th);
      thumbnail->Release();
    }
    std::printf("  frame thumbnail                    %s (0x%08lX) %ux%u\n", Answer(hr), static_cast<unsigned long>(hr),
                tw, th);
  }
  // The routes' times, interleaved run by run.
  const char* const names[] = {"full", "scaler 2", "scaler 4", "scaler 8", "clipper 1/8"};
  std::vector<double> times[5];
  for (int run = 0; run < runs; ++run) {
    for (int route = 0; route < 5; ++route) {
      const double start = Now();
      Opened opened;
      HRESULT hr = Open(factory, path, opened) ? S_OK : E_FAIL;
      UINT width = 0, height = 0;
      if (SUCCEEDED(hr)) opened.frame->GetSize(&width, &height);
      if (SUCCEEDED(hr) && route == 0) hr = CopyAll(opened.frame, nullptr);
      if (SUCCEEDED(hr) && route >= 1 && route <= 3) {
        const UINT n = 1u << route;
        IWICBitmapScaler* scaler = nullptr;
        hr = factory->CreateBitmapScaler(&scaler);
        if (SUCCEEDED(hr)) hr = scaler->Initialize(opened.frame, width / n, height / n, WICBitmapInterpolationModeNearestNeighbor);
        if (SUCCEEDED(hr)) hr = CopyAll(scaler, nullptr);
        if (scaler != nullptr) scaler->Release();
      }
      if (SUCCEEDED(hr) && route == 4) {
        IWICBitmapClipper* clipper = nullptr;
        hr = factory->CreateBitmapClipper(&clipper);
        const WICRect top{0, 0, static_cast<INT>(width), static_cast<INT>(height / 8)};
        if (SUCCEEDED(hr)) hr = clipper->Initialize(opened.frame, &top);
        if (SUCCEEDED(hr)) hr = CopyAll(clipper, nullptr);
        if (clipper != nullptr) clipper->Release();
      }
      if (FAILED(hr)) {
        std::printf("  %s failed: 0x%08lX\n", names[route], static_cast<unsigned long>(hr));
        return 1;
      }
      times[route].push_back(Now() - start);
    }
  }
  const double full = Median(times[0]);
  std::printf("  route          ms (median of %d)   / full decode\n", runs);
  for (int route = 0; route < 5; ++route) {
    std::printf("  %-12s   %8.1f              %.2fx\n", names[route], Median(times[route]), Median(times[route]) / full);
  }
  factory->Release();
  CoUninitialize();
  return 0;
}
