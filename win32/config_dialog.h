// The configuration dialog: ScreenSaverConfigureDialog (declared with the host's
// callbacks) edits the four settings with a live preview of the dissolve, and OK stores
// them. The helpers below are its Win32 pieces, small enough to test one by one.
#pragma once

#include <windows.h>

#include <cstdint>

namespace mirvak {

// Timer identifiers of the dialog's preview.
inline constexpr UINT_PTR kPreviewDissolveTimer = 1;
inline constexpr UINT_PTR kPreviewRestoreTimer = 2;

// Moves the window to the middle of the desktop, keeping its size, to the top of the Z
// order, and shows it.
void CentreOnDesktop(HWND window);

// How a wide path turned into the bytes of a code page.
enum PathConversion : int32_t {
  kPathConverted = 0,
  kPathTooLong = 1,       // more than 259 UTF-16 units (MAX_PATH less its zero)
  kPathNotInCodePage = 2, // a character the code page cannot hold
};

// Converts text to code_page (CP_ACP for the process's own; the dialog uses CP_UTF8)
// into path, which holds kFilePathCapacity bytes. The limit is the system's own, counted
// in UTF-16 units. Nothing is ever cut: a path that is too long, or that would need a
// substitute character, leaves path empty and says why.
PathConversion PathInCodePage(const wchar_t* text, UINT code_page, char* path);

// A wide path (a picker's choice, the file field's text) taken into path (UTF-8,
// kFilePathCapacity bytes) when it fits and the code page holds it; otherwise a box
// owned by owner says which, and path is unchanged.
bool TakeWidePath(HWND owner, const wchar_t* text, char* path);

// The open-file dialog for bitmaps, starting in the folder of the current path (UTF-8,
// kFilePathCapacity bytes). 0 when a file was chosen: its full
// name replaces path. 1 when none was (cancelled or failed), and also when the chosen
// name does not fit or cannot be held by the code page, which is told in a box owned
// by owner; path is then unchanged.
int ChooseBitmapFile(HWND owner, char* path);

}  // namespace mirvak
