// The platform codecs on Windows: the Windows Imaging Component through COM. Each
// allow-listed format is decoded by Windows' own decoder for it, created by its class
// id, so that no other installed codec ever sees the bytes. Pixels come out in the
// frame's own layout when that is one we pack directly, and through WIC's converter to
// 32bppBGRA otherwise: under Wine the converter to 24bppBGR fails for palette, 1-bit and
// 16-bit PNGs, while 32-bit output works for all of them. Before WIC sees a file our own
// parsing has checked its claimed size and, for a GIF, that it has a colour table (the
// opener does both); rows go through the same PictureSink as natively, so the
// orientation, alpha and cut-file rules are the portable ones.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <vector>

#include "image/picture_codecs.h"
#include "image/picture_pack.h"
#include "image/picture_sink.h"

namespace mirvak {

namespace {

// COM for the calling thread while one call runs. A thread that already has another
// apartment keeps it (the call then works in that one).
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  T** Out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  T* Get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

const CLSID* DecoderClass(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp: return &CLSID_WICBmpDecoder;
    case PictureFormat::kPng: return &CLSID_WICPngDecoder;
    case PictureFormat::kJpeg: return &CLSID_WICJpegDecoder;
    case PictureFormat::kGif: return &CLSID_WICGifDecoder;
    case PictureFormat::kTiff: return &CLSID_WICTiffDecoder;
    case PictureFormat::kWebp: return &CLSID_WICWebpDecoder;
    // AVIF goes through the HEIF decoder too, with the AV1 extension's codec.
    case PictureFormat::kHeic:
    case PictureFormat::kAvif: return &CLSID_WICHeifDecoder;
    default: return nullptr;
  }
}

// The Store extension that brings a format's codec to Windows, for those Windows does not
// ship with; nullptr for the others.
const char* MissingExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::kWebp: return "the WebP Image Extensions";
    case PictureFormat::kHeic: return "the HEIF Image Extensions and the HEVC Video Extensions";
    case PictureFormat::kAvif: return "the AV1 Video Extension";
    default: return nullptr;
  }
}

// IWICBitmapSourceTransform, which MinGW's wincodec.h does not declare: a frame that
// can decode itself scaled (the JPEG decoder by its DCT) offers it.
const IID kIidBitmapSourceTransform = {0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};
struct BitmapSourceTransform : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                               WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                               UINT stride, UINT buffer_size, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};

const char* HresultMeaning(HRESULT hr) {
  switch (static_cast<uint32_t>(hr)) {
    case 0x8007000Eu: return "not enough memory";
    case 0x80004005u: return "damaged or cut off";
    case 0x88982F07u: return "unknown picture data";
    case 0x88982F72u: return "damaged picture data";
    case 0x88982F50u: return "not a file its decoder knows";
    case 0x88982F60u: return "damaged picture data";
    case 0x88982F61u: return "damaged header";
    case 0x88982F80u: return "pixel format not supported";
    case 0x88982F81u: return "operation not supported";
    default: return "refused";
  }
}

// "<FORMAT> file is damaged: <meaning> (HRESULT ...)"; a file WIC read to its end
// without finding its picture counts as damaged, as WIC does not tell a cut file apart.
PictureOpenStatus RefuseHresult(PictureSink& sink, HRESULT hr) {
  char detail[96];
  std::snprintf(detail, sizeof detail, "%s (HRESULT 0x%08lX)", HresultMeaning(hr), static_cast<unsigned long>(hr));
  return sink.Refuse("is damaged or cut off", detail);
}

// The frame's own layouts that need no converter.
bool DirectLayout(const WICPixelFormatGUID& format, DecodedLayout& layout) {
  if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
    layout = DecodedLayout::kBgr;
  } else if (IsEqualGUID(format, GUID_WICPixelFormat8bppGray)) {
    layout = DecodedLayout::kGray;
  } else if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    layout = DecodedLayout::kBgra;
  } else {
    return false;
  }
  return true;
}

// Rows per CopyPixels call: bands of about 4 MiB, so no second picture-sized buffer.
constexpr int64_t kBandBytes = int64_t{4} << 20;

}  // namespace

const char* PlatformCodecsName() { return "Windows Imaging Component"; }

