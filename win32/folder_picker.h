// The system's folder picker for the configuration dialog's "ﾌｫﾙﾀﾞｰ" button: the
// common item dialog in folder mode, or the older folder browser where that cannot be
// made.
#pragma once

#include <windows.h>

#include <cstdint>

namespace mirvak {

// Which picker ChooseFolder shows.
enum class FolderPicker : int32_t {
  kItemDialog = 0,       // IFileOpenDialog with FOS_PICKFOLDERS, else the folder browser
  kBrowseForFolder = 1,  // SHBrowseForFolderW only
};

// Tool tips for the file field and its two buttons: "ファイルまたはフォルダー",
// "ファイルを選ぶ" and "フォルダーを選ぶ". The common controls are loaded for it at run
// time; without them the dialog simply has no tips.
void AddPathToolTips(HWND dialog);

// The picker used by the last ChooseFolder call that showed one (for tests).
FolderPicker LastFolderPickerShown();

// Lets the user choose a folder, starting at the current path's folder (UTF-8,
// kFilePathCapacity bytes: a folder itself, or a file's folder). 0 when one was chosen:
// its full name in UTF-8 replaces path. 1 when none was (cancelled or failed), and also
// when the chosen name is too long, which is told in a box owned by owner; path is then
// unchanged.
int ChooseFolder(HWND owner, char* path, FolderPicker picker = FolderPicker::kItemDialog);

}  // namespace mirvak
