// ScreenSaverProc: set-up on WM_CREATE, one event of the saver per WM_TIMER, clean-up on
// WM_DESTROY. The portable saver composes each frame into a kept DIB section of the
// window's size (or, without memory for one, a frame of the process's own), and the
// window hands the area it names to the screen in one transfer.
#include "win32/saver_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

// What the saver window keeps for the life of the process: the saver (its picture
// source, random source and animation) and the frame it is composed into.
struct SaverWindowState {
  std::unique_ptr<SaverRandom> random;
  std::unique_ptr<Saver> saver;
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

bool seed_pinned = false;
uint32_t pinned_seed = 0;

// The box for a source that does not open. hMainWindow is still null while the window
// is created, so the box has no owner window.
void ReportOpenResult(HWND owner, SaverOpenResult result) {
  ShowErrorBox(owner, result == SaverOpenResult::kTwoLevel ? "2値画像には対応していません。"
                                                           : "イメージファイルを開けません");
}

// Returns 0 when the window is set up, 1 when the saver has to end.
int OnCreate(HWND hwnd, SaverWindowState& s) {
  const SaverSettings settings = ReadSaverSettings(hMainInstance);
  s.random = std::make_unique<SaverRandom>(seed_pinned ? pinned_seed : ProcessSeed());
  s.saver = std::make_unique<Saver>(SaverOptionsFromSettings(settings), s.random->Source());
  RECT client;
  GetClientRect(hwnd, &client);
  s.saver->ExpectFrame(client.right, client.bottom);
  const SaverOpenResult opened = s.saver->Open(settings.file_path);
  if (opened != SaverOpenResult::kOpened) {
    ReportOpenResult(hMainWindow, opened);
    PostQuitMessage(0);
    return 1;
  }
  HDC dc = GetDC(hwnd);
  if (dc != nullptr) {
    CreateFrameAnywhere(s.screen, dc, client.right, client.bottom);
    ReleaseDC(hwnd, dc);
  }
  // Without any frame the saver has nothing to compose into and the window stays black.
  s.saver->Place(s.screen.frame, DrawRect{0, 0, s.screen.frame.width, s.screen.frame.height});

  // The window's timers keep the saver's schedule.
  SetTimer(hwnd, kDissolveTimer, s.saver->DissolveIntervalMs(), nullptr);
  if (s.saver->RestoreIntervalMs() != 0) SetTimer(hwnd, kRestoreTimer, s.saver->RestoreIntervalMs(), nullptr);
  return 0;
}

// Most cells a kept grid region holds; a grid of more (a picture of a few pixels) is
// handed over whole.
constexpr size_t kMaxGridRegionCells = 65536;

// The grid's cells of the current picture as one clip region, made once per picture
// size; null when there are too many or GDI cannot make it.
HRGN GridCells(SaverWindowState& s) {
  const int32_t w = s.saver->Animation().working_image.Width();
  const int32_t h = s.saver->Animation().working_image.Height();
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

// Hands the saver's area of the frame to the screen, so that what the window showed
// elsewhere stays, as it does when GDI draws the method itself; for the grid only its
// cells.
void Present(HDC dc, SaverWindowState& s) {
  if (s.saver->HandsOverGridCells()) {
    HRGN cells = GridCells(s);
    if (cells != nullptr) SelectClipRgn(dc, cells);
    PresentScreenFrame(dc, s.screen, s.saver->HandoverArea());
    if (cells != nullptr) SelectClipRgn(dc, nullptr);
    return;
  }
  PresentScreenFrame(dc, s.screen, s.saver->HandoverArea());
}

// The dissolve timer runs the saver's dissolve, the restore timer its restore; any other
// timer draws the frame again.
void OnTimer(HWND hwnd, SaverWindowState& s, WPARAM timer) {
  if (s.saver == nullptr || !s.saver->Running()) return;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  if (timer == kDissolveTimer) {
    s.saver->Run(SaverEvent::kDissolve);
  } else if (timer == kRestoreTimer) {
    s.saver->Run(SaverEvent::kRestore);
  } else {
    s.saver->Redraw();
  }
  Present(dc, s);
  s.saver->FinishStep();
  ReleaseDC(hwnd, dc);
}

void OnDestroy(HWND hwnd, SaverWindowState& s) {
  KillTimer(hwnd, kDissolveTimer);
  if (s.saver != nullptr && s.saver->RestoreIntervalMs() != 0) KillTimer(hwnd, kRestoreTimer);
  s.saver.reset();
  s.random.reset();
  DestroyScreenFrame(s.screen);
  if (s.grid_cells != nullptr) DeleteObject(s.grid_cells);
  s.grid_cells = nullptr;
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
