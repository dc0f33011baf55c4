// The settings' values: defaults, keys and formats, the transfer rule and the seconds.
#include "saver/saver_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mirvak {
namespace {

TEST(SaverSettings, KeysInReadingOrderWithDefaultsAndFormats) {
  // An assertion rather than an expectation, because the loop below runs to kSettingKeyCount over
  // a local array of four entries and would read past its end if the count were larger.
  ASSERT_EQ(kSettingKeyCount, 4);
  EXPECT_STREQ(kSettingKeys[kViewModeKey].name, "ViewMode");
  EXPECT_STREQ(kSettingKeys[kBltModeKey].name, "BltMode");
  EXPECT_STREQ(kSettingKeys[kTimeOutKey].name, "TimeOut");
  EXPECT_STREQ(kSettingKeys[kFilePathKey].name, "FilePath");
  EXPECT_EQ(kViewModeKey, 0);
  EXPECT_EQ(kBltModeKey, 1);
  EXPECT_EQ(kTimeOutKey, 2);
  EXPECT_EQ(kFilePathKey, 3);
  EXPECT_EQ(kSettingKeys[kViewModeKey].format, SettingFormat::kSigned);
  EXPECT_EQ(kSettingKeys[kBltModeKey].format, SettingFormat::kSigned);
  EXPECT_EQ(kSettingKeys[kTimeOutKey].format, SettingFormat::kUnsigned);
  EXPECT_EQ(kSettingKeys[kFilePathKey].format, SettingFormat::kText);
  // The write order is not the reading order: TimeOut, index 2, goes first, then ViewMode, BltMode
  // and FilePath. Each entry is an index into kSettingKeys.
  const int write_order[] = {kTimeOutKey, kViewModeKey, kBltModeKey, kFilePathKey};
  for (int i = 0; i < kSettingKeyCount; ++i) {
    EXPECT_EQ(kSettingWriteOrder[i], write_order[i]) << i;
  }
}

TEST(SaverSettings, DefaultsAreTiledAsIsFifteenSecondsSample) {
  const SaverSettings s = DefaultSaverSettings();
  EXPECT_EQ(s.view_mode, 2);
  EXPECT_EQ(s.blt_mode, 0);
  EXPECT_EQ(s.restore_interval_ms, 15000u);
  EXPECT_STREQ(s.file_path, "Sample.bmp");
}

struct NumberCase {
  int key;
  uint32_t stored;  // as the profile functions return it
  const char* written;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumberCase. The key must be a valid index into kSettingKeys.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << kSettingKeys[c.key].name << '=' << c.written;
}

class SettingNumbers : public ::testing::TestWithParam<NumberCase> {};

// Values are kept as read, whatever their range, and come back out in their key's format.
TEST_P(SettingNumbers, KeptAsReadAndWrittenInFormat) {
  const NumberCase c = GetParam();
  SaverSettings s = DefaultSaverSettings();
  SetSettingNumber(&s, c.key, c.stored);
  // The round trip is compared as 32 unsigned bits, so a negative setting has to return the same
  // pattern: 0xFFFFFFFF in ViewMode is written as -1 but still reads back as 0xFFFFFFFF.
  EXPECT_EQ(SettingNumber(s, c.key), c.stored);
  // The longest text among the cases is -2147483648, 11 characters, so the capacity has to be at
  // least 12 with the terminator.
  char text[kSettingNumberTextCapacity];
  FormatSettingNumber(s, c.key, text);
  EXPECT_STREQ(text, c.written);
}

// 0xFFFFFFFF appears under two keys to show that the key's format decides the text: -1 for the
// signed ViewMode, 4294967295 for the unsigned TimeOut.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingNumbers,
    ::testing::Values(NumberCase{kViewModeKey, 0, "0"}, NumberCase{kViewModeKey, 5, "5"},
                      NumberCase{kViewModeKey, 9, "9"}, NumberCase{kViewModeKey, 0xFFFFFFFFu, "-1"},
                      NumberCase{kViewModeKey, 0x80000000u, "-2147483648"},
                      NumberCase{kBltModeKey, 7, "7"}, NumberCase{kBltModeKey, 0xFFFFFFFEu, "-2"},
                      NumberCase{kTimeOutKey, 0, "0"}, NumberCase{kTimeOutKey, 15500, "15500"},
                      NumberCase{kTimeOutKey, 0xFFFFFFFFu, "4294967295"}));

TEST(SaverSettings, NumbersLandInTheirOwnFields) {
  SaverSettings s = DefaultSaverSettings();
  SetSettingNumber(&s, kViewModeKey, 4);
  SetSettingNumber(&s, kBltModeKey, 1);
  SetSettingNumber(&s, kTimeOutKey, 3000);
  EXPECT_EQ(s.view_mode, 4);
  EXPECT_EQ(s.blt_mode, 1);
  EXPECT_EQ(s.restore_interval_ms, 3000u);
  EXPECT_STREQ(s.file_path, "Sample.bmp");
}

TEST(SaverSettings, FilePathKeepsAtMost777Bytes) {
  SaverSettings s = DefaultSaverSettings();
  const std::string long_path(1000, 'a');
  SetSettingFilePath(&s, long_path.c_str());
  // The limit leaves out the terminator, so the field needs 778 bytes; the other 223 of the 1000
  // are dropped.
  EXPECT_EQ(std::strlen(s.file_path), 777u);
  SetSettingFilePath(&s, "C:\\pictures\\夕焼け.bmp");
  EXPECT_STREQ(s.file_path, "C:\\pictures\\夕焼け.bmp");
  // A null path clears the setting; it neither keeps the previous path nor brings back the
  // default.
  SetSettingFilePath(&s, nullptr);
  EXPECT_STREQ(s.file_path, "");
}

TEST(SaverSettings, BltModeZeroCopiesEveryOtherValueInverts) {
  EXPECT_FALSE(BltModeInverts(0));
  // Negative values and both extremes are here so that a test for greater than zero would not
  // pass.
  const int32_t inverted[] = {1, 2, 7, -1, INT32_MIN, INT32_MAX};
  for (int32_t mode : inverted) {
    EXPECT_TRUE(BltModeInverts(mode)) << mode;
  }
}

TEST(SaverSettings, SecondsAndMillisecondsIn32Bits) {
  EXPECT_EQ(SecondsToMilliseconds(0), 0u);
  EXPECT_EQ(SecondsToMilliseconds(3), 3000u);
  // The largest count of seconds whose product still fits: 4294967000 is 296 below 2^32.
  EXPECT_EQ(SecondsToMilliseconds(4294967), 4294967000u);
  EXPECT_EQ(SecondsToMilliseconds(4294968), 704u);  // wraps at 2^32
  EXPECT_EQ(MillisecondsToSeconds(15000), 15u);
  // The division drops the remainder, so 15500 gives 15 and not 16.
  EXPECT_EQ(MillisecondsToSeconds(15500), 15u);
  EXPECT_EQ(MillisecondsToSeconds(999), 0u);
  EXPECT_EQ(MillisecondsToSeconds(0), 0u);
  // Stored values above 2^31 are negative milliseconds to the signed division.
  EXPECT_EQ(MillisecondsToSeconds(0xFFFFFFFFu), 0u);
  // 3000000000 - 4294967296 is -1294967296, and dividing by 1000 truncates toward zero to
  // -1294967, which is then returned as unsigned.
  EXPECT_EQ(MillisecondsToSeconds(3000000000u), static_cast<uint32_t>(-1294967));
}

}  // namespace
}  // namespace mirvak
