// The saver at the screen's scale, natively, on a 1920 x 1080 frame, as ratios:
//   frames:  CPU per shown frame (compose + dissolve step) in fit with each photo named,
//            against the first (a 1920 x 1080 photo); centred and tiled with the last,
//            full steps (no restore) beside bounded steps (a restore every 10 s); then fit
//            over whole restore periods of 15 s (the default) and 5 s, the restores
//            included, against the first photo over the same periods;
//   restore: the longest tick within 5 s around a folder's restore (a restore every 2 s,
//            the folder's photos), the restore tick itself, and beside them what the
//            restore cost when it opened and shrank the next photo on the saver's thread;
//   first:   the first frame of the last photo in fit (open at the reduced scale, shrink,
//            compose, step) beside our own full decode of it;
//   psnr:    the reduced-scale decode plus the area shrink against the full decode plus
//            the shrink, to the fitted size;
//   memory:  the peak resident size of a process that only runs the saver on the last
//            photo in fit, in 1920 x 1080 x 4-byte blocks, whole and above what the
//            process held before the saver (its code and libraries);
//   decode:  the same for a process that only decodes the photo as the saver's open
//            does (at the reduced scale its frame allows): the decode's own peak.
// Usage: fit_scale_bench frames|restore|first|psnr PHOTO...   or
//        fit_scale_bench memory|decode PHOTO   (one photo a process: peaks only grow)
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "filters/area_shrink.h"
#include "image/picture_open.h"
#include "saver/saver.h"

namespace {

using namespace mirvak;
using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

#ifdef _WIN32
double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

// Peak resident size in KiB.
double PeakKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
}

// Resident size now, in KiB.
double ResidentKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<double>(counters.WorkingSetSize) / 1024.0;
}
#else
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Peak resident size in KiB.
double PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

// Resident size now, in KiB.
double ResidentKib() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}
#endif

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Frame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 0u);
  FrameBuffer buffer{pixels.data(), kWidth, kHeight, kWidth};
};

SaverOptions Options(int32_t view_mode, uint32_t restore_ms) {
  SaverOptions options;
  options.view_mode = view_mode;
  options.restore_interval_ms = restore_ms;
  return options;
}

// CPU milliseconds per dissolve event, over frames events after a warm-up.
double CpuPerFrame(const char* photo, int32_t view_mode, uint32_t restore_ms, int32_t frames) {
  SaverRandom random(1);
  Saver saver(Options(view_mode, restore_ms), random.Source());
  saver.ExpectFrame(kWidth, kHeight);
  Frame frame;
  if (saver.Open(photo) != SaverOpenResult::kOpened || !saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight})) {
    std::fprintf(stderr, "fit_scale_bench: cannot run %s\n", photo);
    return -1;
  }
  for (int32_t i = 0; i < 5; ++i) {
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
  }
  const double start = CpuSeconds();
  for (int32_t i = 0; i < frames; ++i) {
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
  }
  return (CpuSeconds() - start) * 1000.0 / frames;
}

// CPU milliseconds per dissolve event over whole restore periods on the saver's own
// schedule (a clock of its own, 50 ms a tick), the restores included.
double CpuPerFrameOverPeriods(const char* photo, int32_t view_mode, uint32_t restore_ms, int32_t periods) {
  SaverRandom random(1);
  Saver saver(Options(view_mode, restore_ms), random.Source());
  saver.ExpectFrame(kWidth, kHeight);
  Frame frame;
  if (saver.Open(photo) != SaverOpenResult::kOpened || !saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight})) {
    std::fprintf(stderr, "fit_scale_bench: cannot run %s\n", photo);
    return -1;
  }
  saver.Begin(0);
  int64_t dissolves = 0;
  const double start = CpuSeconds();
  for (int64_t now = 0; now < static_cast<int64_t>(restore_ms) * periods; now += 50) {
    for (SaverEvent event; (event = saver.Advance(now)) != SaverEvent::kNone;) {
      if (event == SaverEvent::kDissolve) ++dissolves;
      saver.FinishStep();
    }
  }
  return (CpuSeconds() - start) * 1000.0 / static_cast<double>(dissolves);
}

