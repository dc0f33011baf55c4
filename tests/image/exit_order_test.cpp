// Images that live until the process ends, released after (or before) the thread's
// kept block is torn down. Run once per order; a block freed twice ends the process
// abnormally (AddressSanitizer, glibc or the Windows heap reports it), so the test is
// its exit code.
//   statics-first: images constructed before main, so their destructors run after the
//                  thread's teardown, as the saver window's state does under MinGW.
//   kept-first:    a block is kept before the images are constructed, so the images
//                  are released first and the teardown frees what they left behind.
//   thread:        a thread keeps a block and ends; its images go on in main.
//   thread-late:   a thread's own thread-local image, made before its first kept block,
//                  is released after that thread's teardown: its block must be freed,
//                  not kept where nothing frees it (LeakSanitizer, in the sanitize build).
#include <cstdio>
#include <cstring>
#include <thread>

#include "image/block_memory.h"
#include "image/dib_image.h"

namespace {

using mirvak::DibImage;

// 640 x 480 colour, the default sample's size: 921,640 bytes, well above the size from
// which blocks are kept.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

DibImage early_loaded;
DibImage early_working;

bool MakeWorkingPair(DibImage& loaded, DibImage& working) {
  if (loaded.Create(kWidth, kHeight, mirvak::kPixelColour) == 0) return false;
  loaded.Bits()[0] = 7;
  // One dissolve-like cycle: a copy, a block of the same size released, another copy.
  if (working.CopyFrom(loaded) == 0) return false;
  DibImage scratch;
  if (scratch.Create(kWidth, kHeight, mirvak::kPixelColour) == 0) return false;
  scratch.Clear();
  return working.CopyFrom(loaded) != 0 && working.Bits()[0] == 7;
}

struct ThreadLateImage {
  DibImage image;
};

DibImage& LateLoaded() {
  static DibImage image;
  return image;
}

DibImage& LateWorking() {
  static DibImage image;
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(static_cast<size_t>(kWidth) * 3 * kHeight >= mirvak::kKeptBlockBytes,
                "the pictures must be large enough to be kept");
  const char* order = argc == 2 ? argv[1] : "";
  bool ok = false;
  if (std::strcmp(order, "statics-first") == 0) {
    ok = MakeWorkingPair(early_loaded, early_working);
  } else if (std::strcmp(order, "kept-first") == 0) {
    DibImage first;
    ok = first.Create(kWidth, kHeight, mirvak::kPixelGray) != 0;
    first.Clear();
    ok = ok && MakeWorkingPair(LateLoaded(), LateWorking());
  } else if (std::strcmp(order, "thread") == 0) {
    std::thread worker([&ok] { ok = MakeWorkingPair(LateLoaded(), LateWorking()); });
    worker.join();
    ok = ok && MakeWorkingPair(early_loaded, early_working);
  } else if (std::strcmp(order, "thread-late") == 0) {
    std::thread worker([&ok] {
      thread_local ThreadLateImage late;  // destroyed after the thread's teardown
      DibImage scratch;
      ok = late.image.Create(kWidth, kHeight, mirvak::kPixelColour) != 0 &&
           scratch.Create(kWidth, kHeight / 2, mirvak::kPixelColour) != 0;
    });
    worker.join();
  } else {
    std::fprintf(stderr, "usage: exit_order_test statics-first|kept-first|thread|thread-late\n");
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr, "could not build the images\n");
    return 1;
  }
  return 0;
}
