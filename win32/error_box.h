// The saver's error message boxes: the text is UTF-8 and is shown through the wide
// function, so it reads correctly whatever the system's code page.
#pragma once

#include <windows.h>

namespace mirvak {

// Title of every error box.
inline constexpr wchar_t kErrorBoxTitle[] = L"MirvakScrエラー";

// Shows text (UTF-8) in a box with an OK button, titled kErrorBoxTitle and owned by
// owner (none when null); returns MessageBoxW's result.
int ShowErrorBox(HWND owner, const char* text);

}  // namespace mirvak