int Frames(int argc, char** argv) {
  const double base = CpuPerFrame(argv[0], kViewFit, 0, 100);
  std::printf("fit, CPU per frame at %d x %d:\n", kWidth, kHeight);
  for (int i = 0; i < argc; ++i) {
    const double ms = i == 0 ? base : CpuPerFrame(argv[i], kViewFit, 0, 100);
    std::printf("  %-40s %7.3f ms  %5.2fx the first\n", std::filesystem::path(argv[i]).filename().string().c_str(), ms,
                ms / base);
  }
  const char* last = argv[argc - 1];
  for (const auto& [mode, name] : {std::pair{kViewCentred, "centred"}, std::pair{kViewTiled, "tiled"}}) {
    const double full = CpuPerFrame(last, mode, 0, 40);
    const double bounded = CpuPerFrame(last, mode, 10000, 40);
    std::printf("%s, %s: full steps %.3f ms, bounded %.3f ms per frame: %.2fx\n", name,
                std::filesystem::path(last).filename().string().c_str(), full, bounded, full / bounded);
  }
  for (const uint32_t restore_ms : {15000u, 5000u}) {
    const int32_t periods = restore_ms >= 15000 ? 1 : 3;
    const double first = CpuPerFrameOverPeriods(argv[0], kViewFit, restore_ms, periods);
    std::printf("fit over %d restore period(s) of %u s, CPU per frame:\n", periods, restore_ms / 1000);
    for (int i = 0; i < argc; ++i) {
      const double ms = i == 0 ? first : CpuPerFrameOverPeriods(argv[i], kViewFit, restore_ms, periods);
      std::printf("  %-40s %7.3f ms  %5.2fx the first\n", std::filesystem::path(argv[i]).filename().string().c_str(),
                  ms, ms / first);
    }
  }
  return 0;
}

int Restore(int argc, char** argv) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mirvak_fit_scale_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < argc; ++i) {
    std::filesystem::copy_file(argv[i], folder / (std::to_string(i) + std::filesystem::path(argv[i]).filename().string()));
  }
  SaverRandom random(3);
  Saver saver(Options(kViewFit, 2000), random.Source());
  saver.ExpectFrame(kWidth, kHeight);
  Frame frame;
  if (saver.Open(folder.string().c_str()) != SaverOpenResult::kOpened ||
      !saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight})) {
    std::fprintf(stderr, "fit_scale_bench: cannot open the folder\n");
    return 1;
  }
  // Real time: the worker runs beside the ticks, as in the front ends.
  const Clock::time_point start = Clock::now();
  saver.Begin(0);
  double longest = 0;
  double restore_tick = 0;
  int restores = 0;
  for (int64_t now = 0; now <= 5000; now += 50) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(now));
    const Clock::time_point tick = Clock::now();
    SaverEvent event = SaverEvent::kNone;
    bool restored = false;
    while ((event = saver.Advance(now)) != SaverEvent::kNone) {
      restored = restored || event == SaverEvent::kRestore;
      saver.FinishStep();
    }
    const double ms = Milliseconds(Clock::now() - tick);
    longest = std::max(longest, ms);
    if (restored) {
      restore_tick = std::max(restore_tick, ms);
      ++restores;
    }
  }
  // What the restore cost on the saver's thread before: the next photo opened (reduced,
  // as now, which is the cheaper) and shrunk there.
  const Clock::time_point open_start = Clock::now();
  FramedPicture next;
  OpenForFrame(PictureOpener{}, argv[argc - 1], true, kWidth, kHeight, nullptr, next, nullptr);
  const double inline_open = Milliseconds(Clock::now() - open_start);
  std::printf("folder restore, 5 s with %d restores: longest tick %.1f ms (restore ticks %.1f ms); "
              "opening and shrinking the next photo on the tick would take %.1f ms: %.1fx the longest tick\n",
              restores, longest, restore_tick, inline_open, inline_open / longest);
  std::filesystem::remove_all(folder);
  return 0;
}

