#include "win32/picture_drawing.h"

namespace mirvak {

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
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    StretchPicture(memory, image, raster_operation, DrawRect{0, 0, w, h});
    ForEachTileCell(w, h, area_width, area_height, checkerboard,
                    [dc, memory, w, h](int32_t x, int32_t y) { BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY); });
    SelectObject(memory, previous);
  }
  if (memory != nullptr) DeleteDC(memory);
  if (bitmap != nullptr) DeleteObject(bitmap);
}

void DrawFitted(HWND window, const DibImage& image, DWORD raster_operation) {
  if (image.IsLoaded() == 0) return;
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
  if (dc == nullptr) return;
  StretchPicture(dc, image, raster_operation,
                 FitRectangle(image.Width(), image.Height(), client.right, client.bottom));
  ReleaseDC(window, dc);
}

}  // namespace mirvak
