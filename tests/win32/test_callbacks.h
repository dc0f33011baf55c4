// The saver's three callbacks for host tests: they record what the host does and let a
// test add behaviour of its own, and otherwise leave everything to the host.
#pragma once

#include <windows.h>

#include <functional>

namespace mirvak::testing {

struct CallbackLog {
  // RegisterDialogClasses
  int register_calls = 0;
  HANDLE register_instance = nullptr;
  BOOL register_result = TRUE;
  // ScreenSaverConfigureDialog
  int dialog_inits = 0;
  int register_calls_at_dialog = -1;
  HWND dialog = nullptr;
  HWND dialog_owner = nullptr;
  std::function<void(HWND)> on_dialog_init;  // runs in WM_INITDIALOG
  int close_dialog_at_init = 1;              // then cancel it at once
  int dialog_destroys = 0;
  // ScreenSaverProc
  int creates = 0;
  int destroys = 0;
  int timers = 0;
  HWND main_window_at_create = reinterpret_cast<HWND>(-1);
  HINSTANCE instance_at_create = nullptr;
  HWND created = nullptr;
  int visible_at_destroy = -1;
  // Behave like a saver whose picture cannot be used: quit from WM_CREATE.
  int quit_at_create = 0;
  // Runs after DefScreenSaverProc has handled a message.
  std::function<void(HWND, UINT)> after_default;
};

extern CallbackLog callback_log;

}  // namespace mirvak::testing
