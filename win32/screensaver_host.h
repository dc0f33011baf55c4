// The screen-saver host: process entry, command line, the saver window, closing on
// input and the configuration dialog. The saver plugs in through three callbacks with
// the names and signatures Windows screen savers have always used.
#pragma once

#include <windows.h>

extern "C" {

// Supplied by the saver.
// Every message of the saver window; what it does not finish goes to DefScreenSaverProc.
LRESULT WINAPI ScreenSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Procedure of dialog 2003, shown modally when the user configures the saver.
BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Called just before the dialog, which is shown only when this returns TRUE.
BOOL WINAPI RegisterDialogClasses(HANDLE instance);

// Supplied by the host.
// Erases the window black, closes the full-screen saver on input and loss of activation,
// refuses to start another saver, and sends everything else to DefWindowProc.
LRESULT WINAPI DefScreenSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The module the saver was started from; set before any callback runs.
extern HINSTANCE hMainInstance;
// The saver window; set once CreateWindow has returned it (still null during WM_CREATE).
extern HWND hMainWindow;
}

// Class of the saver window, full-screen and preview alike.
inline constexpr wchar_t kSaverWindowClass[] = L"WindowsScreenSaverClass";

// Runs the screen saver as the command line after the program name asks and returns the
// process's exit code. One host runs at a time in a process.
int RunScreenSaverHost(HINSTANCE instance, const char* command_line);
