// ScreenSaverProc: set-up on WM_CREATE, one frame of work per WM_TIMER, clean-up on
// WM_DESTROY. The portable animation composes each frame into a kept DIB section of the
// window's size, handed to the screen in one transfer.
#include "win32/saver_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "image/picture_open.h"
#include "saver/dissolve.h"
#include "saver/picture_folder.h"
#include "saver/saver_animation.h"
#include "win32/error_box.h"
#include "win32/picture_drawing.h"
#include "saver/sample_picture.h"
#include "saver/saver_settings.h"
#include "win32/screensaver_host.h"
#include "win32/settings_file.h"
#include "saver/view_geometry.h"

namespace mirvak {
namespace {

// What the saver window keeps for the life of the process: the animation (both
// pictures, the method, the motion) and the frame it is composed into.
struct SaverWindowState {
  SaverAnimation animation;
  // When "FilePath" names a folder: its pictures, one per restore.
  bool folder_mode = false;
  FolderPlaylist playlist;
  ScreenFrame screen;
  // The grid's cells as a clip region, kept for the picture and window size it was
  // made for.
  HRGN grid_cells = nullptr;
  int32_t grid_picture_width = 0;
  int32_t grid_picture_height = 0;
};

SaverWindowState& State() {
  static SaverWindowState state;
  return state;
}

// The display methods drawn by GDI itself, for a window whose kept frame could not be
// made: the moving picture takes its bounce step as in the composed frame.
void DrawPictureByGdi(HDC dc, SaverAnimation& a) {
  const DibImage& picture = a.working_image;
  if (picture.IsLoaded() == 0) return;
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  switch (a.view_mode) {
    case kViewFit:
      StretchPicture(dc, picture, a.raster_operation, FitRectangle(w, h, a.frame_width, a.frame_height));
      break;
    case kViewCentred:
      StretchPicture(dc, picture, a.raster_operation, CentredRectangle(w, h, a.frame_width, a.frame_height));
      break;
    case kViewTiled:
      DrawTiles(dc, picture, a.raster_operation, a.frame_width, a.frame_height, false);
      break;
    case kViewGrid:
      DrawTiles(dc, picture, a.raster_operation, a.frame_width, a.frame_height, true);
      break;
    default:  // moving, and every value outside 0..3
      NextBouncePosition(a.motion, w, h, a.frame_width, a.frame_height);
      StretchPicture(dc, picture, a.raster_operation, DrawRect{a.motion.x, a.motion.y, w, h});
      break;
  }
}

// Returns 0 when the window is set up, 1 when the saver has to end.
int OnCreate(HWND hwnd, SaverWindowState& s) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const SaverSettings settings = ReadSaverSettings(hMainInstance);

  // hMainWindow is still null here, so the box has no owner window.
  DibImage picture;
  s.folder_mode = IsPictureFolder(settings.file_path);
  const int failed = s.folder_mode ? OpenFolderReporting(hMainWindow, &s.playlist, &picture, settings.file_path)
                                   : LoadImageReporting(hMainWindow, &picture, settings.file_path);
  if (failed != 0) {
    PostQuitMessage(0);
    return 1;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  StartSaverAnimation(s.animation, settings, picture, client.right, client.bottom, LibraryRandom());

  HDC dc = GetDC(hwnd);
  if (dc != nullptr) {
    CreateScreenFrame(s.screen, dc, client.right, client.bottom);
    ReleaseDC(hwnd, dc);
  }

  SetTimer(hwnd, kDissolveTimer, kDissolveIntervalMs, nullptr);
  if (s.animation.restore_interval_ms != 0) SetTimer(hwnd, kRestoreTimer, s.animation.restore_interval_ms, nullptr);
  return 0;
}

// Most cells a kept grid region holds; a grid of more (a picture of a few pixels) is
// handed over whole.
constexpr size_t kMaxGridRegionCells = 65536;

// The grid's cells of the current picture as one clip region, made once per picture
// size; null when there are too many or GDI cannot make it.
HRGN GridCells(SaverWindowState& s) {
  const int32_t w = s.animation.working_image.Width();
  const int32_t h = s.animation.working_image.Height();
  if (s.grid_cells != nullptr && s.grid_picture_width == w && s.grid_picture_height == h) return s.grid_cells;
  if (s.grid_cells != nullptr) DeleteObject(s.grid_cells);
  s.grid_cells = nullptr;
  std::vector<RECT> cells;
  bool too_many = false;
  ForEachTileCell(w, h, s.screen.frame.width, s.screen.frame.height, true, [&](int32_t x, int32_t y) {
    if (cells.size() >= kMaxGridRegionCells) {
      too_many = true;
      return;
    }
    cells.push_back(RECT{x, y, static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(x) + w, s.screen.frame.width)),
                         static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(y) + h, s.screen.frame.height))});
  });
  if (too_many || cells.empty()) return nullptr;
  std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + cells.size() * sizeof(RECT));
  RGNDATAHEADER header{};
  header.dwSize = sizeof header;
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(cells.size());
  header.nRgnSize = static_cast<DWORD>(cells.size()) * static_cast<DWORD>(sizeof(RECT));
  header.rcBound = RECT{0, 0, s.screen.frame.width, s.screen.frame.height};
  std::memcpy(data.data(), &header, sizeof header);
  std::memcpy(data.data() + sizeof header, cells.data(), cells.size() * sizeof(RECT));
  s.grid_cells = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
  s.grid_picture_width = w;
  s.grid_picture_height = h;
  return s.grid_cells;
}

