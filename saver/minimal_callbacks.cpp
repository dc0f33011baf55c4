// Stand-in callbacks until the saver window and the configuration dialog are written:
// the saver window leaves every message to the host (a black screen that closes on
// input), and the dialog closes on OK and cancel.
#include "saver/screensaver_host.h"

LRESULT WINAPI ScreenSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefScreenSaverProc(hwnd, message, wParam, lParam);
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }
