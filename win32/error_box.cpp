/*
 * Measures the message, converts it in a stack buffer or a heap one, and still shows the box, with
 * empty text, if either step fails.
 */
#include "win32/error_box.h"

#include <new>

namespace mirvak {

int ShowErrorBox(HWND owner, const char* text) {
  wchar_t small[256];
  wchar_t* wide = small;
  if (text == nullptr) {
    text = "";
  }
  // The length includes the terminating null, so 255 UTF-16 units still fit small and 256 go to
  // the heap.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) {
    small[0] = L'\0';
  } else if (length > 256) {
    wide = new (std::nothrow) wchar_t[static_cast<size_t>(length)];
    if (wide == nullptr) {
      wide = small;
      small[0] = L'\0';
    } else {
      MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, length);
    }
  } else {
    MultiByteToWideChar(CP_UTF8, 0, text, -1, small, 256);
  }
  const int result = MessageBoxW(owner, wide, kErrorBoxTitle, MB_OK);
  // A failed allocation pointed wide back at small, so only a heap buffer is deleted.
  if (wide != small) {
    delete[] wide;
  }
  return result;
}

}  // namespace mirvak
