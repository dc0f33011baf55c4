// GDI drawing of a picture. The saver window and the dialog's preview compose their
// frames with the portable composer into a kept 32-bit DIB section (ScreenFrame) and
// hand it to the screen in one transfer. The literal GDI drawing of each display method
// (a stretch of the whole picture, tile cells through one memory bitmap) stays beside it:
// it is what a window falls back to when the kept frame cannot be made, and the tests'
// oracle for what the screen must show.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "image/dib_image.h"
#include "saver/frame_composer.h"
#include "saver/view_geometry.h"

namespace mirvak {

// A kept top-down 32-bit DIB section of a window's size, selected into a memory device
// context, with the composer's view of its pixels.
struct ScreenFrame {
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::unique_ptr<uint32_t[]> heap;  // the pixels of a frame kept outside GDI (CreateFrameAnywhere)
  FrameBuffer frame{nullptr, 0, 0, 0};
};

// Makes frame a black width x height DIB section compatible with dc (any old one is
// destroyed first). True when it was made; false, with frame empty, when the size is
// not positive or GDI has no memory for it.
bool CreateScreenFrame(ScreenFrame& frame, HDC dc, int32_t width, int32_t height);
// As CreateScreenFrame, but when GDI has no memory for the DIB section the frame is kept
// in the process's own memory and handed over from there (StretchDIBits at its own
// size), so that the saver composes it all the same. True when it was made either way.
bool CreateFrameAnywhere(ScreenFrame& frame, HDC dc, int32_t width, int32_t height);
void DestroyScreenFrame(ScreenFrame& frame);
// The part area of the frame (clipped to it) copied to the same place on dc in one
// transfer (BitBlt from the DIB section, StretchDIBits from a frame kept outside GDI).
void PresentScreenFrame(HDC dc, const ScreenFrame& frame, const DrawRect& area);

// The GDI raster operation that draws a picture with transfer: SRCCOPY as it is,
// NOTSRCCOPY colour-inverted.
DWORD RasterOperationFor(ColourTransfer transfer);

// The whole picture (source 0, 0, width, height) stretched to the rectangle to, in the
// picture's own colours (DIB_RGB_COLORS) with raster_operation. Drawn smaller than it
// is, the picture keeps whole pixels (COLORONCOLOR) instead of ANDing them, so it stays
// visible however thin its lines.
void StretchPicture(HDC dc, const DibImage& image, DWORD raster_operation, const DrawRect& to);

// The picture drawn once with raster_operation into a memory bitmap compatible with dc,
// then copied into every tile cell of an area_width x area_height area (every other cell,
// a checkerboard, when checkerboard is set). Cells not drawn keep what dc showed. The
// bitmap holds only what can reach the area, min(w, area) x min(h, area); when even that
// cannot be made, each cell is stretched from the picture itself.
void DrawTiles(HDC dc, const DibImage& image, DWORD raster_operation, int32_t area_width,
               int32_t area_height, bool checkerboard);

// The picture in the fit rectangle of the window's client area, drawn through a cached
// device context of the window: composed into kept (re-made when the client area changed
// size) and that rectangle handed over in one transfer, or, when kept cannot be made,
// stretched by GDI. An empty image draws nothing.
void DrawFitted(HWND window, const DibImage& image, ColourTransfer transfer, ScreenFrame& kept);

}  // namespace mirvak
