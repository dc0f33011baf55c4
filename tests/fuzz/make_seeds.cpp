// Writes the fuzz target's seed corpus: one small valid file of every depth and
// layout the reader knows, into the folder given on the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"

using mirvak::testing::BmpFile;
using mirvak::testing::BuildBmp;
using mirvak::testing::GrayTable;
using mirvak::testing::WriteFileBytes;

namespace {

std::vector<uint8_t> Rows(int stride, int height) {
  std::vector<uint8_t> rows;
  for (int i = 0; i < stride * height; ++i) rows.push_back(static_cast<uint8_t>(i * 37 + 11));
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  int count = 0;
  auto emit = [&](const char* name, const BmpFile& f) {
    if (!WriteFileBytes(dir + "/" + name + ".bmp", BuildBmp(f))) {
      std::fprintf(stderr, "cannot write %s\n", name);
      return;
    }
    ++count;
  };

  BmpFile one;
  one.width = 9; one.height = 3; one.bit_count = 1;
  one.table = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  one.rows = Rows(4, 3);
  emit("bilevel", one);

  BmpFile four;
  four.width = 5; four.height = 2; four.bit_count = 4;
  four.table = GrayTable(16, 17);
  four.rows = Rows(4, 2);
  emit("gray4", four);
  four.table[3] = {9, 8, 7, 0};
  emit("colour4", four);

  BmpFile eight;
  eight.width = 7; eight.height = 3; eight.bit_count = 8;
  eight.table = GrayTable(256, 1);
  eight.rows = Rows(8, 3);
  emit("identity8", eight);
  eight.table[200] = {1, 2, 3, 0};
  emit("colour8", eight);
  eight.table = GrayTable(5, 60);
  eight.colours_used = 5;
  emit("short_table8", eight);
  eight.height = -3;
  eight.gap = {0, 0, 0, 0};
  emit("topdown_gap8", eight);

  BmpFile sixteen;
  sixteen.width = 3; sixteen.height = 2; sixteen.bit_count = 16;
  sixteen.rows = Rows(8, 2);
  emit("rgb555", sixteen);

  BmpFile colour;
  colour.width = 5; colour.height = 3; colour.bit_count = 24;
  colour.rows = Rows(16, 3);
  emit("colour24", colour);
  colour.height = -3;
  emit("topdown24", colour);

  // Files the fuzzer found: 64 bytes whose row products wrap 64 bits (bottom-up) or a
  // row flip's size (top-down); both must be refused.
  BmpFile crafted;
  crafted.bit_count = 24;
  crafted.rows = Rows(10, 1);
  crafted.width = 2147483645; crafted.height = 2147483522;
  emit("wrapped_rows24", crafted);
  crafted.width = 2147483646; crafted.height = -2147483632;
  emit("wrapped_flip24", crafted);

  std::printf("%d seeds\n", count);
  return count == 12 ? 0 : 1;
}
