// The saver's four settings and how each is kept in the profile file: keys, defaults
// and formats declared once, plus the rules that turn stored values into behaviour.
#pragma once

#include <cstdint>

namespace mirvak {

// Buffers the file and section names are loaded into from strings 1001 and 1007.
inline constexpr int kSettingsFileNameCapacity = 13;
inline constexpr int kSettingsSectionCapacity = 40;
// Buffer of "FilePath": the UTF-8 text of a path of up to 259 UTF-16 units (the
// system's limit without the extended-length form; three bytes at most for each unit)
// and the terminating zero.
inline constexpr int kFilePathCapacity = 3 * 259 + 1;

// The display methods "ViewMode" names.
enum ViewMode : int32_t {
  kViewFit = 0, kViewCentred = 1, kViewTiled = 2, kViewGrid = 3, kViewMoving = 4, kViewRandom = 5
};
// Random mode picks one of the first five methods, fit to moving.
inline constexpr int32_t kRandomViewChoices = 5;

struct SaverSettings {
  int32_t view_mode;    // "ViewMode": 0 fit, 1 centred, 2 tiled, 3 grid, 4 moving, 5 random
  int32_t blt_mode;     // "BltMode": 0 as is, any other value colour-inverted
  uint32_t restore_interval_ms;  // "TimeOut": milliseconds between restorations, 0 never
  char file_path[kFilePathCapacity];  // "FilePath": the BMP file, as typed or chosen
};

// How a key's value is written: "%d", "%u", or the text as it stands.
enum class SettingFormat { kSigned, kUnsigned, kText };

struct SettingKey {
  const char* name;
  SettingFormat format;
  int32_t default_number;    // numbers
  const char* default_text;  // text
};

enum SettingKeyIndex : int {
  kViewModeKey = 0,
  kBltModeKey = 1,
  kTimeOutKey = 2,
  kFilePathKey = 3,
  kSettingKeyCount = 4,
};

// Every key of the section, in the order they are read.
inline constexpr SettingKey kSettingKeys[kSettingKeyCount] = {
    {"ViewMode", SettingFormat::kSigned, 2, nullptr},
    {"BltMode", SettingFormat::kSigned, 0, nullptr},
    {"TimeOut", SettingFormat::kUnsigned, 15000, nullptr},
    {"FilePath", SettingFormat::kText, 0, "Sample.bmp"},
};

// The order the dialog writes them in on OK; "TimeOut" is left out when the dialog's
// seconds field does not hold a valid number.
inline constexpr int kSettingWriteOrder[kSettingKeyCount] = {kTimeOutKey, kViewModeKey, kBltModeKey,
                                                              kFilePathKey};

// The settings of a missing file: tiled, as is, 15000 ms, "Sample.bmp".
SaverSettings DefaultSaverSettings();

// The numeric value of a key, as the profile functions pass it (an unsigned 32-bit value;
// the signed keys keep their bit pattern). Values outside the meaningful ranges are kept.
void SetSettingNumber(SaverSettings* settings, int key, uint32_t value);
uint32_t SettingNumber(const SaverSettings& settings, int key);

// Copies text into file_path; longer text keeps its first kFilePathCapacity - 1 bytes.
void SetSettingFilePath(SaverSettings* settings, const char* text);

// Longest text of a number key: "-2147483648" or "4294967295" and the zero.
inline constexpr int kSettingNumberTextCapacity = 12;
// Writes a number key's value in its format into text (kSettingNumberTextCapacity bytes).
void FormatSettingNumber(const SaverSettings& settings, int key, char* text);

// "BltMode" 0 draws the picture as it is, every other value colour-inverted.
bool BltModeInverts(int32_t blt_mode);

// The largest whole number of seconds between restorations that the dialog and the
// module's -restore take: 4294967 s is the last whose milliseconds fit in 32 bits.
inline constexpr uint32_t kLargestRestoreSeconds = 4294967;

// The dialog edits the interval in whole seconds and stores seconds x 1000, in 32-bit
// unsigned arithmetic (4294968 s gives 704 ms).
uint32_t SecondsToMilliseconds(uint32_t seconds);
// Seconds shown for a stored interval: signed 32-bit division by 1000, truncating,
// given as the unsigned number the seconds field shows (15500 ms shows 15).
uint32_t MillisecondsToSeconds(uint32_t milliseconds);

}  // namespace mirvak
