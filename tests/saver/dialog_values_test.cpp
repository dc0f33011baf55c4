// The configuration dialog's values without its controls: the seconds field both ways,
// the buttons a stored mode checks, what OK writes, and OK's picture check.
#include "saver/dialog_values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/bmp_file.h"

namespace mirvak {
namespace {

// The stored interval is unsigned milliseconds but is divided as a signed 32-bit value, so
// everything from 2^31 up counts as negative: 4294967000 is -296 and shows 0. The fraction of a
// second is dropped, not rounded, so 15500 shows 15.
TEST(DialogValues, SecondsFieldShowsWholeSecondsOfTheStoredInterval) {
  const std::pair<uint32_t, const char*> cases[] = {
      {15000, "15"}, {15500, "15"}, {0, "0"}, {999, "0"}, {1000, "1"}, {4294967000u, "0"},
      // Signed division: -1 ms shows 0, -1500 ms truncates toward zero to -1, shown unsigned.
      {0xFFFFFFFFu, "0"}, {static_cast<uint32_t>(-1500), "4294967295"}, {2147483647u, "2147483"}};
  for (const auto& [interval_ms, shown] : cases) {
    char text[kSettingNumberTextCapacity];
    FormatSecondsField(interval_ms, text);
    EXPECT_STREQ(text, shown) << interval_ms;
  }
}

// One typed text and the entry expected from it. An invalid text must also give interval 0, so
// valid is what tells "" from a typed "0".
struct EntryCase {
  const char* text;
  int32_t valid;
  uint32_t interval_ms;
};

TEST(DialogValues, TypedSecondsGiveTheIntervalOrAreInvalid) {
  const EntryCase cases[] = {
      {"15", 1, 15000},
      {"3", 1, 3000},
      {"0", 1, 0},
      {"007", 1, 7000},
      {"4294967", 1, 4294967000u},
      {"00000000000004294967", 1, 4294967000u},
      // Milliseconds past 32 bits would wrap (4294968 s to 704 ms): invalid.
      {"4294968", 0, 0},
      {"4294967296", 0, 0},
      {"99999999999999999999", 0, 0},
      {"", 0, 0},
      {"abc", 0, 0},
      {"1a", 0, 0},
      {"-5", 0, 0},
      {"+5", 0, 0},
      {" 5", 0, 0},
      {"5 ", 0, 0},
      {" ", 0, 0},
      {"1.5", 0, 0},
      // Full-width digits are not ASCII digits.
      {"１５", 0, 0},
  };
  for (const EntryCase& c : cases) {
    const SecondsEntry entry = ReadSecondsField(c.text);
    EXPECT_EQ(entry.valid, c.valid) << '"' << c.text << '"';
    EXPECT_EQ(entry.restore_interval_ms, c.interval_ms) << '"' << c.text << '"';
    // Interval 0 runs no timer, whether it was typed or came from an invalid text.
    EXPECT_EQ(RunsRestoreTimer(entry.restore_interval_ms), c.interval_ms != 0) << '"' << c.text << '"';
  }
  // A null text is refused like an empty one.
  EXPECT_EQ(ReadSecondsField(nullptr).valid, 0);
}

TEST(DialogValues, StoredModesCheckTheirButtonOrNone) {
  // Modes 0 to 5 are the button indexes themselves. Any other stored value, negative ones
  // included, gives -1 and leaves every button unchecked.
  const std::pair<int32_t, int32_t> view[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                              {6, -1}, {9, -1}, {-1, -1}, {INT32_MIN, -1}};
  for (const auto& [mode, button] : view) EXPECT_EQ(CheckedViewButton(mode), button) << mode;
  const std::pair<int32_t, int32_t> blt[] = {{0, 0}, {1, 1}, {2, -1}, {7, -1}, {-1, -1}};
  for (const auto& [mode, button] : blt) EXPECT_EQ(CheckedBltButton(mode), button) << mode;
}

// One press of OK: the controls' state, the settings read beforehand (read_*), and then what must
// be written.
struct OkCase {
  const char* name;
  const char* seconds;
  int32_t view_button;  // -1: none checked
  int32_t blt_button;   // -1: neither checked
  int32_t read_view, read_blt;
  uint32_t read_timeout;
  int32_t write_timeout;
  uint32_t restore_interval_ms;
  int32_t view_mode, blt_mode;
};

// A control that holds no usable value falls back to the setting as read: with no view button
// checked, a stored view mode 9 stays 9. A valid seconds text replaces the interval even if the
// user never touched it, so 15500 shown as "15" is written as 15000. An invalid one clears
// write_timeout and leaves the interval read, 12345, in place.
TEST(DialogValues, OkWritesEveryKeyFromTheControlsOrAsRead) {
  const OkCase cases[] = {
      {"three seconds", "3", 1, 1, 2, 0, 15000, 1, 3000, 1, 1},
      {"untouched field", "15", 2, 0, 2, 0, 15500, 1, 15000, 2, 0},
      {"view 9 and blt 2 written back", "15", -1, -1, 9, 2, 15000, 1, 15000, 9, 2},
      {"invalid seconds keep TimeOut", "", 0, 0, 2, 0, 12345, 0, 12345, 0, 0},
      {"letters keep TimeOut", "abc", 4, 1, 2, 0, 12345, 0, 12345, 4, 1},
      {"overflowing seconds keep TimeOut", "4294968", 5, 0, 2, 0, 12345, 0, 12345, 5, 0},
      {"zero is a valid interval", "0", 3, 0, 2, 0, 15000, 1, 0, 3, 0},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SaverSettings read = DefaultSaverSettings();
    read.view_mode = c.read_view;
    read.blt_mode = c.read_blt;
    read.restore_interval_ms = c.read_timeout;
    DialogFields fields;
    fields.seconds_text = c.seconds;
    // The guard keeps -1 from indexing in front of the array; no button is then checked.
    if (c.view_button >= 0) fields.view_checked[c.view_button] = 1;
    // With blt_button -1 both flags come out 0, the case in which blt_mode must stay as read.
    fields.as_is_checked = c.blt_button == 0;
    fields.inverted_checked = c.blt_button == 1;
    // A path with Japanese characters must come back byte for byte.
    fields.file_path = "C:\\pictures\\夕焼け.bmp";
    const OkWrite write = SettingsForOk(fields, read);
    EXPECT_EQ(write.write_timeout, c.write_timeout);
    EXPECT_EQ(write.settings.restore_interval_ms, c.restore_interval_ms);
    EXPECT_EQ(write.settings.view_mode, c.view_mode);
    EXPECT_EQ(write.settings.blt_mode, c.blt_mode);
    EXPECT_STREQ(write.settings.file_path, "C:\\pictures\\夕焼け.bmp");
  }
}

// Buttons 1 and 3 are both checked here, and the lower index wins whatever the order of setting
// them.
TEST(DialogValues, OkTakesTheFirstCheckedDisplayButton) {
  DialogFields fields;
  fields.view_checked[3] = 1;
  fields.view_checked[1] = 1;
  EXPECT_EQ(SettingsForOk(fields, DefaultSaverSettings()).settings.view_mode, 1);
}

// The limit counts bytes, not characters, and 777 itself still fits.
TEST(DialogValues, PathsOfAtMost777BytesFit) {
  EXPECT_TRUE(FitsFilePath(0));
  EXPECT_TRUE(FitsFilePath(777));
  EXPECT_FALSE(FitsFilePath(778));
  EXPECT_FALSE(FitsFilePath(100000));
}

// The prefix is counted in wchar_t and includes the last separator, or the drive's colon if no
// separator follows: "C:\pictures\" is 3 + 8 + 1 = 12. A bare file name has no prefix.
TEST(DialogValues, FolderOfAPathIsItsDriveAndDirectory) {
  const std::pair<const wchar_t*, size_t> cases[] = {
      {L"C:\\pictures\\a.bmp", 12}, {L"C:a.bmp", 2},   {L"Sample.bmp", 0}, {L"", 0},
      {L"\\\\server\\share\\x.bmp", 15}, {L"dir/sub/x.bmp", 8}, {L"C:\\", 3}, {L"a:b", 2}};
  for (const auto& [path, prefix] : cases) EXPECT_EQ(FolderPrefixLength(path), prefix) << path;
}

TEST(DialogValues, PictureSizeLabel) {
  char text[kPictureSizeTextCapacity];
  FormatPictureSize(33, 11, text);
  EXPECT_STREQ(text, "33 x 11");
  // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int. The
  // text is 11 + 3 + 10 = 24 characters, and the buffer must also hold its terminator.
  FormatPictureSize(-2147483647 - 1, 2147483647, text);
  EXPECT_STREQ(text, "-2147483648 x 2147483647");
}

// Save writes a small 7 x 5 picture into the working directory and notes its path; TearDown
// deletes the noted files, also after a failed assertion has ended the test early.
class PictureCheckTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  std::string Save(int32_t kind, const char* name) {
    DibImage image;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_GT(image.Create(7, 5, kind), 0);
    const std::string path = std::string("dialog_values_") + name + ".bmp";
    EXPECT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.c_str()), 1);
    paths_.push_back(path);
    return path;
  }
  std::vector<std::string> paths_;
};

