// The folder listing under the picture folder: what counts as a file or a folder,
// hidden folders, Japanese names, a folder's identity, unreadable folders, and the
// joining of a folder and a name.
#include "saver/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/file_path.h"
#include "tests/support/filesystem_path.h"
#include "tests/support/test_file_name.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace mirvak {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A separator is added only where one is needed. An empty folder gets none, since "/a.bmp" would
// name a file in the root, and an existing "/" is kept on Windows too. "C:" stays bare there
// because "C:a.bmp" is relative to the drive's current directory, while "C:\a.bmp" is in its root.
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
  // Leftovers of an earlier run would break the exact lists compared below.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/inner");
  std::FILE* file = std::fopen((folder + "/plain.txt").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
#ifndef _WIN32
  // A link to a file is a file, a link to a folder a folder, a dangling link neither.
  std::filesystem::create_symlink("plain.txt", folder + "/to_plain");
  // A relative link target is resolved from the folder that holds the link, so "inner" means the
  // folder made above, not one in the working directory.
  std::filesystem::create_directory_symlink("inner", folder + "/to_inner");
  std::filesystem::create_symlink("missing", folder + "/dangling");
#endif

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ReadFolderEntries(folder.c_str(), entries));
  std::vector<std::string> files;
  std::vector<std::string> others;
  // Whatever is not a regular file lands in others, so a dangling link is still listed, beside the
  // folders.
  for (const FolderEntry& entry : entries) (entry.regular_file ? files : others).push_back(entry.name);
  // Sorted so that the comparison does not depend on the order in which the system lists entries.
  // Comparing whole lists also shows that "." and ".." are not returned.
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
  // The entry pushed just before the call must be gone: a failed read empties the list instead of
  // leaving old entries in it.
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ReadFolderEntries((folder + "/missing").c_str(), entries));
  EXPECT_FALSE(ReadFolderEntries("", entries));
  EXPECT_FALSE(ReadFolderEntries(nullptr, entries));
  std::filesystem::remove_all(folder);
}

// What the walk of a picture folder's tree asks of each entry, for names in any script.
TEST(FolderListing, SaysWhichEntriesAreHiddenFoldersByTheirUtf8Names) {
  const std::string folder = testing::TestFileName("listing_", "");
  // std::filesystem takes a plain char string in the system's narrow encoding, which on Windows
  // need not be UTF-8, so these names go through Utf8Path.
  const std::filesystem::path root = testing::Utf8Path(folder.c_str());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(testing::Utf8Path((folder + "/写真/カメラ").c_str()));
  std::filesystem::create_directories(testing::Utf8Path((folder + "/.cache").c_str()));
  std::FILE* file = OpenFileUtf8((folder + "/夕焼け.bmp").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
#ifdef _WIN32
  // On Windows the hidden attribute is set explicitly; elsewhere the leading dot is all that marks
  // the folder.
  ASSERT_TRUE(SetFileAttributesW(WidePath((folder + "\\.cache").c_str()).c_str(), FILE_ATTRIBUTE_HIDDEN));
#endif

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ReadFolderEntries(folder.c_str(), entries));
  // std::string compares bytes as unsigned values: "." is 2E, while the two Japanese names start
  // with E5 86 and E5 A4, which gives the order of the table below.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  // Fatal because the loop indexes expected, which has three elements, by the size of entries.
  // Three also means that the nested カメラ is not listed: a read does not descend.
  ASSERT_EQ(entries.size(), 3u);
  struct Expected {
    const char* name;
    bool regular_file;
    bool folder;
    bool hidden;
  };
  // In byte order.
  const Expected expected[] = {{".cache", false, true, true}, {"写真", false, true, false},
                               {"夕焼け.bmp", true, false, false}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].regular_file, expected[i].regular_file) << expected[i].name;
    EXPECT_EQ(entries[i].folder, expected[i].folder) << expected[i].name;
    EXPECT_EQ(entries[i].hidden, expected[i].hidden) << expected[i].name;
    EXPECT_FALSE(entries[i].link) << expected[i].name;
  }
  EXPECT_TRUE(IsFolderPath((folder + "/写真").c_str()));
  EXPECT_TRUE(IsFolderPath((folder + "/写真/").c_str()));
  EXPECT_FALSE(IsFolderPath((folder + "/夕焼け.bmp").c_str()));
  // A trailing separator is accepted after a folder but does not turn a file into one.
  EXPECT_FALSE(IsFolderPath((folder + "/夕焼け.bmp/").c_str()));
  ASSERT_TRUE(ReadFolderEntries((folder + "/写真").c_str(), entries));
  // The vector still held the three entries of the parent, so a size of 1 shows that a read
  // replaces the list and does not append to it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "カメラ");
  std::filesystem::remove_all(root);
}

// Two spellings of one folder have one identity, and two folders two.
TEST(FolderListing, OneFolderHasOneIdentity) {
  const std::string folder = testing::TestFileName("listing_", "");
  const std::filesystem::path root = testing::Utf8Path(folder.c_str());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(testing::Utf8Path((folder + "/写真/カメラ").c_str()));
  std::filesystem::create_directories(testing::Utf8Path((folder + "/other").c_str()));
  std::string identity;
  ASSERT_TRUE(FolderIdentity((folder + "/写真").c_str(), identity));
  // Without this check, two empty identities would pass as equal below.
  EXPECT_FALSE(identity.empty());
  std::string same;
  // Going into カメラ and back out by ".." ends in the same folder, although the text of the path
  // differs.
  ASSERT_TRUE(FolderIdentity((folder + "/写真/カメラ/..").c_str(), same));
  EXPECT_EQ(same, identity);
  std::string other;
  ASSERT_TRUE(FolderIdentity((folder + "/other").c_str(), other));
  EXPECT_NE(other, identity);
#ifdef _WIN32
  // Windows' names are the same in either case.
  std::string upper = folder;
  for (char& c : upper) {
    // Only ASCII letters change. The bytes of a Japanese character in UTF-8 lie outside a to z and
    // stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  ASSERT_TRUE(FolderIdentity((upper + "/写真").c_str(), same));
  EXPECT_EQ(same, identity);
#else
  // A link has its folder's identity.
  std::filesystem::create_directory_symlink("写真", folder + "/link");
  ASSERT_TRUE(FolderIdentity((folder + "/link").c_str(), same));
  EXPECT_EQ(same, identity);
  EXPECT_FALSE(FolderIdentity((folder + "/missing").c_str(), same));
#endif
  EXPECT_FALSE(FolderIdentity("", same));
  EXPECT_FALSE(FolderIdentity(nullptr, same));
  // remove_all deletes a symbolic link itself and does not follow it, so the link made above needs
  // no separate step.
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace mirvak
