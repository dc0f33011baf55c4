// The malformed-file corpus through both entry points of the reader, and the paths that
// are not readable picture files at all. Every refusal keeps the old picture; everything
// taken keeps the image invariant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/image_invariant.h"
#include "tests/support/malformed_bmp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace mirvak {
namespace {

using testing::LoadResultBreach;
using testing::MalformedCase;
using testing::Outcome;

std::vector<uint8_t> BlockBytes(const DibImage& image) {
  if (image.Block() == nullptr) return {};
  return std::vector<uint8_t>(image.Block(), image.Block() + image.BlockSize());
}

// Loads the case into a loaded image and checks what its outcome asks for.
void CheckCase(const MalformedCase& c, const DibImage* good, const char* path) {
  DibImage image;
  ASSERT_GT(image.Create(3, 2, kPixelColour), 0);
  image.Bits()[0] = 0x77;
  const std::vector<uint8_t> before = BlockBytes(image);
  const uint8_t* const old_block = image.Block();
  const int32_t result = path != nullptr ? image.LoadFromFile(path)
                                         : image.LoadFromBytes(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
  ASSERT_EQ(LoadResultBreach(result, image), "");
  if (result == 0) {
    ASSERT_EQ(image.Block(), old_block);
    ASSERT_EQ(BlockBytes(image), before);
    ASSERT_NE(c.outcome, Outcome::kSamePicture) << "a file the reader must take was refused";
    return;
  }
  ASSERT_NE(c.outcome, Outcome::kRefused) << "taken: " << image.Width() << " x " << image.Height();
  if (c.outcome == Outcome::kSamePicture) {
    ASSERT_NE(good, nullptr);
    ASSERT_EQ(image.Kind(), good->Kind());
    ASSERT_EQ(image.Width(), good->Width());
    ASSERT_EQ(image.Height(), good->Height());
    // Table and rows; the header keeps the ignored fields as the file has them.
    const std::vector<uint8_t> got = BlockBytes(image), expected = BlockBytes(*good);
    ASSERT_EQ(std::vector<uint8_t>(got.begin() + 40, got.end()), std::vector<uint8_t>(expected.begin() + 40, expected.end()));
  }
}

TEST(MalformedPictures, EveryCaseThroughBothEntryPoints) {
  const std::vector<MalformedCase> corpus = testing::MalformedBmpCorpus();
  std::vector<DibImage> good(testing::GoodBmpFiles().size());
  {
    const auto files = testing::GoodBmpFiles();
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_GT(good[i].LoadFromBytes(files[i].second.data(), static_cast<int64_t>(files[i].second.size())), 0);
    }
  }
  const std::string path = "hardening_malformed.bmp";
  int counts[3] = {};
  int through_files = 0;
  for (size_t i = 0; i < corpus.size(); ++i) {
    const MalformedCase& c = corpus[i];
    SCOPED_TRACE(c.name);
    const DibImage* base = c.base >= 0 ? &good[static_cast<size_t>(c.base)] : nullptr;
    CheckCase(c, base, nullptr);
    if (HasFatalFailure()) return;
    ++counts[static_cast<int>(c.outcome)];
    // Writing the files takes most of the time: the short files, where the file's own
    // size decides, all go through one, of the others every fourth (every 32nd under
    // Wine).
#ifdef _WIN32
    constexpr size_t kEvery = 32;
#else
    constexpr size_t kEvery = 4;
#endif
    if (c.bytes.size() >= 60 && i % kEvery != 0) continue;
    ASSERT_TRUE(testing::WriteFileBytes(path, c.bytes));
    CheckCase(c, base, path.c_str());
    if (HasFatalFailure()) return;
    ++through_files;
  }
  std::remove(path.c_str());
  // The corpus holds every kind of case, and most must be refused.
  std::printf("%zu malformed files, %d through a file: %d refused, %d same picture, %d either\n", corpus.size(),
              through_files, counts[0], counts[1], counts[2]);
  EXPECT_GT(corpus.size(), 15000u);
}

// A good file to point the odd paths at.
std::string WriteGoodFile(const char* name) {
  const auto files = testing::GoodBmpFiles();
  EXPECT_TRUE(testing::WriteFileBytes(name, files.back().second));
  return name;
}

int32_t LoadIntoLoaded(const char* path, bool& kept) {
  DibImage image;
  EXPECT_GT(image.Create(3, 2, kPixelGray), 0);
  const uint8_t* const old_block = image.Block();
  const int32_t result = image.LoadFromFile(path);
  EXPECT_EQ(LoadResultBreach(result, image), "");
  kept = image.Block() == old_block;
  return result;
}

TEST(MalformedPictures, PathsThatAreNoReadablePictureFileAreRefused) {
  const std::string good = WriteGoodFile("hardening_good.bmp");
  const std::string below_a_file = good + "/picture.bmp";
  const char* const paths[] = {"hardening_no_such_picture.bmp", ".", "hardening_no_such_folder/picture.bmp",
                               below_a_file.c_str(), ""};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    bool kept = false;
    EXPECT_EQ(LoadIntoLoaded(path, kept), 0);
    EXPECT_TRUE(kept);
  }
  bool kept = false;
  EXPECT_GT(LoadIntoLoaded(good.c_str(), kept), 0) << "the good file itself is taken";
  std::remove(good.c_str());
}

#ifdef _WIN32
// A file another program holds open without sharing cannot be opened for reading.
TEST(MalformedPictures, AFileLockedByAnotherHandleIsRefused) {
  const std::string good = WriteGoodFile("hardening_locked.bmp");
  HANDLE lock = CreateFileA(good.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  bool kept = false;
  EXPECT_EQ(LoadIntoLoaded(good.c_str(), kept), 0);
  EXPECT_TRUE(kept);
  CloseHandle(lock);
  EXPECT_GT(LoadIntoLoaded(good.c_str(), kept), 0);
  DeleteFileA(good.c_str());
}
#else
// A named pipe has no size to read and would block a reader that opened it.
TEST(MalformedPictures, ANamedPipeIsRefusedWithoutWaiting) {
  const std::string fifo = "hardening_picture.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bool kept = false;
  EXPECT_EQ(LoadIntoLoaded(fifo.c_str(), kept), 0);
  EXPECT_TRUE(kept);
  std::remove(fifo.c_str());
}

// Without read permission. The tests run as root, whom permissions do not stop, so the
// load runs in a child process that first gives up root for the unprivileged "nobody"
// (65534); the file lives in the world-searchable temporary folder.
TEST(MalformedPictures, AFileWithoutReadPermissionIsRefused) {
  char path[] = "/tmp/mirvak-unreadable-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(testing::WriteFileBytes(path, testing::GoodBmpFiles().back().second));
  ASSERT_EQ(chmod(path, 0), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    DibImage image;
    if (image.Create(3, 2, kPixelGray) == 0) _exit(4);
    const uint8_t* const old_block = image.Block();
    const int32_t result = image.LoadFromFile(path);
    _exit(result == 0 && image.Block() == old_block ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was read; 3: could not give up root";
  chmod(path, 0600);
  bool kept = false;
  EXPECT_GT(LoadIntoLoaded(path, kept), 0) << "readable again, it is taken";
  std::remove(path);
}
#endif

}  // namespace
}  // namespace mirvak
