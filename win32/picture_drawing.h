// GDI drawing of a picture: stretched to a rectangle, copied into tile or grid cells
// through one memory bitmap, or fitted into a window's client area. Shared by the saver
// window and the dialog's preview; each call takes the picture and the raster operation
// it is drawn with, never a window's state.
#pragma once

#include <windows.h>

#include <cstdint>

#include "image/dib_image.h"
#include "saver/view_geometry.h"

namespace mirvak {

// The whole picture (source 0, 0, width, height) stretched to the rectangle to, in the
// picture's own colours (DIB_RGB_COLORS) with raster_operation. Drawn smaller than it
// is, the picture keeps whole pixels (COLORONCOLOR) instead of ANDing them, so it stays
// visible however thin its lines.
void StretchPicture(HDC dc, const DibImage& image, DWORD raster_operation, const DrawRect& to);

// The picture drawn once with raster_operation into a memory bitmap compatible with dc,
// then copied into every tile cell of an area_width x area_height area (every other cell,
// a checkerboard, when checkerboard is set). Cells not drawn keep what dc showed.
void DrawTiles(HDC dc, const DibImage& image, DWORD raster_operation, int32_t area_width,
               int32_t area_height, bool checkerboard);

// The picture in the fit rectangle of the window's client area, drawn through a cached
// device context of the window. An empty image draws nothing.
void DrawFitted(HWND window, const DibImage& image, DWORD raster_operation);

}  // namespace mirvak
