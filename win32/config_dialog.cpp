// ScreenSaverConfigureDialog: the fields filled from the settings at WM_INITDIALOG, the
// picture reloaded on every change of the file field, the preview dissolving on two
// timers, and OK's checks and writes. The values themselves come from dialog_values.
#include "win32/config_dialog.h"

#include <commdlg.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "image/file_path.h"
#include "image/picture_open.h"
#include "saver/dialog_values.h"
#include "saver/dissolve.h"
#include "saver/picture_folder.h"
#include "saver/saver.h"
#include "saver/saver_random.h"
#include "win32/error_box.h"
#include "win32/folder_picker.h"
#include "win32/picture_drawing.h"
#include "saver/sample_picture.h"
#include "saver/saver_settings.h"
#include "win32/screensaver_host.h"
#include "win32/settings_file.h"

namespace mirvak {
namespace {

// What the dialog keeps for the life of the process, apart from the saver window's.
struct ConfigDialogState {
  // The preview's saver, on the picture the file field names, fitted into the frame
  // control; null when the field names nothing that opens.
  std::unique_ptr<SaverRandom> random;
  std::unique_ptr<Saver> preview;
  bool preview_placed = false;
  SaverSettings read_at_start{};  // "ViewMode" and "BltMode" as read, for OK
  uint32_t restore_interval_ms = 0;
  char file_path[kFilePathCapacity] = {};
  bool invert = false;  // the transfer the buttons choose
  int32_t preview_running = 0;
  ScreenFrame preview_frame;  // the preview composed at the frame control's size
  WNDPROC frame_procedure = nullptr;  // the frame control's own window procedure
};

ConfigDialogState& DialogState() {
  static ConfigDialogState state;
  return state;
}

// A control's whole text, however long.
std::vector<wchar_t> ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
  std::vector<wchar_t> text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  if (length > 0) GetWindowTextW(control, text.data(), length + 1);
  return text;
}

// The file field as UTF-8; an empty path when it does not convert.
PathConversion ReadFileField(HWND dialog, char* path) {
  return PathInCodePage(ControlText(dialog, IDC_FILE_PATH).data(), CP_UTF8, path);
}

// Puts a UTF-8 path into the file field (which reloads the picture).
void SetFileField(HWND dialog, const char* path) {
  std::vector<wchar_t> wide(kFilePathCapacity, L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), kFilePathCapacity) <= 0) {
    wide[0] = L'\0';
  }
  SetDlgItemTextW(dialog, IDC_FILE_PATH, wide.data());
}