int First(const char* photo) {
  double best_first = 1e9;
  double best_full = 1e9;
  for (int round = 0; round < 5; ++round) {
    {
      const Clock::time_point start = Clock::now();
      SaverRandom random(1);
      Saver saver(Options(kViewFit, 0), random.Source());
      saver.ExpectFrame(kWidth, kHeight);
      Frame frame;
      if (saver.Open(photo) != SaverOpenResult::kOpened || !saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight})) {
        return 1;
      }
      saver.Run(SaverEvent::kDissolve);
      best_first = std::min(best_first, Milliseconds(Clock::now() - start));
    }
    {
      const Clock::time_point start = Clock::now();
      DibImage full;
      if (OpenPicture(photo, &full, nullptr) != PictureOpenStatus::kOpened) return 1;
      best_full = std::min(best_full, Milliseconds(Clock::now() - start));
    }
  }
  std::printf("first frame in fit of %s: %.1f ms; our full decode alone %.1f ms: %.2fx\n",
              std::filesystem::path(photo).filename().string().c_str(), best_first, best_full, best_first / best_full);
  return 0;
}

int Psnr(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    DibImage full, reduced, a, b;
    PictureOpenOptions options;
    options.target_width = kWidth;
    options.target_height = kHeight;
    PictureOpenReport report;
    if (OpenPicture(argv[i], &full, nullptr) != PictureOpenStatus::kOpened ||
        OpenPicture(argv[i], options, &reduced, &report) != PictureOpenStatus::kOpened) return 1;
    const DrawRect fit = FitRectangle(full.Width(), full.Height(), kWidth, kHeight);
    if (fit.width >= full.Width()) continue;
    if (ShrinkByArea(full, fit.width, fit.height, a) != kShrinkDone ||
        ShrinkByArea(reduced, fit.width, fit.height, b) != kShrinkDone) {
      return 1;
    }
    const int32_t channels = a.Kind() == kPixelColour ? 3 : 1;
    double squared = 0;
    for (int32_t y = 0; y < a.Height(); ++y) {
      for (int32_t x = 0; x < a.Width() * channels; ++x) {
        const double d = a.Bits()[y * a.Stride() + x] - b.Bits()[y * b.Stride() + x];
        squared += d * d;
      }
    }
    const double mse = squared / (static_cast<double>(channels) * a.Width() * a.Height());
    std::printf("%s: decoded at 1/%d, shrunk to %d x %d: PSNR %.1f dB against the full decode's shrink\n",
                std::filesystem::path(argv[i]).filename().string().c_str(), report.scale_denominator, fit.width, fit.height,
                mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0);
  }
  return 0;
}

// One line of a memory run: the peak, whole and above the resident size at the start.
void PrintPeak(const char* what, const char* photo, double start_kib) {
  const double block = static_cast<double>(kWidth) * kHeight * 4;
  const double peak_kib = PeakKib();
  std::printf("%s %s: peak resident %.1f MB (%.2f blocks of %d x %d x 4), %.1f MB above the start (%.2f blocks)\n",
              what, std::filesystem::path(photo).filename().string().c_str(), peak_kib / 1024.0,
              peak_kib * 1024.0 / block, kWidth, kHeight, (peak_kib - start_kib) / 1024.0,
              (peak_kib - start_kib) * 1024.0 / block);
}

int Memory(const char* photo) {
  const double start_kib = ResidentKib();
  SaverRandom random(1);
  Saver saver(Options(kViewFit, 0), random.Source());
  saver.ExpectFrame(kWidth, kHeight);
  Frame frame;
  if (saver.Open(photo) != SaverOpenResult::kOpened || !saver.Place(frame.buffer, DrawRect{0, 0, kWidth, kHeight})) {
    return 1;
  }
  for (int i = 0; i < 10; ++i) {
    saver.Run(SaverEvent::kDissolve);
    saver.FinishStep();
  }
  PrintPeak("the saver in fit on", photo, start_kib);
  return 0;
}

// The decode alone, with the options the saver's open for a frame of this size uses.
int Decode(const char* photo) {
  const double start_kib = ResidentKib();
  PictureOpenOptions options;
  options.target_width = kWidth;
  options.target_height = kHeight;
  DibImage picture;
  if (OpenPicture(photo, options, &picture, nullptr) != PictureOpenStatus::kOpened) return 1;
  PrintPeak("the decode alone of", photo, start_kib);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fit_scale_bench frames|restore|first|psnr|memory|decode PHOTO...\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "frames") return Frames(argc - 2, argv + 2);
  if (what == "restore") return Restore(argc - 2, argv + 2);
  if (what == "first") return First(argv[argc - 1]);
  if (what == "psnr") return Psnr(argc - 2, argv + 2);
  if (what == "memory") return Memory(argv[2]);
  if (what == "decode") return Decode(argv[2]);
  return 2;
}
