// Process entry of the .scr: everything else belongs to the host.
#include "win32/screensaver_host.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  return RunScreenSaverHost(instance, command_line);
}
