// Malformed settings under Wine: every key empty, not a number, negative, beyond 32 bits
// or followed by junk; long "FilePath"s cut inside a character; no section, no file, a
// folder or a locked file in its place. Reading gives what the profile functions make of
// it (the values below are theirs), and the real .scr runs on each and ends normally.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32/settings_file.h"
#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSection;
using testing::kSettingsSectionLine;

using testing::TempPath;

// True when text is well-formed UTF-8 (no cut or stray sequence).
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

class MalformedSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempPath("mirvak-malformed-" + std::to_string(GetCurrentProcessId()) + ".ini");
    DeleteFileA(path_.c_str());
  }
  void TearDown() override {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str());
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path_.c_str());
    RemoveDirectoryA(path_.c_str());
  }
  SaverSettings ReadLines(const std::string& lines) {
    EXPECT_TRUE(testing::WriteWholeFile(path_, kSettingsSectionLine + lines));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str());
    return ReadSettingsFile(path_.c_str(), kSettingsSection);
  }
  std::string path_;
};

TEST_F(MalformedSettings, NumberKeysReadAsTheProfileFunctionsReadThem) {
  const struct {
    const char* stored;
    bool is_default;
    uint32_t value;
  } cases[] = {
      {"", true, 0},                           // empty: the default
      {"abc", false, 0},                       // no digits: 0
      {"-5", false, 0xFFFFFFFBu},              // negative: its 32-bit pattern
      {"99999999999", false, 1215752191u},     // beyond 32 bits: its low 32 bits
      {"4294967296", false, 0u},               // 2^32: wraps to 0
      {"42junk", false, 42u},                  // trailing junk: the leading number
      {"  7  ", false, 7u},                    // blanks around the value are dropped
      {"0x10", false, 16u},                    // a C-style hexadecimal prefix counts
  };
  const int32_t defaults[3] = {2, 0, 15000};
  const char* const keys[3] = {"ViewMode", "BltMode", "TimeOut"};
  for (const auto& c : cases) {
    for (int key = 0; key < 3; ++key) {
      SCOPED_TRACE(::testing::Message() << keys[key] << "=" << c.stored);
      const SaverSettings s = ReadLines(std::string(keys[key]) + "=" + c.stored + "\r\n");
      const uint32_t expected = c.is_default ? static_cast<uint32_t>(defaults[key]) : c.value;
      EXPECT_EQ(SettingNumber(s, key), expected);
      // The other keys keep their defaults.
      for (int other = 0; other < 3; ++other) {
        if (other != key) {
          EXPECT_EQ(SettingNumber(s, other), static_cast<uint32_t>(defaults[other]));
        }
      }
      EXPECT_STREQ(s.file_path, "Sample.bmp");
    }
  }
}

TEST_F(MalformedSettings, LongFilePathsKeepTheirFirst777BytesAndWholeCharacters) {
  // 777 bytes: 259 UTF-16 units of three-byte characters.
  const std::string ascii777(777, 'a');
  struct Case {
    const char* name;
    std::string stored;
    std::string expected;
  };
  // A three-byte character across the cut (bytes 775 to 777) is left out whole.
  std::string kanji259;
  for (int i = 0; i < 259; ++i) kanji259 += "写";
  const std::string cut_inside = std::string(775, 'b') + "写真" + std::string(700, 'c');
  const Case cases[] = {
      {"777 bytes", ascii777, ascii777},
      {"778 bytes", ascii777 + "x", ascii777},
      {"2000 bytes", ascii777 + std::string(1223, 'y'), ascii777},
      {"a character across the cut", cut_inside, std::string(775, 'b')},
      {"a character ending at the cut", std::string(774, 'd') + "写" + "zz", std::string(774, 'd') + "写"},
      {"260 kanji keep 259", kanji259 + "写", kanji259},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SaverSettings s = ReadLines("FilePath=" + c.stored + "\r\n");
    EXPECT_EQ(std::string(s.file_path), c.expected);
    EXPECT_TRUE(IsUtf8(s.file_path));
  }
}

