// A folder as the picture: the listing, the shuffled rounds with a fixed seed, and the
// skipping of files that cannot be shown.
#include "saver/picture_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

// No files of these names are created, so the tests that use them exercise only the order of
// indexes. Names(3) gives p0.bmp, p1.bmp and p2.bmp, and index 0 stands for p0.bmp.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("p" + std::to_string(i) + ".bmp");
  return names;
}

TEST(FolderPlaylist, ShowsEachPictureOncePerRoundWithoutRepeatsAtTheSeams) {
  for (const int count : {1, 2, 3, 7}) {
    FolderPlaylist playlist;
    StartPlaylist(playlist, Names(count), 12345);
    // Kept outside the round loop, so the first draw of a round is also compared with the last
    // draw of the round before. -1 is no valid index, so the very first draw passes.
    int32_t last = -1;
    std::vector<int32_t> first_round;
    for (int round = 0; round < 20; ++round) {
      // Fresh for each round: count draws, all within 0 to count - 1 and none seen before, mean
      // that each picture came up exactly once.
      std::set<int32_t> seen;
      for (int i = 0; i < count; ++i) {
        const int32_t index = NextPlaylistIndex(playlist);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, count);
        EXPECT_TRUE(seen.insert(index).second) << "picture " << index << " twice in round " << round;
        // A single picture has to follow itself, so the rule against repeats holds only from two
        // pictures up.
        if (count > 1) {
          EXPECT_NE(index, last) << "the same picture twice in a row";
        }
        last = index;
        if (round == 0) first_round.push_back(index);
      }
    }
    // Checked for seven only: they have 5040 orders, so name order is an unlikely result, while
    // two pictures would come out in name order about every other time.
    if (count == 7) {
      // Shuffled, not name order (a fixed seed makes this stable).
      std::vector<int32_t> sorted = first_round;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_NE(first_round, sorted);
    }
  }
}

TEST(FolderPlaylist, TheSameSeedGivesTheSameOrderAndAnotherSeedAnother) {
  FolderPlaylist a;
  FolderPlaylist b;
  FolderPlaylist c;
  StartPlaylist(a, Names(9), 7);
  StartPlaylist(b, Names(9), 7);
  StartPlaylist(c, Names(9), 8);
  std::vector<int32_t> order_a;
  std::vector<int32_t> order_b;
  std::vector<int32_t> order_c;
  // 27 draws from nine pictures are three full rounds, so the comparison also covers the
  // reshuffles after the first round.
  for (int i = 0; i < 27; ++i) {
    order_a.push_back(NextPlaylistIndex(a));
    order_b.push_back(NextPlaylistIndex(b));
    order_c.push_back(NextPlaylistIndex(c));
  }
  EXPECT_EQ(order_a, order_b);
  EXPECT_NE(order_a, order_c);
  // Rounds differ from one another.
  EXPECT_NE(std::vector<int32_t>(order_a.begin(), order_a.begin() + 9),
            std::vector<int32_t>(order_a.begin() + 9, order_a.begin() + 18));
}

// A round is a uniform shuffle: over many seeds, every order of three files comes up,
// each about as often (a shuffle that never leaves a file in its place gives two of the
// six, and never shows the first-named file first).
TEST(FolderPlaylist, EveryOrderOfThreeFilesOccursOverTheSeeds) {
  std::map<std::vector<int32_t>, int> orders;
  constexpr int kSeeds = 6000;
  // Each seed starts a new playlist and draws one full round, so just the first shuffle of each
  // seed is counted.
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    FolderPlaylist playlist;
    StartPlaylist(playlist, Names(3), seed);
    std::vector<int32_t> order;
    for (int i = 0; i < 3; ++i) order.push_back(NextPlaylistIndex(playlist));
    ++orders[order];
  }
  // The loop below visits only orders that occurred; an order that never came up would go
  // unnoticed without this count.
  ASSERT_EQ(orders.size(), 6u);
  // 1000 expected each; binomial spread is about 29, so 800 is far outside chance.
  for (const auto& [order, count] : orders) {
    EXPECT_GT(count, 800) << order[0] << order[1] << order[2];
  }
}

// Dropping a picture does not renumber the others: with 1 and 3 gone, the remaining two still come
// back as 0 and 2. Once none is left the next index is -1, the same as for a list that was empty
// from the start.
TEST(FolderPlaylist, SkipsDroppedPicturesAndEndsWhenAllAre) {
  FolderPlaylist playlist;
  StartPlaylist(playlist, Names(4), 99);
  DropFromPlaylist(playlist, 1);
  DropFromPlaylist(playlist, 3);
  // Twelve draws are more than one round, so a dropped picture must stay away from later shuffles
  // too.
  for (int i = 0; i < 12; ++i) {
    const int32_t index = NextPlaylistIndex(playlist);
    EXPECT_TRUE(index == 0 || index == 2) << index;
  }
  DropFromPlaylist(playlist, 0);
  DropFromPlaylist(playlist, 2);
  EXPECT_EQ(NextPlaylistIndex(playlist), -1);
  FolderPlaylist empty;
  StartPlaylist(empty, {}, 1);
  EXPECT_EQ(NextPlaylistIndex(empty), -1);
}

