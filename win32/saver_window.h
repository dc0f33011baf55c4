// The saver window: loads the chosen picture, draws it every 50 ms with the chosen
// display method and lets one Sobel step dissolve it, and restores it at the set
// interval. ScreenSaverProc itself is declared with the host's callbacks.
#pragma once

#include <windows.h>

#include "image/dib_image.h"
#include "saver/picture_folder.h"

namespace mirvak {

// Opens the picture at path into image (OpenPicture: BMP, PNG, JPEG, GIF, TIFF), or the
// built-in sample for a default "Sample.bmp" that is not there (LoadPictureOrSample). 0
// when it can be shown; 1 after telling the user in a box owned by owner, when the file
// cannot be read or holds a two-level picture (which then stays loaded).
int LoadImageReporting(HWND owner, DibImage* image, const char* path);

// Starts playlist on the folder's pictures, shuffled by the time, and opens the first
// that can be shown into image. 0 then; 1 after the box, "イメージファイルを開けません"
// when no picture of the folder opens, the two-level one when every one that opened is
// two-level.
int OpenFolderReporting(HWND owner, FolderPlaylist* playlist, DibImage* image, const char* folder);

// Timer identifiers of the saver window.
inline constexpr UINT_PTR kDissolveTimer = 1;
inline constexpr UINT_PTR kRestoreTimer = 2;

}  // namespace mirvak
