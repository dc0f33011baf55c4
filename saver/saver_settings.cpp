/*
 * Moves setting values between the struct and a key-indexed form, so that a loop over kSettingKeys
 * can fill it without naming fields. Numbers travel as raw 32-bit patterns, and the path has its
 * own setter.
 */
#include "saver/saver_settings.h"

#include <cstdio>

namespace mirvak {

SaverSettings DefaultSaverSettings() {
  SaverSettings settings{};
  for (int key = 0; key < kSettingKeyCount; ++key) {
    if (kSettingKeys[key].format == SettingFormat::kText) {
      SetSettingFilePath(&settings, kSettingKeys[key].default_text);
    } else {
      SetSettingNumber(&settings, key, static_cast<uint32_t>(kSettingKeys[key].default_number));
    }
  }
  return settings;
}

void SetSettingNumber(SaverSettings* settings, int key, uint32_t value) {
  switch (key) {
    case kViewModeKey:
      settings->view_mode = static_cast<int32_t>(value);
      break;
    case kBltModeKey:
      settings->blt_mode = static_cast<int32_t>(value);
      break;
    case kTimeOutKey:
      settings->restore_interval_ms = value;
      break;
    // The path key and unknown keys end here and leave the settings unchanged.
    default:
      break;
  }
}

uint32_t SettingNumber(const SaverSettings& settings, int key) {
  switch (key) {
    case kViewModeKey:
      return static_cast<uint32_t>(settings.view_mode);
    case kBltModeKey:
      return static_cast<uint32_t>(settings.blt_mode);
    case kTimeOutKey:
      return settings.restore_interval_ms;
    default:
      return 0;
  }
}

void SetSettingFilePath(SaverSettings* settings, const char* text) {
  int i = 0;
  if (text != nullptr) {
    for (; i < kFilePathCapacity - 1 && text[i] != '\0'; ++i) {
      settings->file_path[i] = text[i];
    }
  }
  // i is at most kFilePathCapacity - 1, so the terminator fits; null text stores an empty path.
  settings->file_path[i] = '\0';
}

void FormatSettingNumber(const SaverSettings& settings, int key, char* text) {
  const uint32_t value = SettingNumber(settings, key);
  // The range test comes first because key indexes the table. The bits 0xFFFFFFFF print as -1 for
  // ViewMode and 4294967295 for TimeOut; a key without a number prints 0.
  if (key >= 0 && key < kSettingKeyCount && kSettingKeys[key].format == SettingFormat::kSigned) {
    std::snprintf(text, kSettingNumberTextCapacity, "%d", static_cast<int>(static_cast<int32_t>(value)));
  } else {
    std::snprintf(text, kSettingNumberTextCapacity, "%u", static_cast<unsigned>(value));
  }
}

bool BltModeInverts(int32_t blt_mode) { return blt_mode != 0; }

uint32_t SecondsToMilliseconds(uint32_t seconds) { return seconds * 1000u; }

uint32_t MillisecondsToSeconds(uint32_t milliseconds) {
  // From 2147483648 ms up the value reads as negative: 4294966296 ms is -1000, which gives -1,
  // returned as 4294967295.
  return static_cast<uint32_t>(static_cast<int32_t>(milliseconds) / 1000);
}

}  // namespace mirvak
