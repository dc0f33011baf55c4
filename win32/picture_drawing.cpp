#include "win32/picture_drawing.h"

#include <algorithm>
#include <new>

namespace mirvak {

bool CreateScreenFrame(ScreenFrame& frame, HDC dc, int32_t width, int32_t height) {
  DestroyScreenFrame(frame);
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as FrameBuffer is
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HDC memory = bitmap != nullptr ? CreateCompatibleDC(dc) : nullptr;
  if (bitmap == nullptr || memory == nullptr || pixels == nullptr) {
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return false;
  }
  frame.memory = memory;
  frame.bitmap = bitmap;
  frame.previous = SelectObject(memory, bitmap);
  frame.frame = FrameBuffer{static_cast<uint32_t*>(pixels), width, height, width};
  // A new DIB section is zero-filled, which is black; said once more for clarity.
  FillFrameBlack(frame.frame);
  return true;
}

bool CreateFrameAnywhere(ScreenFrame& frame, HDC dc, int32_t width, int32_t height) {
  if (CreateScreenFrame(frame, dc, width, height)) return true;
  if (width <= 0 || height <= 0) return false;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels > SIZE_MAX / sizeof(uint32_t)) return false;
  frame.heap.reset(new (std::nothrow) uint32_t[pixels]);
  if (frame.heap == nullptr) return false;
  frame.frame = FrameBuffer{frame.heap.get(), width, height, width};
  FillFrameBlack(frame.frame);
  return true;
}

void DestroyScreenFrame(ScreenFrame& frame) {
  if (frame.memory != nullptr) {
    SelectObject(frame.memory, frame.previous);
    DeleteDC(frame.memory);
  }
  if (frame.bitmap != nullptr) DeleteObject(frame.bitmap);
  frame = ScreenFrame{};
}

void PresentScreenFrame(HDC dc, const ScreenFrame& frame, const DrawRect& area) {
  if (frame.memory == nullptr && frame.heap == nullptr) return;
  const int32_t left = std::max(area.x, 0);
  const int32_t top = std::max(area.y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(area.x) + area.width, frame.frame.width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(area.y) + area.height, frame.frame.height);
  if (right <= left || bottom <= top) return;
  if (frame.memory == nullptr) {
    // The rows of the area as a DIB of their own: drawn at their own size from their
    // first row, which is the same row whichever way up GDI reads them.
    const int32_t rows = static_cast<int32_t>(bottom - top);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = frame.frame.stride;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint32_t* band = frame.heap.get() + static_cast<ptrdiff_t>(top) * frame.frame.stride;
    StretchDIBits(dc, left, top, static_cast<int>(right - left), rows, left, 0, static_cast<int>(right - left), rows,
                  band, &info, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  BitBlt(dc, left, top, static_cast<int>(right - left), static_cast<int>(bottom - top), frame.memory, left, top,
         SRCCOPY);
}

DWORD RasterOperationFor(ColourTransfer transfer) {
  return transfer == ColourTransfer::kInverted ? NOTSRCCOPY : SRCCOPY;
}

void StretchPicture(HDC dc, const DibImage& image, DWORD raster_operation, const DrawRect& to) {
  // The default stretch mode ANDs the pixels it drops, so a picture drawn smaller than
  // it is darkens, and thin bright edges on black vanish altogether. COLORONCOLOR
  // keeps one of them instead. (HALFTONE averages them more smoothly but costs up to a
  // second per full-screen draw under Wine, far beyond a 50 ms tick.)
  const bool shrunk = to.width < image.Width() || to.height < image.Height();
  const int previous_mode = shrunk ? SetStretchBltMode(dc, COLORONCOLOR) : 0;
  StretchDIBits(dc, to.x, to.y, to.width, to.height, 0, 0, image.Width(), image.Height(),
                image.Bits(), reinterpret_cast<const BITMAPINFO*>(image.Header()), DIB_RGB_COLORS,
                raster_operation);
  if (previous_mode != 0) SetStretchBltMode(dc, previous_mode);
}

void DrawTiles(HDC dc, const DibImage& image, DWORD raster_operation, int32_t area_width,
               int32_t area_height, bool checkerboard) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  // Every cell starts at a multiple of the picture's size, so no cell shows more of the
  // picture than its top-left area_width x area_height.
  const int32_t kept_width = std::min(w, area_width);
  const int32_t kept_height = std::min(h, area_height);
  if (kept_width <= 0 || kept_height <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(dc, kept_width, kept_height) : nullptr;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    StretchPicture(memory, image, raster_operation, DrawRect{0, 0, w, h});
    ForEachTileCell(w, h, area_width, area_height, checkerboard, [dc, memory, kept_width, kept_height](int32_t x, int32_t y) {
      BitBlt(dc, x, y, kept_width, kept_height, memory, 0, 0, SRCCOPY);
    });
    SelectObject(memory, previous);
  } else {
    ForEachTileCell(w, h, area_width, area_height, checkerboard, [dc, &image, raster_operation, w, h](int32_t x, int32_t y) {
      StretchPicture(dc, image, raster_operation, DrawRect{x, y, w, h});
    });
  }
  if (memory != nullptr) DeleteDC(memory);
  if (bitmap != nullptr) DeleteObject(bitmap);
}

void DrawFitted(HWND window, const DibImage& image, ColourTransfer transfer, ScreenFrame& kept) {
  if (image.IsLoaded() == 0) return;
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
  if (dc == nullptr) return;
  const DrawRect fit = FitRectangle(image.Width(), image.Height(), client.right, client.bottom);
  if (kept.frame.width != client.right || kept.frame.height != client.bottom) {
    CreateScreenFrame(kept, dc, client.right, client.bottom);
  }
  if (kept.memory != nullptr) {
    ComposeStretched(kept.frame, image, transfer, fit);
    PresentScreenFrame(dc, kept, fit);
  } else {
    StretchPicture(dc, image, RasterOperationFor(transfer), fit);
  }
  ReleaseDC(window, dc);
}

}  // namespace mirvak
