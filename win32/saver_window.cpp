// ScreenSaverProc: set-up on WM_CREATE, one event of the savers per WM_TIMER, clean-up on
// WM_DESTROY. A full-screen window that spans several monitors runs one portable saver
// per monitor, each on its monitor's part of the window; a preview, or a window on one
// monitor, runs one over its whole client area. The savers compose each frame into a
// kept DIB section of the window's size (or, without memory for one, a frame of the
// process's own), and the window hands the areas they name to the screen, one transfer
// per saver.
#include "win32/saver_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "saver/monitor_layout.h"
#include "saver/saver.h"
#include "saver/saver_random.h"
#include "saver/saver_settings.h"
#include "saver/view_geometry.h"
#include "win32/error_box.h"
#include "win32/picture_drawing.h"
#include "win32/screensaver_host.h"
#include "win32/settings_file.h"

namespace mirvak {
namespace {

// The grid's cells of one saver as a clip region, kept for the picture size it was made
// for.
struct GridRegion {
  HRGN cells = nullptr;
  int32_t picture_width = 0;
  int32_t picture_height = 0;
};

// What the saver window keeps for the life of the process: the one random source every
// saver draws from, the savers (each with its picture source and animation) and the
// frame they are composed into.
struct SaverWindowState {
  std::unique_ptr<SaverRandom> random;
  std::vector<MonitorSaver> savers;
  std::vector<GridRegion> grids;  // one per saver
  ScreenFrame screen;
  uint32_t restore_interval_ms = 0;
};

SaverWindowState& State() {
  static SaverWindowState state;
  return state;
}

bool seed_pinned = false;
uint32_t pinned_seed = 0;

// The box for a source that does not open. hMainWindow is still null while the window
// is created, so the box has no owner window.
void ReportOpenResult(HWND owner, SaverOpenResult result) {
  ShowErrorBox(owner, result == SaverOpenResult::kTwoLevel ? "2値画像には対応していません。"
                                                           : "イメージファイルを開けません");
}

// A side from two edges, in 0..INT32_MAX whatever the edges.
int32_t Side(LONG low, LONG high) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(high) - low, 0, INT32_MAX));
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM list) {
  reinterpret_cast<std::vector<DrawRect>*>(list)->push_back(
      DrawRect{rect->left, rect->top, Side(rect->left, rect->right), Side(rect->top, rect->bottom)});
  return TRUE;
}

// The monitors as EnumDisplayMonitors gives them, in the virtual screen's coordinates:
// all the window's side needs of them, handed to the portable layout.
std::vector<DrawRect> DisplayMonitorRects() {
  std::vector<DrawRect> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// Where the window's savers stand: a preview (a child window) has one, a full-screen
// window one per monitor it covers.
std::vector<DrawRect> SaverPlaces(HWND hwnd, int32_t width, int32_t height) {
  if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0) return {DrawRect{0, 0, width, height}};
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  return MonitorPlaces(DrawRect{origin.x, origin.y, width, height}, DisplayMonitorRects());
}

// Returns 0 when the window is set up, 1 when the saver has to end.
int OnCreate(HWND hwnd, SaverWindowState& s) {
  const SaverSettings settings = ReadSaverSettings(hMainInstance);
  const SaverOptions options = SaverOptionsFromSettings(settings);
  RECT client;
  GetClientRect(hwnd, &client);
  s.random = std::make_unique<SaverRandom>(seed_pinned ? pinned_seed : ProcessSeed());
  const SaverOpenResult opened =
      OpenMonitorSavers(options, s.random->Source(), settings.file_path, SaverPlaces(hwnd, client.right, client.bottom),
                        s.savers);
  if (opened != SaverOpenResult::kOpened) {
    ReportOpenResult(hMainWindow, opened);
    PostQuitMessage(0);
    return 1;
  }
  s.grids.assign(s.savers.size(), GridRegion{});
  s.restore_interval_ms = s.savers[0].saver->RestoreIntervalMs();
  HDC dc = GetDC(hwnd);
  if (dc != nullptr) {
    CreateFrameAnywhere(s.screen, dc, client.right, client.bottom);
    ReleaseDC(hwnd, dc);
  }
  // Without any frame the savers have nothing to compose into and the window stays
  // black; so does what lies outside every monitor.
  const bool framed = s.screen.frame.pixels != nullptr;
  for (MonitorSaver& m : s.savers) m.saver->Place(s.screen.frame, framed ? m.place : DrawRect{});

  // The window's timers keep the savers' schedule.
  SetTimer(hwnd, kDissolveTimer, s.savers[0].saver->DissolveIntervalMs(), nullptr);
  if (s.restore_interval_ms != 0) SetTimer(hwnd, kRestoreTimer, s.restore_interval_ms, nullptr);
  return 0;
}