// The seconds field as UTF-8 (any character beyond ASCII then makes it invalid).
std::vector<char> ReadSecondsText(HWND dialog) {
  const std::vector<wchar_t> wide = ControlText(dialog, IDC_SECONDS);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> text(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, text.data(), bytes, nullptr, nullptr);
  return text;
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The picture the preview shows, as the file field's picture was read (empty when none).
const DibImage& PreviewPicture(const ConfigDialogState& s) {
  static const DibImage none;
  return s.preview != nullptr ? s.preview->Picture() : none;
}

// The preview's saver shown in the frame control: the event run (a dissolve), or without
// one the frame composed again, and the area it names handed over. A two-level picture,
// on which the saver does not run, is shown as it is.
void ShowPreview(HWND frame_control, ConfigDialogState& s, SaverEvent event) {
  if (frame_control == nullptr || s.preview == nullptr || PreviewPicture(s).IsLoaded() == 0) return;
  if (!s.preview->Running() && s.preview_placed) {
    DrawFitted(frame_control, PreviewPicture(s), ColourTransferFor(s.invert), s.preview_frame);
    return;
  }
  RECT client;
  GetClientRect(frame_control, &client);
  HDC dc = GetDCEx(frame_control, nullptr, DCX_CACHE);
  if (dc == nullptr) return;
  if (!s.preview_placed || s.preview_frame.frame.width != client.right || s.preview_frame.frame.height != client.bottom) {
    CreateFrameAnywhere(s.preview_frame, dc, client.right, client.bottom);
    s.preview->Place(s.preview_frame.frame, DrawRect{0, 0, s.preview_frame.frame.width, s.preview_frame.frame.height});
    s.preview_placed = true;
  }
  if (s.preview->Running()) {
    if (event == SaverEvent::kDissolve) {
      s.preview->Run(SaverEvent::kDissolve);
    } else {
      s.preview->Redraw();
    }
    PresentScreenFrame(dc, s.preview_frame, s.preview->HandoverArea());
    s.preview->FinishStep();
  }
  ReleaseDC(frame_control, dc);
  if (!s.preview->Running()) DrawFitted(frame_control, PreviewPicture(s), ColourTransferFor(s.invert), s.preview_frame);
}

void DrawPreview(HWND dialog, ConfigDialogState& s) {
  ShowPreview(GetDlgItem(dialog, IDC_PREVIEW_FRAME), s, SaverEvent::kNone);
}

// The frame control paints itself after the dialog, and the static control of Common
// Controls 6 fills its whole client area when it does, over the picture the dialog drew.
// The frame therefore draws the picture again at the end of its own painting.
LRESULT CALLBACK PreviewFrameProcedure(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  ConfigDialogState& s = DialogState();
  const LRESULT result = CallWindowProcW(s.frame_procedure, frame, message, wParam, lParam);
  if (message == WM_PAINT) ShowPreview(frame, s, SaverEvent::kNone);
  return result;
}

void HookPreviewFrame(HWND dialog, ConfigDialogState& s) {
  HWND frame = GetDlgItem(dialog, IDC_PREVIEW_FRAME);
  if (frame == nullptr) return;
  s.frame_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewFrameProcedure)));
}

void UnhookPreviewFrame(HWND dialog, ConfigDialogState& s) {
  HWND frame = GetDlgItem(dialog, IDC_PREVIEW_FRAME);
  if (frame != nullptr && s.frame_procedure != nullptr) {
    SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.frame_procedure));
  }
  s.frame_procedure = nullptr;
  s.preview.reset();  // it composes into the frame
  s.preview_placed = false;
  DestroyScreenFrame(s.preview_frame);
}

// Restarts the restore timer for the current interval; an interval of 0 never restores.
void StartRestoreTimer(HWND dialog, const ConfigDialogState& s) {
  KillTimer(dialog, kPreviewRestoreTimer);
  if (RunsRestoreTimer(s.restore_interval_ms)) SetTimer(dialog, kPreviewRestoreTimer, s.restore_interval_ms, nullptr);
}

// The picture the file field names, for the preview: the file's, or a folder's first
// picture in name order. Two-level pictures are taken here, as the field always took
// them. True when image holds it. For a folder, folder_text says how many pictures it
// holds (empty for a file).
bool OpenForPreview(const char* path, DibImage& image, std::string& folder_text) {
  folder_text.clear();
  if (IsPictureFolder(path)) {
    const FolderListing listing = ListFolderPictures(path);
    folder_text = FolderPictureCountText(listing);
    return OpenFirstOfFiles(listing.files, false, image, nullptr) == FolderPictureResult::kOpened;
  }
  return LoadPictureOrSample(&image, path) != 0;
}

// Sets a label's text from UTF-8, leaving it alone when it already says that (the
// field changes at every keystroke).
void SetItemUtf8(HWND dialog, int id, const std::string& text) {
  std::vector<wchar_t> wide(text.size() + 1, L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) : 1);
  if (ControlText(dialog, id) != wide) SetDlgItemTextW(dialog, id, wide.data());
}

// A new preview saver on picture, fitted, with the chosen transfer.
void StartPreview(ConfigDialogState& s, DibImage& picture) {
  SaverOptions options;
  options.view_mode = kViewFit;
  options.invert = s.invert;
  options.restore_interval_ms = s.restore_interval_ms;
  if (s.random == nullptr) s.random = std::make_unique<SaverRandom>(ProcessSeed());
  s.preview = std::make_unique<Saver>(options, s.random->Source());
  s.preview->OpenPicture(picture);
  s.preview_placed = false;
}