PictureOpenStatus DecodeWithPlatformCodecs(const uint8_t* data, size_t size, const PictureHeader& header,
                                           const PictureOpenOptions& options, DibImage& image,
                                           PictureOpenReport& report) {
  PictureSink sink(options, header.format, report);
  const CLSID* decoder_class = DecoderClass(header.format);
  if (decoder_class == nullptr || size > 0xFFFFFFFFu) return sink.Refuse("is not read here");
  const PictureFormat format = header.format;
  ComScope com;
  ComPointer<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()));
  if (FAILED(hr)) return sink.Refuse("is not read", "the Windows Imaging Component is not available");
  ComPointer<IWICStream> stream;
  hr = factory->CreateStream(stream.Out());
  // The stream only reads the bytes; WIC's signature wants a writable pointer.
  if (SUCCEEDED(hr)) {
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
  }
  ComPointer<IWICBitmapDecoder> decoder;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(*decoder_class, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                          reinterpret_cast<void**>(decoder.Out()));
    if (FAILED(hr) && MissingExtension(format) != nullptr) {
      char needs[120];
      std::snprintf(needs, sizeof needs, "Windows needs %s from the Microsoft Store", MissingExtension(format));
      return sink.Refuse("is not read", needs);
    }
  }
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
  ComPointer<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.Out());
  if (FAILED(hr)) return RefuseHresult(sink, hr);
  if (sink.Cancelled()) return sink.Cancel();
  UINT width = 0;
  UINT height = 0;
  hr = frame->GetSize(&width, &height);
  const int32_t kind = header.gray ? kPixelGray : kPixelColour;
  // The frame may be larger than the file's header said (a GIF frame beyond its screen):
  // checked again before any pixel is asked for.
  if (FAILED(hr)) return RefuseHresult(sink, hr);
  if (!sink.SizeFits(width, height, kind)) return PictureOpenStatus::kRefused;
  WICPixelFormatGUID frame_format;
  hr = frame->GetPixelFormat(&frame_format);
  DecodedLayout layout = DecodedLayout::kBgra;
  const bool direct = SUCCEEDED(hr) && DirectLayout(frame_format, layout);

  // The reduced-scale open: the frame's own scaling, when it has one and the target
  // asks for less than the whole picture.
  ComPointer<BitmapSourceTransform> transform;
  int32_t scale = 1;
  UINT scaled_width = width;
  UINT scaled_height = height;
  if (direct && options.target_width > 0 && options.target_height > 0 &&
      SUCCEEDED(frame->QueryInterface(kIidBitmapSourceTransform, reinterpret_cast<void**>(transform.Out())))) {
    const int32_t wanted = ReducedScaleDenominator(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                   header.orientation, options, 8);
    UINT w = (width + wanted - 1) / wanted;
    UINT h = (height + wanted - 1) / wanted;
    if (wanted > 1 && SUCCEEDED(transform->GetClosestSize(&w, &h)) && w > 0 && h > 0 && w <= width &&
        h <= height) {
      scaled_width = w;
      scaled_height = h;
      scale = static_cast<int32_t>(width / w);
    }
  }

  IWICBitmapSource* source = frame.Get();
  ComPointer<IWICFormatConverter> converter;
  if (!direct) {
    layout = DecodedLayout::kBgra;
    hr = factory->CreateFormatConverter(converter.Out());
    if (SUCCEEDED(hr)) {
      hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                 WICBitmapPaletteTypeCustom);
    }
    if (FAILED(hr)) return sink.Refuse("uses pixels that are not supported", HresultMeaning(hr));
    source = converter.Get();
  }

  const auto w = static_cast<int32_t>(scaled_width);
  const auto h = static_cast<int32_t>(scaled_height);
  if (!sink.Begin(w, h, kind, header.orientation)) return PictureOpenStatus::kRefused;
  const int64_t row_bytes = static_cast<int64_t>(w) * DecodedPixelBytes(layout);
  const int64_t stride = (row_bytes + 3) / 4 * 4;
  int64_t band_rows = kBandBytes / stride;
  if (band_rows < 1) band_rows = 1;
  if (band_rows > h) band_rows = h;
  std::vector<uint8_t> band;
  band.resize(static_cast<size_t>(stride * band_rows));
  for (int32_t y = 0; y < h; y += static_cast<int32_t>(band_rows)) {
    if (sink.Cancelled()) return sink.Cancel();
    const int32_t rows = static_cast<int32_t>(h - y < band_rows ? h - y : band_rows);
    const WICRect rect{0, y, w, rows};
    if (scale > 1) {
      WICPixelFormatGUID wanted_format = frame_format;
      hr = transform->CopyPixels(&rect, scaled_width, scaled_height, &wanted_format, WICBitmapTransformRotate0,
                                 static_cast<UINT>(stride), static_cast<UINT>(stride * rows), band.data());
    } else {
      hr = source->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(stride * rows), band.data());
    }
    if (FAILED(hr)) return RefuseHresult(sink, hr);
    sink.PutRows(band.data(), stride, y, rows, layout);
  }
  return sink.Finish(image, PlatformCodecsName(), scale);
}

bool EncodePngWithPlatformCodecs(const DibImage& image, std::vector<uint8_t>& png, char* reason) {
  const int32_t kind = image.Kind();
  if (kind != kPixelGray && kind != kPixelColour) {
    std::snprintf(reason, kPictureReasonCapacity, "only gray and colour pictures are written as PNG");
    return false;
  }
  ComScope com;
  ComPointer<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()));
  ComPointer<IStream> stream;
  if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  ComPointer<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_WICPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapEncoder,
                          reinterpret_cast<void**>(encoder.Out()));
  }
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  ComPointer<IWICBitmapFrameEncode> frame;
  ComPointer<IPropertyBag2> properties;
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.Out(), properties.Out());
  if (SUCCEEDED(hr)) hr = frame->Initialize(properties.Get());
  const auto width = static_cast<UINT>(image.Width());
  const auto height = static_cast<UINT>(image.Height());
  if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
  const WICPixelFormatGUID wanted = kind == kPixelGray ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR;
  WICPixelFormatGUID pixel_format = wanted;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&pixel_format);
  if (SUCCEEDED(hr) && !IsEqualGUID(pixel_format, wanted)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  // Our rows are bottom-up; the encoder takes the top line first, one line at a time.
  for (UINT y = 0; SUCCEEDED(hr) && y < height; ++y) {
    BYTE* row = image.Bits() + static_cast<int64_t>(height - 1 - y) * image.Stride();
    hr = frame->WritePixels(1, static_cast<UINT>(image.Stride()), static_cast<UINT>(image.Stride()), row);
  }
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  STATSTG stat = {};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.Get(), &memory);
  if (FAILED(hr)) {
    std::snprintf(reason, kPictureReasonCapacity, "PNG not encoded: %s (HRESULT 0x%08lX)", HresultMeaning(hr),
                  static_cast<unsigned long>(hr));
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
  if (bytes == nullptr) {
    std::snprintf(reason, kPictureReasonCapacity, "PNG not encoded: its memory could not be read");
    return false;
  }
  png.assign(bytes, bytes + stat.cbSize.QuadPart);
  GlobalUnlock(memory);
  return true;
}

}  // namespace mirvak
