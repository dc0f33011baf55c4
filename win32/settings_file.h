// Reading and writing the saver's settings with the private profile functions. The
// file and section names are strings 1001 and 1007 of the module.
#pragma once

#include <windows.h>

#include "saver/saver_settings.h"

namespace mirvak {

struct SettingsLocation {
  char file[kSettingsFileNameCapacity];
  char section[kSettingsSectionCapacity];
};

// Loads the file and section names from the module's strings; true when both were
// found, false when one is missing (the location is then empty).
bool LoadSettingsLocation(HINSTANCE module, SettingsLocation* location);

// Reads "ViewMode", "BltMode", "TimeOut" and "FilePath", in that order, each with its
// default when the file or the key is missing. Values are kept as read; "FilePath" is
// given as UTF-8, also when it is stored in the system's legacy code page.
// A file without a directory lives in the Windows directory.
SaverSettings ReadSettingsFile(const char* file, const char* section);
// Writes "TimeOut" (only when write_timeout is 1), then "ViewMode", "BltMode" and "FilePath"
// (UTF-8, stored in the process's code page; one it cannot hold is a failed write).
// True when every key was written; false when a write failed, which ends the writing
// there (the keys before it stay written: the profile functions store one key at a time).
bool WriteSettingsFile(const char* file, const char* section, const SaverSettings& settings, int write_timeout);

// The same for the module's own location, as the saver window and the dialog use them.
// Without the strings, reading gives the defaults and writing writes nothing (false);
// writing is also false when a key could not be written.
SaverSettings ReadSaverSettings(HINSTANCE module);
bool WriteSaverSettings(HINSTANCE module, const SaverSettings& settings, int write_timeout);

}  // namespace mirvak
