// The dialog's callbacks for programs that run the saver window but never the dialog:
// the host asks for them at link time, and RegisterDialogClasses refuses the dialog.
#include "win32/screensaver_host.h"

BOOL WINAPI ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL WINAPI RegisterDialogClasses(HANDLE) { return FALSE; }