TEST_F(PictureCheckTest, LoadsAnEmptyWorkingImageAndRefusesTwoLevelPicturesEitherWay) {
  const std::string colour = Save(kPixelColour, "colour");
  const std::string bilevel = Save(kPixelBilevel, "bilevel");
  {
    DibImage working;
    EXPECT_EQ(CheckPictureForOk(working, "no_such_picture.bmp"), kPictureUnreadable);
    // A failed read leaves the working image empty, so the next call with the same image reads
    // again and can succeed.
    EXPECT_EQ(working.IsLoaded(), 0);
    EXPECT_EQ(CheckPictureForOk(working, colour.c_str()), kPictureUsable);
    EXPECT_EQ(working.Width(), 7);
  }
  {
    // The default path with no such file: the built-in sample.
    DibImage working;
    // A Sample.bmp left in the working directory would be read in place of the built-in picture,
    // whose width is 640.
    std::remove("Sample.bmp");
    EXPECT_EQ(CheckPictureForOk(working, "Sample.bmp"), kPictureUsable);
    EXPECT_EQ(working.Width(), 640);
  }
  {
    // Read at OK: refused, and it stays in the working image, so the next OK refuses
    // it again without reading.
    DibImage working;
    EXPECT_EQ(CheckPictureForOk(working, bilevel.c_str()), kPictureTwoLevel);
    EXPECT_EQ(working.IsBilevel(), 1);
    // Reading this missing file would give kPictureUnreadable, so kPictureTwoLevel proves that the
    // loaded image was checked and the path ignored.
    EXPECT_EQ(CheckPictureForOk(working, "no_such_picture.bmp"), kPictureTwoLevel);
  }
  {
    // Already loaded through the file field: refused all the same.
    DibImage working;
    ASSERT_GT(working.LoadFromFile(bilevel.c_str()), 0);
    EXPECT_EQ(CheckPictureForOk(working, bilevel.c_str()), kPictureTwoLevel);
  }
  {
    // A loaded working image is not read again: what the field showed is what is checked.
    DibImage working;
    ASSERT_GT(working.LoadFromFile(colour.c_str()), 0);
    // The path names the two-level file, so a fresh read would be refused; kPictureUsable shows
    // that none took place.
    EXPECT_EQ(CheckPictureForOk(working, bilevel.c_str()), kPictureUsable);
  }
}

TEST(DialogValues, FolderPictureCountSaysWhenABoundLeftPicturesOut) {
  FolderListing listing;
  EXPECT_EQ(FolderPictureCountText(listing), "画像 0 枚");
  listing.files = {"a.jpg", "b.jpg", "c.jpg"};
  EXPECT_EQ(FolderPictureCountText(listing), "画像 3 枚");
  listing.depth_reached = true;
  EXPECT_EQ(FolderPictureCountText(listing), "画像 3 枚以上");
  // Cleared so that the second bound is tested alone: either flag by itself must add the "or more"
  // suffix.
  listing.depth_reached = false;
  listing.entries_reached = true;
  EXPECT_EQ(FolderPictureCountText(listing), "画像 3 枚以上");
  // An empty count text leaves out the brackets as well.
  EXPECT_EQ(FileLabelText(""), "ファイルまたはフォルダー");
  EXPECT_EQ(FileLabelText("画像 3 枚"), "ファイルまたはフォルダー（画像 3 枚）");
}

}  // namespace
}  // namespace mirvak
