// Stand-in for the configuration dialog until it is written: the dialog closes on OK
// and cancel. The saver window's procedure is in saver_window.cpp.
#include "saver/screensaver_host.h"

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
