// The settings file through the private profile functions, under Wine: defaults,
// reading each key, values kept as read, and what writing puts in the file.
#include "win32/settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSection;
using testing::kSettingsSectionLine;

using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Each test works on a file of its own in the temporary folder.
class SettingsFile : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs that run at the same time off each other's
  // file. GetTempPathA ends its result with a backslash, so the name is appended as it is. The
  // delete clears a file left by an earlier process with the same id.
  void SetUp() override {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    char name[64];
    std::snprintf(name, sizeof(name), "mirvak-settings-%lu.ini", GetCurrentProcessId());
    path_ = std::string(folder) + name;
    DeleteFileA(path_.c_str());
  }
  // The profile functions may hold the file in a cache, so it is flushed before the delete.
  void TearDown() override {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str());  // flush the cache
    DeleteFileA(path_.c_str());
  }
  SaverSettings Read() { return ReadSettingsFile(path_.c_str(), kSettingsSection); }
  // The flush puts the text on disk before ReadWholeFile looks at it. The result of
  // WriteSettingsFile is dropped here, so the test of failing writes calls that function directly.
  void Write(const SaverSettings& settings, int write_timeout) {
    WriteSettingsFile(path_.c_str(), kSettingsSection, settings, write_timeout);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str());
  }
  std::string path_;
};

// SetUp has deleted the file, so each value here is the reader's own default.
TEST_F(SettingsFile, NoFileGivesTiledAsIsFifteenSecondsSample) {
  const SaverSettings s = Read();
  EXPECT_EQ(s.view_mode, 2);
  EXPECT_EQ(s.blt_mode, 0);
  EXPECT_EQ(s.restore_interval_ms, 15000u);
  EXPECT_STREQ(s.file_path, "Sample.bmp");
}

// One file text and the settings expected from it. A key left out of the text must come back as
// its default.
struct ReadCase {
  const char* name;
  const char* file;  // the section's lines
  int32_t view_mode;
  int32_t blt_mode;
  uint32_t restore_interval_ms;
  const char* file_path;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileReads : public SettingsFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsFileReads, EachKeyAsStored) {
  const ReadCase c = GetParam();
  // The text is written directly and not through the profile functions, so the reader meets
  // exactly these bytes.
  ASSERT_TRUE(WriteWholeFile(path_, kSettingsSectionLine + c.file));
  const SaverSettings s = Read();
  EXPECT_EQ(s.view_mode, c.view_mode);
  EXPECT_EQ(s.blt_mode, c.blt_mode);
  EXPECT_EQ(s.restore_interval_ms, c.restore_interval_ms);
  EXPECT_STREQ(s.file_path, c.file_path);
}

// A stored value counts even when it is zero or empty: "TimeOut=0" gives 0 and not 15000, and
// "FilePath=" gives "" and not "Sample.bmp". In the last case the keys follow a second section
// header, so they belong to [Other] and all four settings stay at their defaults. The case names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsFileReads,
    ::testing::Values(
        ReadCase{"AllKeys", "ViewMode=4\r\nBltMode=1\r\nTimeOut=3000\r\nFilePath=C:\\pics\\a.bmp\r\n", 4, 1, 3000,
                 "C:\\pics\\a.bmp"},
        ReadCase{"OnlyViewMode", "ViewMode=0\r\n", 0, 0, 15000, "Sample.bmp"},
        ReadCase{"OnlyBltMode", "BltMode=1\r\n", 2, 1, 15000, "Sample.bmp"},
        ReadCase{"OnlyTimeOut", "TimeOut=0\r\n", 2, 0, 0, "Sample.bmp"},
        ReadCase{"OnlyFilePath", "FilePath=D:\\x y\\z.bmp\r\n", 2, 0, 15000, "D:\\x y\\z.bmp"},
        // Values outside the meaningful ranges are kept as the profile functions read them.
        ReadCase{"ViewModeNine", "ViewMode=9\r\n", 9, 0, 15000, "Sample.bmp"},
        ReadCase{"BltModeSeven", "BltMode=7\r\n", 2, 7, 15000, "Sample.bmp"},
        ReadCase{"NegativeViewMode", "ViewMode=-1\r\n", -1, 0, 15000, "Sample.bmp"},
        ReadCase{"LargestTimeOut", "TimeOut=4294967295\r\n", 2, 0, 4294967295u, "Sample.bmp"},
        ReadCase{"UnevenTimeOut", "TimeOut=15500\r\n", 2, 0, 15500, "Sample.bmp"},
        ReadCase{"EmptyFilePath", "FilePath=\r\n", 2, 0, 15000, ""},
        ReadCase{"Utf8FilePath", "FilePath=C:\\写真\\夕焼け.bmp\r\n", 2, 0, 15000, "C:\\写真\\夕焼け.bmp"},
        ReadCase{"KeysInAnotherSection", "\r\n[Other]\r\nViewMode=4\r\nTimeOut=1\r\n", 2, 0, 15000, "Sample.bmp"}),
    [](const ::testing::TestParamInfo<ReadCase>& param_info) { return std::string(param_info.param.name); });