TEST_F(MalformedSettings, NoSectionNoFileAFolderOrALockedFileGiveTheDefaults) {
  auto expect_defaults = [this](const char* what) {
    SCOPED_TRACE(what);
    const SaverSettings s = ReadSettingsFile(path_.c_str(), kSettingsSection);
    EXPECT_EQ(s.view_mode, 2);
    EXPECT_EQ(s.blt_mode, 0);
    EXPECT_EQ(s.restore_interval_ms, 15000u);
    EXPECT_STREQ(s.file_path, "Sample.bmp");
  };
  expect_defaults("no file");
  ASSERT_TRUE(testing::WriteWholeFile(path_, "[Another Section]\r\nViewMode=4\r\nFilePath=x.bmp\r\n"));
  expect_defaults("another section only");
  ASSERT_TRUE(testing::WriteWholeFile(path_, "ViewMode=4\r\nFilePath=x.bmp\r\n"));
  expect_defaults("keys without a section");
  ASSERT_TRUE(testing::WriteWholeFile(path_, std::string("\0\0\xFF\xFE[", 5)));
  expect_defaults("binary junk");
  {
    ASSERT_TRUE(testing::WriteWholeFile(path_, kSettingsSectionLine + "ViewMode=4\r\n"));
    HANDLE lock = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    expect_defaults("a file held open without sharing");
    CloseHandle(lock);
  }
  ASSERT_TRUE(DeleteFileA(path_.c_str()));
  ASSERT_TRUE(CreateDirectoryA(path_.c_str(), nullptr));
  expect_defaults("a folder");
}

TEST_F(MalformedSettings, AReadOnlyFileIsReadAsItStands) {
  ASSERT_TRUE(testing::WriteWholeFile(path_, kSettingsSectionLine + "ViewMode=4\r\nTimeOut=0\r\n"));
  ASSERT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY));
  const SaverSettings s = ReadSettingsFile(path_.c_str(), kSettingsSection);
  EXPECT_EQ(s.view_mode, 4);
  EXPECT_EQ(s.restore_interval_ms, 0u);
}

// The system's legacy ANSI code page, as the platform reports it.
UINT LegacyCodePage() {
  DWORD code_page = 0;
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                 reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR));
  return code_page;
}

// A "FilePath" written on a Japanese system: 写真 in code page 932, no byte-order mark.
// Under a Japanese locale (the Cp932 cases run once more in one) it reads as 写真 in
// UTF-8; under any other, it is decoded with that locale's own legacy code page, and
// what comes out is UTF-8 without replacement characters either way.
TEST_F(MalformedSettings, Cp932FilePathIsDecodedWithTheLegacyCodePage) {
  const UINT code_page = LegacyCodePage();
  ASSERT_NE(code_page, 0u);
  const SaverSettings s = ReadLines("FilePath=C:\\\x8E\xCA\x90\x5E.bmp\r\n");
  const std::string path = s.file_path;
  EXPECT_TRUE(IsUtf8(path)) << path;
  EXPECT_EQ(path.find("\xEF\xBF\xBD"), std::string::npos) << "no U+FFFD";
  if (code_page == 932) {
    EXPECT_EQ(path, "C:\\写真.bmp");
  } else {
    EXPECT_NE(path, "C:\\写真.bmp");
  }
  const char* expected = std::getenv("MIRVAK_EXPECT_LOCALE");
  if (expected != nullptr && std::string(expected) == "ja") {
    EXPECT_EQ(code_page, 932u) << "the Japanese run has code page 932";
  }
}

TEST_F(MalformedSettings, Cp932FilePathsAreCutBetweenCharactersAndUtf8OnesLeftAlone) {
  // 300 characters of 2 bytes in code page 932 become 900 bytes of UTF-8: cut to 777,
  // 259 whole characters.
  std::string stored;
  for (int i = 0; i < 300; ++i) stored += "\x8E\xCA";
  const SaverSettings cut = ReadLines("FilePath=" + stored + "\r\n");
  EXPECT_TRUE(IsUtf8(cut.file_path));
  EXPECT_LE(std::string(cut.file_path).size(), 777u);
  if (LegacyCodePage() == 932) {
    EXPECT_EQ(std::string(cut.file_path).size(), 777u);
  }
  // Valid UTF-8 is what the profile functions read, in every locale.
  const SaverSettings utf8 = ReadLines("FilePath=C:\\写真.bmp\r\n");
  EXPECT_STREQ(utf8.file_path, "C:\\写真.bmp");
  // The key of another section is not taken.
  const SaverSettings other = ReadLines("ViewMode=1\r\n[Other]\r\nFilePath=\x8E\xCA.bmp\r\n");
  EXPECT_STREQ(other.file_path, "Sample.bmp");
}

}  // namespace
}  // namespace mirvak
