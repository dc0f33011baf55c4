// The item dialog comes from ole32's class factory; the shell functions it and the
// folder browser need are looked up in shell32 when they are used, so the saver imports
// nothing more for a button few users press.
#include "win32/folder_picker.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "saver/dialog_values.h"
#include "saver/saver_settings.h"
#include "win32/config_dialog.h"

namespace mirvak {
namespace {

FolderPicker g_last_picker_shown = FolderPicker::kItemDialog;

using CreateItemFunction = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);
using BrowseFunction = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOW);
using PathFromListFunction = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPWSTR);

// shell32, loaded once for the life of the process (the dialog may be shown again).
HMODULE Shell() {
  static HMODULE shell = LoadLibraryW(L"shell32.dll");
  return shell;
}

template <typename Function>
Function ShellFunction(const char* name) {
  HMODULE shell = Shell();
  return shell != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(shell, name))) : nullptr;
}

// The folder to start in: the path itself when it is a folder, else its folder part.
std::wstring StartingFolder(const char* path) {
  std::vector<wchar_t> wide(kFilePathCapacity, L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), kFilePathCapacity) <= 0) return L"";
  const DWORD attributes = GetFileAttributesW(wide.data());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return wide.data();
  return std::wstring(wide.data(), FolderPrefixLength(wide.data()));
}

enum class PickResult { kChosen, kNone, kUnavailable };

PickResult PickWithItemDialog(HWND owner, const std::wstring& start, std::wstring& chosen) {
  IFileOpenDialog* dialog = nullptr;
  // __uuidof takes the identifiers from the headers; the CLSID_ and IID_ names would
  // link libuuid's one object of every shell identifier (35 KB of the .scr).
  if (FAILED(CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IFileOpenDialog), reinterpret_cast<void**>(&dialog)))) {
    return PickResult::kUnavailable;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  const auto create_item = ShellFunction<CreateItemFunction>("SHCreateItemFromParsingName");
  IShellItem* folder = nullptr;
  if (!start.empty() && create_item != nullptr &&
      SUCCEEDED(create_item(start.c_str(), nullptr, __uuidof(IShellItem), reinterpret_cast<void**>(&folder)))) {
    dialog->SetFolder(folder);
    folder->Release();
  }
  g_last_picker_shown = FolderPicker::kItemDialog;
  PickResult result = PickResult::kNone;
  IShellItem* item = nullptr;
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
    PWSTR name = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
      chosen = name;
      CoTaskMemFree(name);
      result = PickResult::kChosen;
    }
    item->Release();
  }
  dialog->Release();
  return result;
}

// The browser's callback: selects the starting folder once the browser is up.
int CALLBACK OnBrowserEvent(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

PickResult PickWithFolderBrowser(HWND owner, const std::wstring& start, std::wstring& chosen) {
  const auto browse = ShellFunction<BrowseFunction>("SHBrowseForFolderW");
  const auto path_from_list = ShellFunction<PathFromListFunction>("SHGetPathFromIDListW");
  if (browse == nullptr || path_from_list == nullptr) return PickResult::kUnavailable;
  BROWSEINFOW request{};
  request.hwndOwner = owner;
  request.lpszTitle = L"画像のあるフォルダーを選んでください";
  request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  request.lpfn = OnBrowserEvent;
  request.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  g_last_picker_shown = FolderPicker::kBrowseForFolder;
  PIDLIST_ABSOLUTE list = browse(&request);
  if (list == nullptr) return PickResult::kNone;
  // The browser's own buffer is MAX_PATH; a longer name it cannot give at all.
  wchar_t name[MAX_PATH] = {};
  const bool named = path_from_list(list, name) != FALSE;
  CoTaskMemFree(list);
  if (!named) return PickResult::kNone;
  chosen = name;
  return PickResult::kChosen;
}

using InitControlsFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

}  // namespace

void AddPathToolTips(HWND dialog) {
  static HMODULE controls = LoadLibraryW(L"comctl32.dll");
  const auto init = controls != nullptr ? reinterpret_cast<InitControlsFunction>(reinterpret_cast<void*>(
                                              GetProcAddress(controls, "InitCommonControlsEx")))
                                        : nullptr;
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
  if (init == nullptr || !init(&classes)) return;
  HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
  if (tips == nullptr) return;
  const struct {
    int id;
    const wchar_t* text;
  } kTips[] = {{IDC_FILE_PATH, L"ファイルまたはフォルダー"},
               {IDC_BROWSE, L"ファイルを選ぶ"},
               {IDC_BROWSE_FOLDER, L"フォルダーを選ぶ"}};
  for (const auto& tip : kTips) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, tip.id));
    tool.lpszText = const_cast<wchar_t*>(tip.text);
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

FolderPicker LastFolderPickerShown() { return g_last_picker_shown; }

int ChooseFolder(HWND owner, char* path, FolderPicker picker) {
  // The item dialog is a COM object of this (the dialog's) thread.
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring start = StartingFolder(path);
  std::wstring chosen;
  PickResult result = PickResult::kUnavailable;
  if (picker == FolderPicker::kItemDialog) result = PickWithItemDialog(owner, start, chosen);
  if (result == PickResult::kUnavailable) result = PickWithFolderBrowser(owner, start, chosen);
  if (SUCCEEDED(initialised)) CoUninitialize();
  if (result != PickResult::kChosen) return 1;
  return TakeWidePath(owner, chosen.c_str(), path) ? 0 : 1;
}

}  // namespace mirvak