void OnFileFieldChanged(HWND dialog, ConfigDialogState& s) {
  DibImage picture;
  std::string folder_text;
  const bool opened = ReadFileField(dialog, s.file_path) == kPathConverted &&
                      OpenForPreview(s.file_path, picture, folder_text);
  SetItemUtf8(dialog, IDC_FILE_LABEL, FileLabelText(folder_text));
  if (opened) {
    StartPreview(s, picture);
    char size[kPictureSizeTextCapacity];
    FormatPictureSize(PreviewPicture(s).Width(), PreviewPicture(s).Height(), size);
    SetDlgItemTextA(dialog, IDC_PICTURE_SIZE, size);
    InvalidateRect(dialog, nullptr, FALSE);
    return;
  }
  // Unreadable, or a path that could not be held without cutting it.
  s.preview.reset();
  s.preview_placed = false;
  SetDlgItemTextW(dialog, IDC_PICTURE_SIZE, L"");
  InvalidateRect(dialog, nullptr, TRUE);
}

void OnSecondsFieldChanged(HWND dialog, ConfigDialogState& s) {
  const SecondsEntry entry = ReadSecondsField(ReadSecondsText(dialog).data());
  s.restore_interval_ms = entry.restore_interval_ms;
  if (entry.valid == 0) {
    // The running timers stay as they are until a valid number is entered.
    ShowErrorBox(dialog, kInvalidSecondsText);
    HWND field = GetDlgItem(dialog, IDC_SECONDS);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
    return;
  }
  if (s.preview_running != 0) StartRestoreTimer(dialog, s);
}

BOOL OnInitDialog(HWND dialog, ConfigDialogState& s) {
  HookPreviewFrame(dialog, s);
  AddPathToolTips(dialog);
  CentreOnDesktop(dialog);
  s.read_at_start = ReadSaverSettings(hMainInstance);
  s.restore_interval_ms = s.read_at_start.restore_interval_ms;
  std::memcpy(s.file_path, s.read_at_start.file_path, sizeof s.file_path);

  // Each of these changes runs its field's handling: the interval becomes whole
  // seconds, the picture is loaded.
  char seconds[kSettingNumberTextCapacity];
  FormatSecondsField(s.restore_interval_ms, seconds);
  SetDlgItemTextA(dialog, IDC_SECONDS, seconds);
  SetFileField(dialog, s.read_at_start.file_path);

  for (int32_t i = 0; i < kViewButtonCount; ++i) {
    CheckDlgButton(dialog, IDC_VIEW_FIT + i, CheckedViewButton(s.read_at_start.view_mode) == i ? BST_CHECKED : BST_UNCHECKED);
  }
  const int32_t blt_button = CheckedBltButton(s.read_at_start.blt_mode);
  CheckDlgButton(dialog, IDC_BLT_AS_IS, blt_button == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_BLT_INVERTED, blt_button == 1 ? BST_CHECKED : BST_UNCHECKED);
  s.invert = BltModeInverts(s.read_at_start.blt_mode);

  CheckDlgButton(dialog, IDC_PREVIEW_ON, BST_CHECKED);
  SetTimer(dialog, kPreviewDissolveTimer, kDissolveIntervalMs, nullptr);
  StartRestoreTimer(dialog, s);
  s.preview_running = 1;
  return TRUE;
}

void OnBrowse(HWND dialog, ConfigDialogState& s, bool folder) {
  if ((folder ? ChooseFolder(dialog, s.file_path) : ChooseBitmapFile(dialog, s.file_path)) != 0) return;
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  SetFileField(dialog, s.file_path);
}