// Hands the frame to the screen: only what the method drew, so that what the window
// showed elsewhere stays, as it does when GDI draws the method itself; the whole frame
// after a black-out.
void Present(HDC dc, SaverWindowState& s, bool whole) {
  const DrawRect all{0, 0, s.screen.frame.width, s.screen.frame.height};
  if (whole || s.animation.working_image.IsLoaded() == 0) {
    if (whole) PresentScreenFrame(dc, s.screen, all);
    return;
  }
  if (s.animation.view_mode == kViewGrid) {
    HRGN cells = GridCells(s);
    if (cells != nullptr) SelectClipRgn(dc, cells);
    PresentScreenFrame(dc, s.screen, all);
    if (cells != nullptr) SelectClipRgn(dc, nullptr);
    return;
  }
  PresentScreenFrame(dc, s.screen, ComposedArea(s.animation));
}

// The tick of a window without its kept frame: GDI draws, then the same work as the
// animation's own ticks.
void OnTimerByGdi(HDC dc, SaverAnimation& a, WPARAM timer) {
  DrawPictureByGdi(dc, a);
  if (timer == kDissolveTimer) {
    DissolveStep(a.working_image);
  } else if (timer == kRestoreTimer) {
    a.working_image.CopyFrom(a.loaded_image);
    if (a.random_mode != 0) {
      a.view_mode = std::rand() % kRandomViewChoices;
      BitBlt(dc, 0, 0, a.frame_width, a.frame_height, nullptr, 0, 0, BLACKNESS);
    }
  }
}

// Every timer draws; the dissolve timer then steps, the restore timer restores.
void OnTimer(HWND hwnd, SaverWindowState& s, WPARAM timer) {
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  if (timer == kRestoreTimer && s.folder_mode) TakeNextFolderPicture(s.playlist, s.animation.loaded_image);
  if (s.screen.memory == nullptr) {
    OnTimerByGdi(dc, s.animation, timer);
  } else {
    bool blacked_out = false;
    if (timer == kDissolveTimer) {
      DissolveTick(s.animation, s.screen.frame);
    } else if (timer == kRestoreTimer) {
      RestoreTick(s.animation, s.screen.frame, LibraryRandom());
      blacked_out = s.animation.random_mode != 0;
    } else {
      ComposeSaverFrame(s.animation, s.screen.frame);
    }
    Present(dc, s, blacked_out);
  }
  // The moving picture of a new size starts inside the range of its bounce.
  if (timer == kRestoreTimer && s.folder_mode) {
    ResizeSaverAnimation(s.animation, s.animation.frame_width, s.animation.frame_height);
  }
  ReleaseDC(hwnd, dc);
}

void OnDestroy(HWND hwnd, SaverWindowState& s) {
  KillTimer(hwnd, kDissolveTimer);
  if (s.animation.restore_interval_ms != 0) KillTimer(hwnd, kRestoreTimer);
  DestroyScreenFrame(s.screen);
  if (s.grid_cells != nullptr) DeleteObject(s.grid_cells);
  s.grid_cells = nullptr;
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

int OpenFolderReporting(HWND owner, FolderPlaylist* playlist, DibImage* image, const char* folder) {
  StartPlaylist(*playlist, ListPictureFiles(folder), static_cast<uint32_t>(std::time(nullptr)));
  switch (OpenNextFolderPicture(*playlist, true, *image, nullptr, nullptr)) {
    case FolderPictureResult::kOpened:
      return 0;
    case FolderPictureResult::kAllTwoLevel:
      ShowErrorBox(owner, "2値画像には対応していません。");
      return 1;
    default:
      ShowErrorBox(owner, "イメージファイルを開けません");
      return 1;
  }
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
