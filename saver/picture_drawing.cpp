#include "saver/picture_drawing.h"

namespace mirvak {

void StretchPicture(HDC dc, const DibImage& image, DWORD raster_operation, const DrawRect& to) {
  // The default stretch mode ANDs the pixels it drops, so a picture drawn smaller than
  // it is darkens, and thin bright edges on black vanish altogether. HALFTONE averages
  // them instead; it needs its brush origin set after the mode.
  const bool shrunk = to.width < image.Width() || to.height < image.Height();
  int previous_mode = 0;
  POINT previous_origin{};
  if (shrunk) {
    previous_mode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, &previous_origin);
  }
  StretchDIBits(dc, to.x, to.y, to.width, to.height, 0, 0, image.Width(), image.Height(),
                image.Bits(), reinterpret_cast<const BITMAPINFO*>(image.Header()), DIB_RGB_COLORS,
                raster_operation);
  if (shrunk && previous_mode != 0) {
    SetStretchBltMode(dc, previous_mode);
    SetBrushOrgEx(dc, previous_origin.x, previous_origin.y, nullptr);
  }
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