void OnTransferButton(HWND dialog, ConfigDialogState& s, int id, bool invert) {
  if (!IsChecked(dialog, id)) return;
  s.invert = invert;
  if (s.preview != nullptr) s.preview->SetInvert(invert);
  // A running preview shows the change at its next tick.
  if (s.preview_running == 0) InvalidateRect(dialog, nullptr, FALSE);
}

void OnPreviewBox(HWND dialog, ConfigDialogState& s) {
  if (IsChecked(dialog, IDC_PREVIEW_ON)) {
    InvalidateRect(dialog, nullptr, FALSE);
    SetTimer(dialog, kPreviewDissolveTimer, kDissolveIntervalMs, nullptr);
    StartRestoreTimer(dialog, s);
    s.preview_running = 1;
    return;
  }
  // The picture as read, shown when the dialog paints.
  if (s.preview != nullptr) s.preview->Run(SaverEvent::kRestore);
  InvalidateRect(dialog, nullptr, FALSE);
  KillTimer(dialog, kPreviewDissolveTimer);
  KillTimer(dialog, kPreviewRestoreTimer);
  s.preview_running = 0;
}

// Checks the path and the picture, then writes the settings; TRUE when the dialog ended.
BOOL OnOk(HWND dialog, ConfigDialogState& s) {
  char path[kFilePathCapacity];
  if (!TakeWidePath(dialog, ControlText(dialog, IDC_FILE_PATH).data(), path)) return FALSE;
  // The preview's picture when it has one; otherwise the field's path is read once more.
  DibImage read_for_ok;
  const DibImage& shown = PreviewPicture(s);
  const PictureCheck check = shown.IsLoaded() != 0 ? (shown.IsBilevel() != 0 ? kPictureTwoLevel : kPictureUsable)
                                                   : CheckPictureForOk(read_for_ok, s.file_path);
  switch (check) {
    case kPictureUnreadable:
      ShowErrorBox(dialog, kNoBitmapText);
      return FALSE;
    case kPictureTwoLevel:
      ShowErrorBox(dialog, kTwoLevelText);
      return FALSE;
    default:
      break;
  }
  std::memcpy(s.file_path, path, sizeof s.file_path);
  const std::vector<char> seconds = ReadSecondsText(dialog);
  DialogFields fields;
  fields.seconds_text = seconds.data();
  for (int32_t i = 0; i < kViewButtonCount; ++i) fields.view_checked[i] = IsChecked(dialog, IDC_VIEW_FIT + i);
  fields.as_is_checked = IsChecked(dialog, IDC_BLT_AS_IS);
  fields.inverted_checked = IsChecked(dialog, IDC_BLT_INVERTED);
  fields.file_path = s.file_path;
  const OkWrite write = SettingsForOk(fields, s.read_at_start);
  if (!WriteSaverSettings(hMainInstance, write.settings, write.write_timeout)) {
    ShowErrorBox(dialog, kSaveFailedText);
    return FALSE;
  }
  EndDialog(dialog, IDOK);
  return TRUE;
}

