// The section of MirvakSr.ini that holds the saver's settings, as tests and benchmarks
// write and expect it. The programs themselves read it from the .scr's string table,
// which the resource tests hold against this.
#pragma once

#include <string>

namespace mirvak::testing {

inline constexpr char kSettingsSection[] = "Screen Saver.MIRVAK Screen Saver";

// Its header line in the file, as the profile functions write it.
inline const std::string kSettingsSectionLine = std::string("[") + kSettingsSection + "]\r\n";

}  // namespace mirvak::testing
