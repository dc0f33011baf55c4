// A folder's pictures in its subfolders: nesting, links and loops, the depth and entry
// bounds, hidden folders, a camera card, and Japanese names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "image/bmp_file.h"
#include "image/file_path.h"
#include "saver/picture_folder.h"
#include "tests/support/filesystem_path.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

using testing::Utf8Path;

#ifdef _WIN32
// Expected paths are compared with the listing as strings, so they need the platform's own
// separator. It is a string so that it can be joined to the root; Listed() takes its first
// character.
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

// A folder tree of the test case's own, named by UTF-8 paths relative to its root.
class FolderTree {
 public:
  // Paths go through Utf8Path because on Windows a plain char path would be read in the system
  // code page and the Japanese names would be lost.
  FolderTree() : root_(testing::TestFileName("tree_", "")) {
    std::filesystem::remove_all(Utf8Path(root_.c_str()));
    std::filesystem::create_directory(Utf8Path(root_.c_str()));
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the looping trees are
  // removed without trouble.
  ~FolderTree() { std::filesystem::remove_all(Utf8Path(root_.c_str())); }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  const std::string& root() const { return root_; }
  // The path listings give for relative (written with '/').
  std::string Listed(const std::string& relative) const {
    std::string path = root_ + kSeparator + relative;
    for (char& c : path) {
      if (c == '/') c = kSeparator[0];
    }
    return path;
  }
  // Creates the missing parent folders as well. The single byte written is no picture, which is
  // enough for tests that only list names.
  void File(const std::string& relative) {
    const std::filesystem::path path = Utf8Path(Listed(relative).c_str());
    std::filesystem::create_directories(path.parent_path());
    std::FILE* file = OpenFileUtf8(Listed(relative).c_str(), "wb");
    ASSERT_NE(file, nullptr) << relative;
    std::fputs("x", file);
    std::fclose(file);
  }
  // For folders that must exist before something other than File() writes into them.
  void Folder(const std::string& relative) { std::filesystem::create_directories(Utf8Path(Listed(relative).c_str())); }
  // A link at relative to the folder target (both relative to the root).
  void Link(const std::string& relative, const std::string& target) {
    // The target is made absolute because a relative one would be resolved from the link's own
    // folder, not from the current directory.
    std::filesystem::create_directory_symlink(std::filesystem::absolute(Utf8Path(Listed(target).c_str())),
                                              Utf8Path(Listed(relative).c_str()));
  }

 private:
  std::string root_;
};

// One tree and the listing expected from it, in order. Empty limits mean the defaults; {8, 5} is a
// depth of 8 and 5 entries.
struct TreeCase {
  const char* name;
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> links;  // link, target folder
  FolderWalkLimits limits;
  std::vector<std::string> listed;
  bool depth_reached;
  bool entries_reached;
};

// Deep(2, "p.bmp") gives "d0/d1/p.bmp"; with 0 levels the file lies in the root.
std::string Deep(int levels, const std::string& file) {
  std::string path;
  for (int i = 0; i < levels; ++i) path += "d" + std::to_string(i) + "/";
  return path + file;
}

TEST(PictureSubfolders, WalksTheTreeWithinItsBounds) {
  std::vector<std::string> deep_files;
  std::vector<std::string> deep_listed;
  // Pictures lie at levels 0 to 10. The default depth keeps levels 0 to 8, so nine are listed, and
  // the two below only set depth_reached.
  for (int level = 0; level <= 10; ++level) {
    deep_files.push_back(Deep(level, "p.bmp"));
    if (level <= 8) deep_listed.insert(deep_listed.begin(), Deep(level, "p.bmp"));  // deepest first: "d" < "p"
  }
  std::vector<std::string> many;
  // Numbering from 10 keeps two digits throughout, so name order is also number order and a bound
  // of 5 keeps f10 to f14.
  for (int i = 0; i < 12; ++i) many.push_back("f" + std::to_string(10 + i) + ".jpg");
  // The entry bound counts folders as well as files: with a bound of 2, folder a is the first
  // entry and a/1.jpg the second, so a/2.jpg and b.jpg are left out. In the link cases a folder
  // reachable by several paths is listed once, under the path that comes first in name order. A
  // leading dot hides a folder but not a picture file.
  const std::vector<TreeCase> cases = {
      {"nested",
       {"top.jpg", "2026/summer/b.png", "2026/a.bmp", "2026/winter/notes.txt", "empty.bmp/.keep"},
       {},
       {},
       {"2026/a.bmp", "2026/summer/b.png", "top.jpg"},
       false,
       false},
      {"camera card",
       {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG", "DCIM/101CANON/IMG_0100.JPG",
        "DCIM/100CANON/IMG_0002.CR2", "MISC/AUTPRINT.MRK"},
       {},
       {},
       {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG", "DCIM/101CANON/IMG_0100.JPG"},
       false,
       false},
#ifndef _WIN32
      {"dot folders are hidden",
       {".thumbnails/t.jpg", "DCIM/.trash/old.jpg", "DCIM/new.jpg", ".shown.jpg"},
       {},
       {},
       {".shown.jpg", "DCIM/new.jpg"},
       false,
       false},
      {"loop and second link",
       {"a/one.jpg", "b/two.jpg"},
       {{"a/back", "."}, {"b/again", "a"}, {"b/self", "b"}},
       {},
       {"a/one.jpg", "b/two.jpg"},
       false,
       false},
      {"link entered once",
       {"x/outside.jpg"},
       {{"y", "x"}},
       {},
       {"x/outside.jpg"},
       false,
       false},
#endif
      {"deeper than the bound", deep_files, {}, {}, deep_listed, true, false},
      {"depth 0 keeps the folder itself", {"a.bmp", "sub/b.bmp"}, {}, {0, 100000}, {"a.bmp"}, true, false},
      {"entry bound", many, {}, {8, 5},
       {"f10.jpg", "f11.jpg", "f12.jpg", "f13.jpg", "f14.jpg"}, false, true},
      {"entry bound counts folders", {"a/1.jpg", "a/2.jpg", "b.jpg"}, {}, {8, 2}, {"a/1.jpg"}, false, true},
      {"Japanese subfolder",
       {"写真/カメラ 2026/写真 01.jpg", "写真/é.png"},
       {},
       {},
       {"写真/é.png", "写真/カメラ 2026/写真 01.jpg"},
       false,
       false},
  };
  for (const TreeCase& c : cases) {
    FolderTree tree;
    // Files come first because they create the folders that links lie in and point to; creating a
    // link makes no parent folders.
    for (const std::string& file : c.files) tree.File(file);
    for (const auto& link : c.links) tree.Link(link.first, link.second);
    const FolderListing listing = ListFolderPictures(tree.root().c_str(), c.limits);
    std::vector<std::string> expected;
    for (const std::string& file : c.listed) expected.push_back(tree.Listed(file));
    // Compares whole paths in order, so a wrong sort, a duplicate or a wrong separator fails as
    // well as a missing file.
    EXPECT_EQ(listing.files, expected) << c.name;
    EXPECT_EQ(listing.depth_reached, c.depth_reached) << c.name;
    EXPECT_EQ(listing.entries_reached, c.entries_reached) << c.name;
  }
}

// A missing folder, an empty name and a null pointer all give an empty list. The bytes C0 AF are
// an overlong form of '/', which UTF-8 forbids.
TEST(PictureSubfolders, UnreadableOrMalformedFoldersGiveNothing) {
  EXPECT_TRUE(ListFolderPictures("no such folder").files.empty());
  EXPECT_TRUE(ListFolderPictures("").files.empty());
  EXPECT_TRUE(ListFolderPictures(nullptr).files.empty());
  EXPECT_TRUE(ListFolderPictures("\xC0\xAF").files.empty());
#ifndef _WIN32
  // A folder that is there and holds a picture, but whose name is not UTF-8 (only a
  // POSIX file system can have one): refused like a name that cannot be a path, while
  // the same folder under a UTF-8 name is walked.
  FolderTree tree;
  tree.File("photos\xFF/a.bmp");
  tree.File("photos/a.bmp");
  EXPECT_TRUE(ListFolderPictures(tree.Listed("photos\xFF").c_str()).files.empty());
  EXPECT_EQ(ListFolderPictures(tree.Listed("photos").c_str()).files.size(), 1u);
#endif
}

// The picture in a Japanese-named subfolder opens, as the saver and the dialog take it.
TEST(PictureSubfolders, OpensThePictureOfAJapaneseSubfolder) {
  FolderTree tree;
  // SaveBmp is given a path inside this folder, so the folder has to be there first.
  tree.Folder("写真/カメラ 2026");
  DibImage written;
  ASSERT_NE(written.Create(7, 5, kPixelColour), 0);
  const std::string file = tree.Listed("写真/カメラ 2026/写真 01.bmp");
  ASSERT_EQ(SaveBmp(written.Block(), written.BlockSize(), file.c_str()), 1);
  EXPECT_TRUE(IsPictureFolder(tree.root().c_str()));
  EXPECT_TRUE(IsPictureFolder(tree.Listed("写真/カメラ 2026").c_str()));
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenFirstFolderPicture(tree.root().c_str(), true, image, &report), FolderPictureResult::kOpened);
  EXPECT_EQ(image.Width(), 7);
  FolderPlaylist playlist;
  // The second way to the same picture: a listing put into a playlist, where the first call opened
  // it straight from the folder.
  StartPlaylist(playlist, ListPictureFiles(tree.root().c_str()), 3);
  int32_t index = -1;
  EXPECT_EQ(OpenNextFolderPicture(playlist, true, image, nullptr, &index), FolderPictureResult::kOpened);
  // The playlist holds the full path through the subfolders, spelled exactly as the file was
  // written, not just the file name.
  EXPECT_EQ(playlist.files, std::vector<std::string>{file});
}

#ifdef _WIN32
// The attribute decides, not the name: hidden.jpg is an ordinary file in the root and stays
// listed, while the picture inside the folder marked hidden is left out.
TEST(PictureSubfolders, HiddenAndSystemFoldersAreLeftOutOnWindows) {
  FolderTree tree;
  tree.File("hidden/h.jpg");
  tree.File("system/s.jpg");
  tree.File("shown/v.jpg");
  tree.File("hidden.jpg");
  ASSERT_TRUE(SetFileAttributesW(Utf8Path(tree.Listed("hidden").c_str()).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(Utf8Path(tree.Listed("system").c_str()).c_str(), FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(ListPictureFiles(tree.root().c_str()),
            (std::vector<std::string>{tree.Listed("hidden.jpg"), tree.Listed("shown/v.jpg")}));
}
#endif

}  // namespace
}  // namespace mirvak
