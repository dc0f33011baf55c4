// The folder listing under the picture folder: what counts as a file, unreadable
// folders, and the joining of a folder and a name.
#include "saver/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

TEST(FolderListing, JoinsWithOneSeparator) {
  struct Case {
    std::string folder;
    std::string joined;
  };
  const std::string s(1, kSeparator);
  const std::vector<Case> cases = {
      {"pics", "pics" + s + "a.bmp"},
      {"pics/", "pics/a.bmp"},
      {"/", "/a.bmp"},
      {"", "a.bmp"},
#ifdef _WIN32
      {"C:\\pics\\", "C:\\pics\\a.bmp"},
      {"C:", "C:a.bmp"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(JoinFolderPath(c.folder, "a.bmp"), c.joined) << c.folder;
}

TEST(FolderListing, TellsFilesFromFoldersAndRefusesWhatIsNoFolder) {
  const std::string folder = testing::TestFileName("listing_", "");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/inner");
  std::FILE* file = std::fopen((folder + "/plain.txt").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
#ifndef _WIN32
  // A link to a file is a file, a link to a folder a folder, a dangling link neither.
  std::filesystem::create_symlink("plain.txt", folder + "/to_plain");
  std::filesystem::create_directory_symlink("inner", folder + "/to_inner");
  std::filesystem::create_symlink("missing", folder + "/dangling");
#endif

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ReadFolderEntries(folder.c_str(), entries));
  std::vector<std::string> files;
  std::vector<std::string> others;
  for (const FolderEntry& entry : entries) (entry.regular_file ? files : others).push_back(entry.name);
  std::sort(files.begin(), files.end());
  std::sort(others.begin(), others.end());
#ifdef _WIN32
  EXPECT_EQ(files, (std::vector<std::string>{"plain.txt"}));
  EXPECT_EQ(others, (std::vector<std::string>{"inner"}));
#else
  EXPECT_EQ(files, (std::vector<std::string>{"plain.txt", "to_plain"}));
  EXPECT_EQ(others, (std::vector<std::string>{"dangling", "inner", "to_inner"}));
#endif

  EXPECT_TRUE(IsFolderPath(folder.c_str()));
  EXPECT_TRUE(IsFolderPath((folder + "/inner").c_str()));
  EXPECT_FALSE(IsFolderPath((folder + "/plain.txt").c_str()));
  EXPECT_FALSE(IsFolderPath((folder + "/missing").c_str()));
  EXPECT_FALSE(IsFolderPath(""));
  EXPECT_FALSE(IsFolderPath(nullptr));

  // A file, a missing folder and no name at all cannot be read as folders.
  entries.push_back(FolderEntry{});
  EXPECT_FALSE(ReadFolderEntries((folder + "/plain.txt").c_str(), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ReadFolderEntries((folder + "/missing").c_str(), entries));
  EXPECT_FALSE(ReadFolderEntries("", entries));
  EXPECT_FALSE(ReadFolderEntries(nullptr, entries));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mirvak