// Most cells a kept grid region holds; a grid of more (a picture of a few pixels) is
// handed over whole.
constexpr size_t kMaxGridRegionCells = 65536;

// The grid's cells of a saver's current picture within its place, as one clip region
// in the window's coordinates, made once per picture size; null when there are too
// many or GDI cannot make it.
HRGN GridCells(const Saver& saver, const DrawRect& place, GridRegion& grid) {
  const int32_t w = saver.Animation().working_image.Width();
  const int32_t h = saver.Animation().working_image.Height();
  if (grid.cells != nullptr && grid.picture_width == w && grid.picture_height == h) return grid.cells;
  if (grid.cells != nullptr) DeleteObject(grid.cells);
  grid.cells = nullptr;
  const int64_t right = static_cast<int64_t>(place.x) + place.width;
  const int64_t bottom = static_cast<int64_t>(place.y) + place.height;
  std::vector<RECT> cells;
  bool too_many = false;
  ForEachTileCell(w, h, place.width, place.height, true, [&](int32_t x, int32_t y) {
    if (cells.size() >= kMaxGridRegionCells) {
      too_many = true;
      return;
    }
    const int64_t left = static_cast<int64_t>(place.x) + x;
    const int64_t top = static_cast<int64_t>(place.y) + y;
    cells.push_back(RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(std::min(left + w, right)),
                         static_cast<LONG>(std::min(top + h, bottom))});
  });
  if (too_many || cells.empty()) return nullptr;
  std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + cells.size() * sizeof(RECT));
  RGNDATAHEADER header{};
  header.dwSize = sizeof header;
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(cells.size());
  header.nRgnSize = static_cast<DWORD>(cells.size()) * static_cast<DWORD>(sizeof(RECT));
  header.rcBound = RECT{place.x, place.y, static_cast<LONG>(right), static_cast<LONG>(bottom)};
  std::memcpy(data.data(), &header, sizeof header);
  std::memcpy(data.data() + sizeof header, cells.data(), cells.size() * sizeof(RECT));
  grid.cells = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
  grid.picture_width = w;
  grid.picture_height = h;
  return grid.cells;
}

// Hands a saver's area of the frame to the screen, so that what the window showed
// elsewhere stays, as it does when GDI draws the method itself; for the grid only its
// cells.
void Present(HDC dc, const ScreenFrame& screen, const MonitorSaver& m, GridRegion& grid) {
  if (m.saver->HandsOverGridCells()) {
    HRGN cells = GridCells(*m.saver, m.place, grid);
    if (cells != nullptr) SelectClipRgn(dc, cells);
    PresentScreenFrame(dc, screen, m.saver->HandoverArea());
    if (cells != nullptr) SelectClipRgn(dc, nullptr);
    return;
  }
  PresentScreenFrame(dc, screen, m.saver->HandoverArea());
}

// The dissolve timer runs each saver's dissolve, the restore timer its restore; any
// other timer draws the frame again.
//
// A dissolve's step is left pending after the hand-over: the next event's Run takes it
// first, just before it composes, so the compose reads the picture the step has just
// written while it is still in the caches, rather than after 50 ms in which other
// programs have had the caches. The frames shown are the same: the step changes only the
// working picture, which nothing reads before the next event, and every event (a
// dissolve, a restore, a redraw, a new place) takes the pending step before it draws.
void OnTimer(HWND hwnd, SaverWindowState& s, WPARAM timer) {
  HDC dc = nullptr;
  for (size_t i = 0; i < s.savers.size(); ++i) {
    Saver& saver = *s.savers[i].saver;
    if (!saver.Running()) continue;
    if (dc == nullptr) dc = GetDC(hwnd);
    if (dc == nullptr) return;
    if (timer == kDissolveTimer) {
      saver.Run(SaverEvent::kDissolve);
    } else if (timer == kRestoreTimer) {
      saver.Run(SaverEvent::kRestore);
    } else {
      saver.Redraw();
    }
    Present(dc, s.screen, s.savers[i], s.grids[i]);
  }
  if (dc != nullptr) ReleaseDC(hwnd, dc);
}

void OnDestroy(HWND hwnd, SaverWindowState& s) {
  KillTimer(hwnd, kDissolveTimer);
  if (s.restore_interval_ms != 0) KillTimer(hwnd, kRestoreTimer);
  s.savers.clear();
  s.random.reset();
  DestroyScreenFrame(s.screen);
  for (GridRegion& grid : s.grids) {
    if (grid.cells != nullptr) DeleteObject(grid.cells);
  }
  s.grids.clear();
  PostQuitMessage(0);
}

}  // namespace

void PinSaverSeed(bool pinned, uint32_t seed) {
  seed_pinned = pinned;
  pinned_seed = seed;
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
