#include "win32/settings_file.h"

#include <cstdio>
#include <string>

#include "resources/resource_ids.h"
#include "saver/profile_text.h"

namespace mirvak {

namespace {

// Settings files are a few hundred bytes; anything much larger is not one of ours.
constexpr long kLargestProfileBytes = 1 << 20;

// The bytes of the profile file as stored. The profile functions keep a file named
// without a folder in the Windows directory.
std::string ProfileFileBytes(const char* file) {
  std::wstring path;
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, file, -1, nullptr, 0);
  if (length <= 0) return "";
  path.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, file, -1, &path[0], length);
  path.pop_back();
  if (path.find_first_of(L"\\/:") == std::wstring::npos) {
    wchar_t windows[MAX_PATH];
    const UINT folder_length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (folder_length == 0 || folder_length >= MAX_PATH) return "";
    path = std::wstring(windows) + L"\\" + path;
  }
  std::string bytes;
  std::FILE* stream = _wfopen(path.c_str(), L"rb");
  if (stream == nullptr) return bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0 &&
         bytes.size() + got <= static_cast<size_t>(kLargestProfileBytes)) {
    bytes.append(chunk, got);
  }
  std::fclose(stream);
  return bytes;
}

// The system's legacy ANSI code page (932 on a Japanese system), or 0 when it is
// UTF-8 or unknown.
UINT LegacyAnsiCodePage() {
  DWORD code_page = 0;
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR)) == 0) {
    return 0;
  }
  return code_page == CP_UTF8 ? 0 : static_cast<UINT>(code_page);
}

// A settings file written on a system whose code page is not UTF-8 stores "FilePath" in
// that code page, without a byte-order mark. The profile functions decode it with this
// process's code page, UTF-8, and replace what is not UTF-8; so when the stored bytes
// are not UTF-8, they are taken from the file and decoded with the system's legacy code
// page instead. Valid UTF-8, and every process whose own code page is the legacy one,
// keep what the profile functions read.
void DecodeLegacyFilePath(const char* file, const char* section, SaverSettings* settings) {
  if (GetACP() != CP_UTF8) return;
  std::string stored;
  if (!FindProfileValue(ProfileFileBytes(file), section, kSettingKeys[kFilePathKey].name, &stored) ||
      IsUtf8Text(stored)) {
    return;
  }
  const UINT code_page = LegacyAnsiCodePage();
  if (code_page == 0) return;
  const int stored_length = static_cast<int>(stored.size());
  const int wide_length = MultiByteToWideChar(code_page, 0, stored.data(), stored_length, nullptr, 0);
  if (wide_length <= 0) return;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(code_page, 0, stored.data(), stored_length, &wide[0], wide_length);
  const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (utf8_length <= 0) return;
  std::string utf8(static_cast<size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &utf8[0], utf8_length, nullptr, nullptr);
  // Cut like the 260-byte buffer, but between characters.
  utf8.resize(WholeUtf8Prefix(utf8, kFilePathCapacity - 1));
  SetSettingFilePath(settings, utf8.c_str());
}

// The profile functions speak the process's ANSI code page, which is UTF-8 only where
// the manifest is honoured (Windows 10 1903 and later, Wine). Elsewhere the stored
// "FilePath" is in the legacy code page and becomes UTF-8 here, which every file
// function of the program takes.
void AnsiFilePathToUtf8(SaverSettings* settings) {
  if (GetACP() == CP_UTF8) return;
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, settings->file_path, -1, nullptr, 0);
  if (wide_length <= 0) return;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, settings->file_path, -1, &wide[0], wide_length);
  const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (utf8_length <= 0) return;
  std::string utf8(static_cast<size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], utf8_length, nullptr, nullptr);
  utf8.pop_back();
  utf8.resize(WholeUtf8Prefix(utf8, kFilePathCapacity - 1));
  SetSettingFilePath(settings, utf8.c_str());
}

// The UTF-8 "FilePath" in the process's ANSI code page for the profile functions; false
// when the code page cannot hold one of its characters (nothing is written then rather
// than a different name).
bool FilePathInAnsi(const char* utf8, std::string& ansi) {
  ansi = utf8;
  if (GetACP() == CP_UTF8) return true;
  const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], wide_length);
  BOOL substituted = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &substituted);
  if (bytes <= 0 || substituted) return false;
  ansi.assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &ansi[0], bytes, nullptr, nullptr);
  ansi.pop_back();
  return true;
}

}  // namespace

bool LoadSettingsLocation(HINSTANCE module, SettingsLocation* location) {
  const int file_length = LoadStringA(module, IDS_SETTINGS_FILE, location->file, kSettingsFileNameCapacity);
  const int section_length =
      LoadStringA(module, IDS_SETTINGS_SECTION, location->section, kSettingsSectionCapacity);
  if (file_length <= 0 || section_length <= 0) {
    location->file[0] = '\0';
    location->section[0] = '\0';
    return false;
  }
  return true;
}

SaverSettings ReadSettingsFile(const char* file, const char* section) {
  SaverSettings settings = DefaultSaverSettings();
  for (int key = 0; key < kSettingKeyCount; ++key) {
    const SettingKey& entry = kSettingKeys[key];
    if (entry.format == SettingFormat::kText) {
      GetPrivateProfileStringA(section, entry.name, entry.default_text, settings.file_path, kFilePathCapacity,
                               file);
    } else {
      SetSettingNumber(&settings, key,
                       GetPrivateProfileIntA(section, entry.name, entry.default_number, file));
    }
  }
  DecodeLegacyFilePath(file, section, &settings);
  AnsiFilePathToUtf8(&settings);
  return settings;
}

bool WriteSettingsFile(const char* file, const char* section, const SaverSettings& settings, int write_timeout) {
  for (int key : kSettingWriteOrder) {
    if (key == kTimeOutKey && !write_timeout) {
      continue;
    }
    char number[kSettingNumberTextCapacity];
    std::string path;
    if (kSettingKeys[key].format == SettingFormat::kText && !FilePathInAnsi(settings.file_path, path)) return false;
    const char* value = path.c_str();
    if (kSettingKeys[key].format != SettingFormat::kText) {
      FormatSettingNumber(settings, key, number);
      value = number;
    }
    if (!WritePrivateProfileStringA(section, kSettingKeys[key].name, value, file)) {
      return false;
    }
  }
  return true;
}

SaverSettings ReadSaverSettings(HINSTANCE module) {
  SettingsLocation location;
  if (!LoadSettingsLocation(module, &location)) {
    return DefaultSaverSettings();
  }
  return ReadSettingsFile(location.file, location.section);
}

bool WriteSaverSettings(HINSTANCE module, const SaverSettings& settings, int write_timeout) {
  SettingsLocation location;
  if (!LoadSettingsLocation(module, &location)) {
    return false;
  }
  return WriteSettingsFile(location.file, location.section, settings, write_timeout);
}

}  // namespace mirvak
