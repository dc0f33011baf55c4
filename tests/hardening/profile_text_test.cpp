// Reading a value's raw bytes from a profile file's text, and the UTF-8 checks that
// decide whether a stored "FilePath" is in a legacy code page.
#include "saver/profile_text.h"
#include "tests/support/settings_section.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvak {
namespace {

using testing::kSettingsSection;

TEST(ProfileText, FindsTheFirstKeyOfTheSectionAsTheProfileFunctionsDo) {
  const std::string text =
      "[Other]\r\nFilePath=wrong.bmp\r\n"
      "; a comment\r\n"
      "[ screen saver.mirvak SCREEN saver ]\r\n"
      "ViewMode=1\r\n"
      "  filepath  =  \"C:\\\x8E\xCA\x90\x5E.bmp\"  \r\n"
      "FilePath=second.bmp\r\n"
      "[Last]\nTimeOut=5";
  struct Case {
    const char* section;
    const char* key;
    bool found;
    std::string value;
  };
  const Case cases[] = {
      {kSettingsSection, "FilePath", true, "C:\\\x8E\xCA\x90\x5E.bmp"},
      {kSettingsSection, "VIEWMODE", true, "1"},
      {kSettingsSection, "TimeOut", false, ""},
      {"Other", "FilePath", true, "wrong.bmp"},
      {"Last", "TimeOut", true, "5"},
      {"Missing", "FilePath", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key);
    std::string value = "untouched";
    EXPECT_EQ(FindProfileValue(text, c.section, c.key, &value), c.found);
    EXPECT_EQ(value, c.found ? c.value : std::string("untouched"));
  }
  std::string value;
  EXPECT_FALSE(FindProfileValue("", "S", "K", &value));
  EXPECT_TRUE(FindProfileValue("[S]\nK='quoted'\n", "S", "K", &value));
  EXPECT_EQ(value, "quoted");
  EXPECT_TRUE(FindProfileValue("[S]\nK=\"\n", "S", "K", &value));
  EXPECT_EQ(value, "\"") << "a lone quote stays";
}

TEST(ProfileText, TellsUtf8FromLegacyCodePages) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"C:\\pics\\a.bmp", true},
      {"C:\\\xE5\x86\x99\xE7\x9C\x9F.bmp", true},     // 写真 in UTF-8
      {"\xF0\x9F\x98\x80", true},                      // U+1F600
      {"C:\\\x8E\xCA\x90\x5E.bmp", false},             // 写真 in code page 932
      {"\x83\x7E\x83\x8B", false},                     // ミル in code page 932
      {"caf\xE9", false},                              // café in code page 1252
      {"\xE5\x86", false},                             // cut short
      {"\xC0\xAF", false},                             // overlong '/'
      {"\xED\xA0\x80", false},                         // a surrogate
      {"\xF4\x90\x80\x80", false},                     // beyond U+10FFFF
      {"\x80", false},                                 // a lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text;
}

TEST(ProfileText, CutsBetweenCharacters) {
  const std::string text = "ab\xE5\x86\x99" "c";  // a, b, 写, c: 6 bytes
  EXPECT_EQ(WholeUtf8Prefix(text, 6), 6u);
  EXPECT_EQ(WholeUtf8Prefix(text, 100), 6u);
  EXPECT_EQ(WholeUtf8Prefix(text, 5), 5u);
  EXPECT_EQ(WholeUtf8Prefix(text, 4), 2u);
  EXPECT_EQ(WholeUtf8Prefix(text, 3), 2u);
  EXPECT_EQ(WholeUtf8Prefix(text, 2), 2u);
  EXPECT_EQ(WholeUtf8Prefix(text, 0), 0u);
}

}  // namespace
}  // namespace mirvak
