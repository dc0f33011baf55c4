// Files far longer than their pictures: a 2 GiB sparse file whose header names a small
// picture. The reader reads the headers and then only the bytes they call for, so such
// a file is refused or taken as its header says, without reading (or holding) the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/bmp_load.h"
#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;

constexpr int64_t kTwoGiB = int64_t{1} << 31;

// Makes the file at path size bytes long without writing the bytes (a sparse file on
// the file systems we test on): the new bytes read as zeros.
bool ExtendFile(const std::string& path, int64_t size) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = size;
  const bool done = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return done;
#else
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
#endif
}

// The most memory this process has held so far, in bytes. (Wine's counters do not
// follow the heap; there the status and Wine's heap log tell a whole-file read.)
int64_t PeakMemoryBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<int64_t>(counters.PeakPagefileUsage > counters.PeakWorkingSetSize
                                  ? counters.PeakPagefileUsage : counters.PeakWorkingSetSize);
#else
  struct rusage usage = {};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
#endif
}

// A 64 x 48 picture with odd bytes in every row.
BmpFile SmallPicture(uint16_t bit_count) {
  BmpFile f;
  f.width = 64;
  f.height = 48;
  f.bit_count = bit_count;
  for (int32_t i = 0; i < 192 * 48; ++i) f.rows.push_back(static_cast<uint8_t>(i * 7 + 3));
  return f;
}

TEST(LargeFile, ATwoGibibyteFileIsReadByItsHeaders) {
  BmpFile huge_header = SmallPicture(24);
  huge_header.width = 30000;  // 30000 x 48 x 3 bytes fit; 30000 rows of them do not
  huge_header.height = 30000;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t file_size;
    BmpLoadStatus status;
  };
  const std::vector<uint8_t> small = BuildBmp(SmallPicture(24));
  const Case cases[] = {
      {"a 64 x 48 picture", small, kTwoGiB, BmpLoadStatus::kLoaded},
      {"one byte short of the largest block", small, kTwoGiB + 13, BmpLoadStatus::kLoaded},
      {"32 bits per pixel", BuildBmp(SmallPicture(32)), kTwoGiB, BmpLoadStatus::kUnsupportedBitCount},
      {"rows beyond the end", BuildBmp(huge_header), kTwoGiB, BmpLoadStatus::kTruncated},
      // After the file header, more bytes than a block can hold: refused by its length.
      {"longer than the largest block", small, kTwoGiB + 14, BmpLoadStatus::kTooLarge},
  };
  DibImage expected;
  ASSERT_EQ(expected.LoadFromBytes(small.data(), static_cast<int64_t>(small.size())), 40 + 192 * 48);
  const std::string path = "hardening_two_gibibytes.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::WriteFileBytes(path, c.bytes));
    ASSERT_TRUE(ExtendFile(path, c.file_size));
    const int64_t peak_before = PeakMemoryBytes();
    ASSERT_GT(peak_before, 0);
    DibImage image;
    ASSERT_GT(image.Create(3, 2, kPixelGray), 0);
    BmpLoadReport report;
    EXPECT_EQ(LoadBmpFile(image, path.c_str(), &report), c.status);
    // Reading the whole file would have taken 2 GiB.
    EXPECT_LT(PeakMemoryBytes() - peak_before, int64_t{64} << 20);
    if (c.status != BmpLoadStatus::kLoaded) {
      EXPECT_EQ(image.Kind(), kPixelGray);
      continue;
    }
    ASSERT_EQ(image.BlockSize(), expected.BlockSize());
    EXPECT_EQ(std::vector<uint8_t>(image.Block(), image.Block() + image.BlockSize()),
              std::vector<uint8_t>(expected.Block(), expected.Block() + expected.BlockSize()));
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace mirvak