BOOL OnCommand(HWND dialog, ConfigDialogState& s, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int notification = HIWORD(wParam);
  if (notification == EN_UPDATE) {
    if (id == IDC_FILE_PATH) OnFileFieldChanged(dialog, s);
    if (id == IDC_SECONDS) OnSecondsFieldChanged(dialog, s);
    return FALSE;
  }
  if (notification != BN_CLICKED) return FALSE;
  switch (id) {
    case IDC_BROWSE:
      OnBrowse(dialog, s, false);
      return FALSE;
    case IDC_BROWSE_FOLDER:
      OnBrowse(dialog, s, true);
      return FALSE;
    case IDC_BLT_AS_IS:
      OnTransferButton(dialog, s, id, false);
      return FALSE;
    case IDC_BLT_INVERTED:
      OnTransferButton(dialog, s, id, true);
      return FALSE;
    case IDC_PREVIEW_ON:
      OnPreviewBox(dialog, s);
      return FALSE;
    case IDOK:
      return OnOk(dialog, s);
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void OnTimer(HWND dialog, ConfigDialogState& s, WPARAM timer) {
  if (s.preview == nullptr) return;
  if (timer == kPreviewDissolveTimer) {
    ShowPreview(GetDlgItem(dialog, IDC_PREVIEW_FRAME), s, SaverEvent::kDissolve);
  } else if (timer == kPreviewRestoreTimer) {
    // Shown at the next dissolve tick.
    s.preview->Run(SaverEvent::kRestore);
  }
}

}  // namespace

void CentreOnDesktop(HWND window) {
  RECT desktop, own;
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  SetWindowPos(window, HWND_TOP, (desktop.right - width) / 2, (desktop.bottom - height) / 2, width, height,
               SWP_SHOWWINDOW);
}

bool TakeWidePath(HWND owner, const wchar_t* text, char* path) {
  char narrow[kFilePathCapacity];
  const PathConversion conversion = PathInCodePage(text, CP_UTF8, narrow);
  if (conversion != kPathConverted) {
    ShowErrorBox(owner, conversion == kPathTooLong ? kPathTooLongText : kPathNotInCodePageText);
    return false;
  }
  std::memcpy(path, narrow, kFilePathCapacity);
  return true;
}

PathConversion PathInCodePage(const wchar_t* text, UINT code_page, char* path) {
  path[0] = '\0';
  const UINT effective = code_page == CP_ACP ? GetACP() : code_page;
  // UTF-8 holds every character but refuses a broken surrogate pair; the other code
  // pages would put a look-alike or a question mark in place of what they lack.
  const bool utf8 = effective == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* substituted = utf8 ? nullptr : &used_default;
  const int bytes = WideCharToMultiByte(effective, flags, text, -1, nullptr, 0, nullptr, substituted);
  if (bytes <= 0 || used_default) return kPathNotInCodePage;
  if (std::wcslen(text) > kMaxPathUnits || !FitsFilePath(static_cast<size_t>(bytes) - 1)) return kPathTooLong;
  WideCharToMultiByte(effective, flags, text, -1, path, kFilePathCapacity, nullptr, substituted);
  return kPathConverted;
}

int ChooseBitmapFile(HWND owner, char* path) {
  // The dialog is asked in wide text, so its filter reads right under any code page.
  wchar_t folder[kFilePathCapacity] = {};
  wchar_t current[kFilePathCapacity] = {};
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, current, kFilePathCapacity) > 0) {
    const size_t prefix = FolderPrefixLength(current);
    std::memcpy(folder, current, prefix * sizeof(wchar_t));
    folder[prefix] = L'\0';
  }
  wchar_t chosen[kFilePathCapacity] = {};
  OPENFILENAMEW request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  request.hwndOwner = owner;
  request.lpstrFilter =
      L"画像ファイル(*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff)\0*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff\0"
      L"ビットマップ(*.bmp)\0*.bmp\0";
  request.lpstrFile = chosen;
  request.nMaxFile = kFilePathCapacity;
  request.lpstrInitialDir = folder;
  request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&request)) return 1;
  return TakeWidePath(owner, chosen, path) ? 0 : 1;
}

}  // namespace mirvak

BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  mirvak::ConfigDialogState& state = mirvak::DialogState();
  switch (message) {
    case WM_INITDIALOG:
      return mirvak::OnInitDialog(dialog, state);
    case WM_COMMAND:
      return mirvak::OnCommand(dialog, state, wParam);
    case WM_TIMER:
      mirvak::OnTimer(dialog, state, wParam);
      return FALSE;
    case WM_PAINT:
      mirvak::DrawPreview(dialog, state);
      return FALSE;
    case WM_DESTROY:
      if (state.preview_running != 0) {
        KillTimer(dialog, mirvak::kPreviewDissolveTimer);
        KillTimer(dialog, mirvak::kPreviewRestoreTimer);
      }
      mirvak::UnhookPreviewFrame(dialog, state);
      PostQuitMessage(0);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }
