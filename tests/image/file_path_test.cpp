// UTF-8 file names: the exact conversions, the extended-length form, and files opened
// by Japanese names (under Wine, through the wide calls).
#include "image/file_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/filesystem_path.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

using testing::PathFromUtf8;
using testing::Utf8FromPath;

TEST(FilePath, Utf8ToUtf16IsExactAndRefusesWhatIsNotWellFormed) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u16string units;
  };
  const Case cases[] = {
      {"ascii", "C:\\a b", true, u"C:\\a b"},
      {"two bytes", "\xC3\xA9", true, u"\u00E9"},
      {"three bytes", "写真", true, u"写真"},
      {"four bytes", "\xF0\x9F\x93\xB7", true, u"\U0001F4F7"},
      {"highest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"empty", "", true, u""},
      {"overlong slash", "\xC0\xAF", false, u""},
      {"overlong three", "\xE0\x80\xAF", false, u""},
      {"overlong four", "\xF0\x8F\xBF\xBF", false, u""},
      {"surrogate", "\xED\xA0\x80", false, u""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, u""},
      {"cut", "a\xE5\x86", false, u""},
      {"lone continuation", "\x80", false, u""},
      {"cp932 bytes", "\x8E\xCA\x90\x5E", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string units = u"left over";
    EXPECT_EQ(Utf8ToUtf16(c.bytes.data(), c.bytes.size(), units), c.valid) << c.name;
    EXPECT_EQ(units, c.units) << c.name;
    if (c.valid) {
      std::string back;
      EXPECT_TRUE(Utf16ToUtf8(units.data(), units.size(), back)) << c.name;
      EXPECT_EQ(back, c.bytes) << c.name;
    }
  }
  std::string out = "left over";
  const std::u16string unpaired = u"a\xD800z";
  EXPECT_FALSE(Utf16ToUtf8(unpaired.data(), unpaired.size(), out));
  EXPECT_EQ(out, "");
  // A name the system gives keeps its place: the unpaired half becomes U+FFFD, a pair
  // stays one character.
  EXPECT_EQ(Utf8FromSystemName(unpaired.data(), unpaired.size()), "a\xEF\xBF\xBDz");
  const std::u16string paired = u"\U0001F4F7\xDC00";
  EXPECT_EQ(Utf8FromSystemName(paired.data(), paired.size()), "\xF0\x9F\x93\xB7\xEF\xBF\xBD");
}

TEST(FilePath, LengthCountsUtf16UnitsNotBytes) {
  EXPECT_EQ(Utf16Length("C:\\写真\\カメラ 2026"), 14);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x93\xB7"), 2);  // a pair
  EXPECT_EQ(Utf16Length(""), 0);
  EXPECT_EQ(Utf16Length("\xC0\xAF"), -1);
  EXPECT_EQ(Utf16Length(nullptr), -1);
}

TEST(FilePath, ExtendedLengthFormOnlyForLongAbsolutePaths) {
  const std::u16string tail(260, u'写');
  const std::u16string fits = u"C:\\" + std::u16string(kMaxPathUnits - 3, u'a');
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string expected;
  };
  const Case cases[] = {
      {"within the limit", fits, fits},
      {"drive", u"C:\\" + tail, u"\\\\?\\C:\\" + tail},
      {"drive with slashes", u"d:/x/" + tail, u"\\\\?\\d:\\x\\" + tail},
      {"server", u"\\\\host\\share\\" + tail, u"\\\\?\\UNC\\host\\share\\" + tail},
      {"already extended", u"\\\\?\\C:\\" + tail, u"\\\\?\\C:\\" + tail},
      {"relative", u"pictures\\" + tail, u"pictures\\" + tail},
      {"drive-relative", u"C:" + tail, u"C:" + tail},
      {"dot dot", u"C:\\a\\..\\" + tail, u"C:\\a\\..\\" + tail},
      {"dot", u"C:\\.\\" + tail, u"C:\\.\\" + tail},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendedLengthForm(c.path), c.expected) << c.name;
  // One unit past the limit is long.
  EXPECT_EQ(ExtendedLengthForm(fits + u"b"), u"\\\\?\\" + fits + u"b");
}

// A picture folder's name as a Japanese user has it, written and read back through the
// wide calls, and a name that is not UTF-8 refused rather than guessed at.
TEST(FilePath, OpensFilesByJapaneseNames) {
  const std::string folder = testing::TestFileName("写真 ", " カメラ é");
  std::filesystem::path folder_path;
  ASSERT_TRUE(PathFromUtf8(folder.c_str(), folder_path));
  std::filesystem::remove_all(folder_path);
  ASSERT_TRUE(std::filesystem::create_directory(folder_path));
  const std::string file = folder + "/写真 01.bin";
  std::FILE* out = OpenFileUtf8(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("12345", out);
  std::fclose(out);
  EXPECT_EQ(RegularFileSize(file.c_str()), 5);
  EXPECT_EQ(RegularFileSize(folder.c_str()), -1);
  EXPECT_EQ(RegularFileSize((folder + "/none").c_str()), -1);
  std::FILE* in = OpenFileUtf8(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::fclose(in);
  // The name the system lists is the one given.
  bool listed = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder_path)) {
    listed = listed || Utf8FromPath(entry.path().filename()) == "写真 01.bin";
  }
  EXPECT_TRUE(listed);
#ifdef _WIN32
  // On Windows a name is text: bytes that are not UTF-8 name nothing.
  EXPECT_EQ(OpenFileUtf8("\x8E\xCA\x90\x5E.bin", "wb"), nullptr);
#endif
  std::filesystem::remove_all(folder_path);
}

}  // namespace
}  // namespace mirvak
