/*
 * Turns stored settings into the text and button choices a dialog shows, and turns its fields back
 * into settings. SettingsForOk starts from a copy of the settings read at the start and overwrites
 * just what the fields decide, passing the typed seconds through ReadSecondsField.
 * CheckPictureForOk may also load a picture into the caller's image. Nothing here keeps state
 * between calls.
 */
#include "saver/dialog_values.h"

#include "image/picture_open.h"
#include "saver/picture_folder.h"

#include <cstdio>

#include "saver/sample_picture.h"

namespace mirvak {

void FormatSecondsField(uint32_t restore_interval_ms, char* text) {
  std::snprintf(text, kSettingNumberTextCapacity, "%u",
                static_cast<unsigned>(MillisecondsToSeconds(restore_interval_ms)));
}

SecondsEntry ReadSecondsField(const char* text) {
  SecondsEntry entry;
  if (text == nullptr || text[0] == '\0') return entry;
  uint64_t seconds = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return entry;
    // "12" goes 1, then 12, giving 12000 ms. Checking the limit at each digit keeps the sum from
    // overflowing, however long the text.
    seconds = seconds * 10 + static_cast<uint64_t>(*p - '0');
    // Leading zeros never push the value up; any other digit past the limit ends it.
    if (seconds > kLargestRestoreSeconds) return entry;
  }
  entry.valid = 1;
  entry.seconds = static_cast<uint32_t>(seconds);
  entry.restore_interval_ms = SecondsToMilliseconds(entry.seconds);
  return entry;
}

int32_t CheckedViewButton(int32_t view_mode) {
  return view_mode >= 0 && view_mode < kViewButtonCount ? view_mode : -1;
}

int32_t CheckedBltButton(int32_t blt_mode) { return blt_mode == 0 || blt_mode == 1 ? blt_mode : -1; }

OkWrite SettingsForOk(const DialogFields& fields, const SaverSettings& read_at_start) {
  OkWrite write;
  write.settings = read_at_start;
  const SecondsEntry seconds = ReadSecondsField(fields.seconds_text);
  write.write_timeout = seconds.valid;
  // An invalid entry carries interval 0, which would mean never restoring, so the old interval
  // stays. A stored 15500 shown as "15" comes back as 15000.
  if (seconds.valid != 0) write.settings.restore_interval_ms = seconds.restore_interval_ms;

  // The lowest checked index wins; with none checked, a stored 9 survives.
  for (int32_t i = 0; i < kViewButtonCount; ++i) {
    if (fields.view_checked[i] != 0) {
      write.settings.view_mode = i;
      break;
    }
  }
  if (fields.as_is_checked != 0) {
    write.settings.blt_mode = 0;
  } else if (fields.inverted_checked != 0) {
    write.settings.blt_mode = 1;
  }
  SetSettingFilePath(&write.settings, fields.file_path);
  return write;
}

PictureCheck CheckPictureForOk(DibImage& working_image, const char* file_path) {
  // An image already loaded is judged as it stands, without consulting file_path.
  if (working_image.IsLoaded() != 0) return working_image.IsBilevel() != 0 ? kPictureTwoLevel : kPictureUsable;
  if (IsPictureFolder(file_path)) {
    // A folder passes when the saver has a picture of it to show.
    switch (OpenFirstFolderPicture(file_path, true, working_image, nullptr)) {
      case FolderPictureResult::kOpened: return kPictureUsable;
      case FolderPictureResult::kAllTwoLevel: return kPictureTwoLevel;
      default: return kPictureUnreadable;
    }
  }
  if (LoadPictureOrSample(&working_image, file_path) == 0) return kPictureUnreadable;
  return working_image.IsBilevel() != 0 ? kPictureTwoLevel : kPictureUsable;
}

std::string FolderPictureCountText(const FolderListing& listing) {
  // Reaching either bound makes the count a minimum.
  const bool more = listing.depth_reached || listing.entries_reached;
  return "画像 " + std::to_string(listing.files.size()) + " 枚" + (more ? "以上" : "");
}

std::string FileLabelText(const std::string& folder_count) {
  const std::string label = "ファイルまたはフォルダー";
  // Three files give "ファイルまたはフォルダー（画像 3 枚）".
  return folder_count.empty() ? label : label + "（" + folder_count + "）";
}

void FormatPictureSize(int32_t width, int32_t height, char* text) {
  // Even two values of -2147483648 need 26 bytes with the terminating zero, within the 32.
  std::snprintf(text, kPictureSizeTextCapacity, "%d x %d", static_cast<int>(width), static_cast<int>(height));
}

}  // namespace mirvak
