/*
 * Stands in for the saver's side of the host and records each call in one global log, which a test
 * sets up beforehand and reads afterwards. Window messages that are not finished here go to
 * DefScreenSaverProc first and then to the test's hook. The dialog and registration callbacks fill
 * the same log, and the counters only ever grow here.
 */
#include "test_callbacks.h"

#include "win32/screensaver_host.h"

namespace mirvak::testing {

CallbackLog callback_log;

}  // namespace mirvak::testing

using mirvak::testing::callback_log;

LRESULT WINAPI ScreenSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      ++callback_log.creates;
      callback_log.created = hwnd;
      callback_log.main_window_at_create = hMainWindow;
      callback_log.instance_at_create = hMainInstance;
      // Returning 0 lets the window creation succeed, and the posted quit then ends the message
      // loop. Neither the default procedure nor the hook sees this message.
      if (callback_log.quit_at_create) {
        PostQuitMessage(0);
        return 0;
      }
      break;
    case WM_TIMER:
      ++callback_log.timers;
      break;
    case WM_DESTROY:
      // As the saver does: finish WM_DESTROY without the default procedure.
      ++callback_log.destroys;
      callback_log.visible_at_destroy = IsWindowVisible(hwnd) ? 1 : 0;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  const LRESULT result = DefScreenSaverProc(hwnd, message, wParam, lParam);
  if (callback_log.after_default) {
    callback_log.after_default(hwnd, message);
  }
  return result;
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ++callback_log.dialog_inits;
      // A copy of the count so far: 1 means that one registration came before the dialog.
      callback_log.register_calls_at_dialog = callback_log.register_calls;
      callback_log.dialog = dialog;
      callback_log.dialog_owner = GetWindow(dialog, GW_OWNER);
      if (callback_log.on_dialog_init) {
        callback_log.on_dialog_init(dialog);
      }
      // Posted, not sent, so the cancel is handled after WM_INITDIALOG has returned.
      if (callback_log.close_dialog_at_init) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // As the configuration dialog does.
      ++callback_log.dialog_destroys;
      PostQuitMessage(0);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL WINAPI RegisterDialogClasses(HANDLE instance) {
  ++callback_log.register_calls;
  callback_log.register_instance = instance;
  return callback_log.register_result;
}