// A path that is too long is cut, not refused: of the 1000 bytes stored, the first 777 come back.
TEST_F(SettingsFile, FilePathKeepsAt777Bytes) {
  const std::string long_path(1000, 'p');
  ASSERT_TRUE(WriteWholeFile(path_, kSettingsSectionLine + "FilePath=" + long_path + "\r\n"));
  const SaverSettings s = Read();
  EXPECT_EQ(std::string(s.file_path), long_path.substr(0, 777));
}

// The whole file is compared, so the order of the keys and the line ends count too. The interval
// is stored in milliseconds, 3000 and not 3, and a view mode of 9 is written without clamping.
TEST_F(SettingsFile, WritesTimeOutViewModeBltModeFilePathInOrder) {
  SaverSettings s = DefaultSaverSettings();
  s.view_mode = 9;
  s.blt_mode = 2;
  s.restore_interval_ms = 3000;
  SetSettingFilePath(&s, "C:\\写真\\夕焼け.bmp");
  Write(s, 1);
  EXPECT_EQ(ReadWholeFile(path_),
            kSettingsSectionLine +
            "TimeOut=3000\r\n"
            "ViewMode=9\r\n"
            "BltMode=2\r\n"
            "FilePath=C:\\写真\\夕焼け.bmp\r\n");
}

// These values show a wrong format at once: 4294967295 printed as signed would be -1, and -1
// printed as unsigned would be 4294967295.
TEST_F(SettingsFile, WritesSignedAndUnsignedFormats) {
  SaverSettings s = DefaultSaverSettings();
  s.view_mode = -1;
  s.blt_mode = INT32_MIN;
  s.restore_interval_ms = 4294967295u;
  Write(s, 1);
  EXPECT_EQ(ReadWholeFile(path_),
            kSettingsSectionLine +
            "TimeOut=4294967295\r\n"
            "ViewMode=-1\r\n"
            "BltMode=-2147483648\r\n"
            "FilePath=Sample.bmp\r\n");
  const SaverSettings back = Read();
  EXPECT_EQ(back.view_mode, -1);
  EXPECT_EQ(back.restore_interval_ms, 4294967295u);
}

// Without a valid seconds field the stored "TimeOut" stays as it was.
TEST_F(SettingsFile, WithoutTimeOutTheStoredOneStays) {
  ASSERT_TRUE(WriteWholeFile(path_, kSettingsSectionLine + "TimeOut=15500\r\nViewMode=1\r\n"));
  SaverSettings s = DefaultSaverSettings();
  s.view_mode = 3;
  s.blt_mode = 1;
  // Zero differs from the stored 15500, so a "TimeOut" written by mistake would show in the file
  // and in the value read back.
  s.restore_interval_ms = 0;
  SetSettingFilePath(&s, "b.bmp");
  Write(s, 0);
  // ViewMode goes from 1 to 3 in its old place, while the two keys the file lacked are added after
  // it.
  EXPECT_EQ(ReadWholeFile(path_),
            kSettingsSectionLine +
            "TimeOut=15500\r\n"
            "ViewMode=3\r\n"
            "BltMode=1\r\n"
            "FilePath=b.bmp\r\n");
  const SaverSettings back = Read();
  EXPECT_EQ(back.restore_interval_ms, 15500u);
  EXPECT_EQ(back.view_mode, 3);
  EXPECT_STREQ(back.file_path, "b.bmp");
}

