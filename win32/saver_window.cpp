// ScreenSaverProc: set-up on WM_CREATE, one frame of work per WM_TIMER, clean-up on
// WM_DESTROY. Drawing goes through one small function per display method.
#include "win32/saver_window.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "saver/dissolve.h"
#include "win32/error_box.h"
#include "win32/picture_drawing.h"
#include "saver/sample_picture.h"
#include "saver/saver_settings.h"
#include "win32/screensaver_host.h"
#include "win32/settings_file.h"
#include "saver/view_geometry.h"

namespace mirvak {
namespace {

// What the saver window keeps for the life of the process.
struct SaverWindowState {
  DibImage loaded_image;   // the picture as read from the file; never changed after loading
  DibImage working_image;  // drawn and filtered; restored from loaded_image
  int32_t view_mode = kViewTiled;
  DWORD raster_operation = SRCCOPY;
  uint32_t restore_interval_ms = 0;
  char file_path[kFilePathCapacity] = {};
  int32_t random_mode = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
  // The velocity starts as (1, 1) with the process and is never reset.
  Motion motion;
};

SaverWindowState& State() {
  static SaverWindowState state;
  return state;
}

void DrawPicture(HDC dc, SaverWindowState& s) {
  if (s.working_image.IsLoaded() == 0) return;
  const int32_t w = s.working_image.Width();
  const int32_t h = s.working_image.Height();
  switch (s.view_mode) {
    case kViewFit:
      StretchPicture(dc, s.working_image, s.raster_operation,
                     FitRectangle(w, h, s.window_width, s.window_height));
      break;
    case kViewCentred:
      StretchPicture(dc, s.working_image, s.raster_operation,
                     CentredRectangle(w, h, s.window_width, s.window_height));
      break;
    case kViewTiled:
      DrawTiles(dc, s.working_image, s.raster_operation, s.window_width, s.window_height, false);
      break;
    case kViewGrid:
      DrawTiles(dc, s.working_image, s.raster_operation, s.window_width, s.window_height, true);
      break;
    default:  // moving, and every value outside 0..3
      NextBouncePosition(s.motion, w, h, s.window_width, s.window_height);
      StretchPicture(dc, s.working_image, s.raster_operation, DrawRect{s.motion.x, s.motion.y, w, h});
      break;
  }
}

// Returns 0 when the window is set up, 1 when the saver has to end.
int OnCreate(HWND hwnd, SaverWindowState& s) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const SaverSettings settings = ReadSaverSettings(hMainInstance);
  s.view_mode = settings.view_mode;
  s.restore_interval_ms = settings.timeout_ms;
  std::memcpy(s.file_path, settings.file_path, sizeof s.file_path);
  s.file_path[sizeof s.file_path - 1] = '\0';

  // hMainWindow is still null here, so the box has no owner window.
  if (LoadImageReporting(hMainWindow, &s.loaded_image, s.file_path) != 0) {
    PostQuitMessage(0);
    return 1;
  }
  s.raster_operation = RasterOperationForBltMode(settings.blt_mode);
  s.working_image.CopyFrom(s.loaded_image);

  RECT client;
  GetClientRect(hwnd, &client);
  s.window_width = client.right;
  s.window_height = client.bottom;

  s.motion.x = RandomStart(std::rand(), s.window_width - s.working_image.Width());
  s.motion.y = RandomStart(std::rand(), s.window_height - s.working_image.Height());

  SetTimer(hwnd, kDissolveTimer, kDissolveIntervalMs, nullptr);
  if (s.restore_interval_ms != 0) SetTimer(hwnd, kRestoreTimer, s.restore_interval_ms, nullptr);

  if (s.view_mode == kViewRandom) {
    s.random_mode = 1;
    s.view_mode = std::rand() % kRandomViewChoices;
  }
  return 0;
}

void OnTimer(HWND hwnd, SaverWindowState& s, WPARAM timer) {
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  DrawPicture(dc, s);
  if (timer == kDissolveTimer) {
    DissolveStep(s.working_image);
  } else if (timer == kRestoreTimer) {
    s.working_image.CopyFrom(s.loaded_image);
    if (s.random_mode != 0) {
      s.view_mode = std::rand() % kRandomViewChoices;
      BitBlt(dc, 0, 0, s.window_width, s.window_height, nullptr, 0, 0, BLACKNESS);
    }
  }
  ReleaseDC(hwnd, dc);
}

void OnDestroy(HWND hwnd, const SaverWindowState& s) {
  KillTimer(hwnd, kDissolveTimer);
  if (s.restore_interval_ms != 0) KillTimer(hwnd, kRestoreTimer);
  PostQuitMessage(0);
}

}  // namespace

int LoadImageReporting(HWND owner, DibImage* image, const char* path) {
  if (LoadPictureOrSample(image, path) == 0) {
    ShowErrorBox(owner, "イメージファイルを開けません");
    return 1;
  }
  if (image->IsBilevel() != 0) {
    ShowErrorBox(owner, "2値画像には対応していません。");
    return 1;
  }
  return 0;
}

}  // namespace mirvak

LRESULT WINAPI ScreenSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  mirvak::SaverWindowState& state = mirvak::State();
  switch (message) {
    case WM_CREATE:
      if (mirvak::OnCreate(hwnd, state) != 0) return 0;
      break;
    case WM_TIMER:
      mirvak::OnTimer(hwnd, state, wParam);
      break;
    case WM_DESTROY:
      mirvak::OnDestroy(hwnd, state);
      return 0;
    default:
      break;
  }
  return DefScreenSaverProc(hwnd, message, wParam, lParam);
}