// Gives each test a folder of its own that already holds a subfolder named like a picture, so a
// listing that goes by name alone would return one entry too many.
class PictureFolderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TestFileName("folder_", "");
    // Clears what an interrupted run may have left, since a stray picture would change the
    // listings.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ + "/sub.bmp");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A failed ASSERT here ends only this helper, not the test that called it; the test is still
  // marked as failed.
  void WriteBmp(const std::string& name, int32_t kind) {
    DibImage image;
    ASSERT_NE(image.Create(9, 4, kind), 0);
    ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), (folder_ + "/" + name).c_str()), 1);
  }
  // Writes the same plain text whatever the extension, so a name such as broken.png is listed as a
  // picture but fails to open.
  void WriteText(const std::string& name) {
    std::FILE* file = std::fopen((folder_ + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a picture", file);
    std::fclose(file);
  }

  std::string folder_;
};

// Listing goes by extension in either case and never by content: c.jpeg holds plain text and is
// still listed, while notes.txt is not.
TEST_F(PictureFolderFiles, ListsPictureFilesInNameOrderOnly) {
  WriteBmp("b.BMP", kPixelColour);
  WriteBmp("a.bmp", kPixelColour);
  WriteText("notes.txt");
  WriteText("c.jpeg");
  EXPECT_TRUE(IsPictureFolder(folder_.c_str()));
  EXPECT_FALSE(IsPictureFolder((folder_ + "/a.bmp").c_str()));
  EXPECT_FALSE(IsPictureFolder((folder_ + "/none").c_str()));
  const std::vector<std::string> files = ListPictureFiles(folder_.c_str());
  ASSERT_EQ(files.size(), 3u);  // the subfolder named sub.bmp is not a file
  EXPECT_EQ(std::filesystem::path(files[0]).filename().string(), "a.bmp");
  EXPECT_EQ(std::filesystem::path(files[1]).filename().string(), "b.BMP");
  EXPECT_EQ(std::filesystem::path(files[2]).filename().string(), "c.jpeg");
}

TEST_F(PictureFolderFiles, OpensOnlyShowablePicturesAndSaysWhyNoneIs) {
  WriteText("broken.png");
  WriteBmp("two-level.bmp", kPixelBilevel);
  WriteBmp("gray.bmp", kPixelGray);
  FolderPlaylist playlist;
  StartPlaylist(playlist, ListPictureFiles(folder_.c_str()), 5);
  // Five opens from three files run past one round, so each call has to pass over the broken and
  // the two-level file and come back to gray.bmp.
  for (int i = 0; i < 5; ++i) {
    DibImage image;
    int32_t index = -1;
    ASSERT_EQ(OpenNextFolderPicture(playlist, true, image, nullptr, &index), FolderPictureResult::kOpened);
    EXPECT_EQ(image.Kind(), kPixelGray);
    EXPECT_EQ(std::filesystem::path(playlist.files[static_cast<size_t>(index)]).filename().string(), "gray.bmp");
  }

  // An unreadable file and a two-level one remain. The mixture reports kNoneReadable; kAllTwoLevel
  // needs every file to be two-level.
  std::filesystem::remove(folder_ + "/gray.bmp");
  FolderPlaylist only_bad;
  StartPlaylist(only_bad, ListPictureFiles(folder_.c_str()), 5);
  // Starts as a 3 x 3 picture to show that a failed open leaves the caller's image as it was.
  DibImage kept;
  ASSERT_NE(kept.Create(3, 3, kPixelColour), 0);
  EXPECT_EQ(OpenNextFolderPicture(only_bad, true, kept, nullptr, nullptr), FolderPictureResult::kNoneReadable);
  EXPECT_EQ(kept.Width(), 3);

  std::filesystem::remove(folder_ + "/broken.png");
  FolderPlaylist two_level;
  StartPlaylist(two_level, ListPictureFiles(folder_.c_str()), 5);
  EXPECT_EQ(OpenNextFolderPicture(two_level, true, kept, nullptr, nullptr), FolderPictureResult::kAllTwoLevel);
  // Without the two-level rule (the dialog's preview) it opens.
  FolderPlaylist preview;
  // Starts from a fresh list, so the failed open above has no effect on this one.
  StartPlaylist(preview, ListPictureFiles(folder_.c_str()), 5);
  EXPECT_EQ(OpenNextFolderPicture(preview, false, kept, nullptr, nullptr), FolderPictureResult::kOpened);
  EXPECT_EQ(kept.Kind(), kPixelBilevel);
}

}  // namespace
}  // namespace mirvak
