/*
 * Moves the settings to and from a Windows profile file whose name and section come from the
 * module's string resources. Reading falls back to defaults, for a single absent key or for the
 * whole set when the location cannot be loaded; writing reports 1 instead.
 */
#include "saver/settings_file.h"

#include "resources/resource_ids.h"

namespace mirvak {

int LoadSettingsLocation(HINSTANCE module, SettingsLocation* location) {
  const int file_length = LoadStringA(module, IDS_SETTINGS_FILE, location->file, kSettingsFileNameCapacity);
  const int section_length =
      LoadStringA(module, IDS_SETTINGS_SECTION, location->section, kSettingsSectionCapacity);
  if (file_length <= 0 || section_length <= 0) {
    // Both names are emptied if either is missing, so no half-filled location remains.
    location->file[0] = '\0';
    location->section[0] = '\0';
    return 1;
  }
  return 0;
}

SaverSettings ReadSettingsFile(const char* file, const char* section) {
  SaverSettings settings = DefaultSaverSettings();
  for (int key = 0; key < kSettingKeyCount; ++key) {
    const SettingKey& entry = kSettingKeys[key];
    if (entry.format == SettingFormat::kText) {
      // Overwrites the default path already in the buffer, so the default is passed again for an
      // absent key. Longer text is cut to fit.
      GetPrivateProfileStringA(section, entry.name, entry.default_text, settings.file_path, kFilePathCapacity,
                               file);
    } else {
      SetSettingNumber(&settings, key,
                       GetPrivateProfileIntA(section, entry.name, entry.default_number, file));
    }
  }
  return settings;
}

int WriteSettingsFile(const char* file, const char* section, const SaverSettings& settings, int write_timeout) {
  for (int key : kSettingWriteOrder) {
    if (key == kTimeOutKey && !write_timeout) {
      // Skipping the key leaves the file's earlier "TimeOut" as it was.
      continue;
    }
    char number[kSettingNumberTextCapacity];
    const char* value = settings.file_path;
    if (kSettingKeys[key].format != SettingFormat::kText) {
      FormatSettingNumber(settings, key, number);
      value = number;
    }
    if (!WritePrivateProfileStringA(section, kSettingKeys[key].name, value, file)) {
      // Stops at the first failure; keys written before it stay in the file.
      return 1;
    }
  }
  return 0;
}

SaverSettings ReadSaverSettings(HINSTANCE module) {
  SettingsLocation location;
  if (LoadSettingsLocation(module, &location) != 0) {
    return DefaultSaverSettings();
  }
  return ReadSettingsFile(location.file, location.section);
}

int WriteSaverSettings(HINSTANCE module, const SaverSettings& settings, int write_timeout) {
  SettingsLocation location;
  if (LoadSettingsLocation(module, &location) != 0) {
    return 1;
  }
  return WriteSettingsFile(location.file, location.section, settings, write_timeout);
}

}  // namespace mirvak
