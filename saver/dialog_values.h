// The configuration dialog's values, apart from its controls: what the seconds field
// shows and what a typed entry means, which buttons a stored mode checks, what OK
// writes, and the checks OK makes before it writes anything. The dialog procedure only
// moves these values between the functions here and its controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include "image/dib_image.h"
#include "saver/picture_folder.h"
#include "saver/saver_settings.h"

namespace mirvak {

// The messages the dialog shows (UTF-8; every box is titled "MirvakScrエラー").
inline constexpr char kInvalidSecondsText[] = "不正な文字が入力されました";
inline constexpr char kNoBitmapText[] = "ビットマップファイルが指定されていません";
inline constexpr char kTwoLevelText[] = "2値画像には対応していません";
inline constexpr char kSaveFailedText[] = "設定を保存できませんでした";
inline constexpr char kPathTooLongText[] = "ファイル名が長すぎます（259文字まで）";
inline constexpr char kPathNotInCodePageText[] = "ファイル名にこのシステムで使えない文字が含まれています";

// The seconds field's text for a stored interval: the milliseconds divided by 1000 as
// a signed 32-bit number, truncating, and shown unsigned (15500 shows "15").
// text holds kSettingNumberTextCapacity bytes.
void FormatSecondsField(uint32_t restore_interval_ms, char* text);

struct SecondsEntry {
  int32_t valid = 0;             // 1 when the field holds a usable number of seconds
  uint32_t seconds = 0;
  uint32_t restore_interval_ms = 0;  // seconds x 1000; 0 for an invalid entry
};

// Reads a typed seconds field. Valid is one or more ASCII digits and nothing else (no
// sign, no spaces) whose value is at most kLargestRestoreSeconds: a larger number would give
// an interval that wraps around 2^32 into an unrelated one, so it counts as invalid.
SecondsEntry ReadSecondsField(const char* text);

// The restore timer runs only for a non-zero interval: a zero interval means the
// picture is never restored, as in the saver window, not a timer of period 0.
constexpr bool RunsRestoreTimer(uint32_t restore_interval_ms) { return restore_interval_ms != 0; }

// Display buttons 1100 + i for view modes i = 0..5.
inline constexpr int32_t kViewButtonCount = 6;

// Which display button a stored "ViewMode" checks: 0..5, or -1 for none (9 checks none).
int32_t CheckedViewButton(int32_t view_mode);
// Which transfer button a stored "BltMode" checks: 0 as is, 1 colour-inverted, or -1
// for neither (2 checks neither, although it draws inverted).
int32_t CheckedBltButton(int32_t blt_mode);

// What the dialog's controls hold when OK is pressed.
struct DialogFields {
  const char* seconds_text = "";
  int32_t view_checked[kViewButtonCount] = {};  // 1 for each checked display button
  int32_t as_is_checked = 0;
  int32_t inverted_checked = 0;
  const char* file_path = "";  // already known to fit kFilePathCapacity
};

// The settings OK writes and whether "TimeOut" is among them.
struct OkWrite {
  SaverSettings settings{};
  int32_t write_timeout = 0;
};

// "TimeOut" only for a valid seconds field; the first checked display button, or the
// "ViewMode" read at the start when none is; 0 or 1 from the transfer buttons, or the
// "BltMode" read at the start; the file path as it stands.
OkWrite SettingsForOk(const DialogFields& fields, const SaverSettings& read_at_start);

// Whether a file path's bytes fit the kFilePathCapacity-byte buffer with its terminating
// zero. A longer path is refused, never cut (which could also split a multi-byte
// character).
constexpr bool FitsFilePath(size_t length_in_bytes) { return length_in_bytes < kFilePathCapacity; }

// What OK's picture check found.
enum PictureCheck : int32_t {
  kPictureUsable = 0,
  kPictureUnreadable = 1,  // nothing loaded and the file cannot be read
  kPictureTwoLevel = 2,    // a two-level picture, which the saver refuses
};

// OK's picture check on the working image: an empty working image is opened from the
// file path first (LoadPictureOrSample; it then keeps what was read; for a folder, its
// first picture the saver can show); a two-level picture is refused however it arrived,
// whether typed into the file field or read here, and so is a folder whose readable
// pictures are all two-level.
PictureCheck CheckPictureForOk(DibImage& working_image, const char* file_path);

// How many pictures a folder holds: "画像 N 枚" (N pictures), with "以上" (or more) when
// a bound of the walk left some out; UTF-8.
std::string FolderPictureCountText(const FolderListing& listing);

// The file field's label: "ファイルまたはフォルダー" (file or folder), followed by a
// folder's count in full-width parentheses when there is one.
std::string FileLabelText(const std::string& folder_count);

// The size label: "%d x %d", width then height. text holds kPictureSizeTextCapacity bytes.
inline constexpr int kPictureSizeTextCapacity = 32;
void FormatPictureSize(int32_t width, int32_t height, char* text);

// Length of the drive and folder at the start of a path, up to and including its last
// '\', '/' or drive colon: what is left once the file name is dropped (0 when the path
// has neither). Works on wide text, where no part of a character can look like '\'.
template <typename Char>
size_t FolderPrefixLength(const Char* path) {
  size_t prefix = 0;
  for (size_t i = 0; path[i] != 0; ++i) {
    if (path[i] == Char('\\') || path[i] == Char('/') || (i == 1 && path[i] == Char(':'))) prefix = i + 1;
  }
  return prefix;
}

}  // namespace mirvak