// The settings hold the default interval, yet no "TimeOut" line appears, because the zero flag
// alone decides that.
TEST_F(SettingsFile, FreshFileWithoutTimeOutHasNoTimeOutKey) {
  SaverSettings s = DefaultSaverSettings();
  Write(s, 0);
  EXPECT_EQ(ReadWholeFile(path_),
            kSettingsSectionLine +
            "ViewMode=2\r\n"
            "BltMode=0\r\n"
            "FilePath=Sample.bmp\r\n");
}

// A folder where the file would be: the first write fails, nothing after it is tried.
TEST_F(SettingsFile, AFailedWriteIsReported) {
  ASSERT_TRUE(CreateDirectoryA(path_.c_str(), nullptr));
  SaverSettings s = DefaultSaverSettings();
  // With the flag at 1 the first key written is "TimeOut", with 0 it is "ViewMode", so both
  // possible first writes are seen to fail.
  EXPECT_FALSE(WriteSettingsFile(path_.c_str(), kSettingsSection, s, 1));
  EXPECT_FALSE(WriteSettingsFile(path_.c_str(), kSettingsSection, s, 0));
  // The same call succeeds once the folder is gone, which shows that the folder caused the
  // failures.
  RemoveDirectoryA(path_.c_str());
  EXPECT_TRUE(WriteSettingsFile(path_.c_str(), kSettingsSection, s, 0));
}

// The module's own strings name the file: MirvakSr.ini in the Windows directory.
TEST(SettingsLocationOfModule, IsMirvakSrIniInTheWindowsDirectory) {
  SettingsLocation location;
  ASSERT_TRUE(LoadSettingsLocation(GetModuleHandleW(nullptr), &location));
  EXPECT_STREQ(location.file, "MirvakSr.ini");
  EXPECT_STREQ(location.section, kSettingsSection);

  const std::string path = mirvak::testing::SettingsIniPath();
  // This test uses the real settings file, so its content is kept and put back at the end. The
  // checks in between are EXPECTs, which do not leave the function, so a failed one does not skip
  // the restoring.
  const std::string kept = ReadWholeFile(path);
  DeleteFileA(path.c_str());
  const SaverSettings defaults = ReadSaverSettings(GetModuleHandleW(nullptr));
  EXPECT_EQ(defaults.view_mode, 2);
  EXPECT_STREQ(defaults.file_path, "Sample.bmp");

  SaverSettings s = DefaultSaverSettings();
  s.view_mode = 5;
  s.restore_interval_ms = 7000;
  EXPECT_TRUE(WriteSaverSettings(GetModuleHandleW(nullptr), s, 1));
  // The profile functions look for a bare file name in the Windows directory, so this flushes the
  // file at path.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
  EXPECT_EQ(ReadWholeFile(path),
            kSettingsSectionLine + "TimeOut=7000\r\nViewMode=5\r\nBltMode=0\r\nFilePath=Sample.bmp\r\n");
  const SaverSettings back = ReadSaverSettings(GetModuleHandleW(nullptr));
  EXPECT_EQ(back.view_mode, 5);
  EXPECT_EQ(back.restore_interval_ms, 7000u);

  DeleteFileA(path.c_str());
  // With nothing kept, the file stays deleted.
  if (!kept.empty()) {
    ASSERT_TRUE(WriteWholeFile(path, kept));
  }
}

}  // namespace
}  // namespace mirvak
