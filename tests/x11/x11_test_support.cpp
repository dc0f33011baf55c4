/*
 * Starts an X server and test programs as child processes, reads windows back as pixels and looks
 * through /proc for processes and shared memory. A test starts the server first, then hands its
 * Name to a program as a DISPLAY value in the environment. Both classes track their child by pid,
 * and their guards on that pid keep signals from going to a process they do not own. The waits are
 * polling loops that add up nominal sleeps, so on a loaded machine they can last longer than the
 * timeout given.
 */
#include "x11_test_support.h"

#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace mirvak {

void SleepMsec(int msec) {
  // nanosleep needs nanoseconds below one second, hence the split: 1500 ms becomes 1 s and
  // 500000000 ns. A signal can end the pause early; the rest is not slept.
  timespec pause{msec / 1000, static_cast<long>(msec % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

XvfbServer::~XvfbServer() { Stop(); }

// The child inherits the write end of a pipe and gets its descriptor number on the command line,
// while the parent blocks on the read end until a full line or end of file arrives.
int XvfbServer::Start(const std::string& screen, const std::vector<std::string>& extra) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  pid_ = fork();
  if (pid_ < 0) return 1;
  if (pid_ == 0) {
    close(pipe_fds[0]);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen",
                                     "0", screen, "-nolisten", "tcp"};
    // All strings must be in place before their addresses are collected, since growing the vector
    // could move them and leave argv dangling.
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the test process, which must not run or be written twice.
    _exit(127);
  }
  // While the parent held its own write end, the read below would never see end of file if the
  // server died without writing a number.
  close(pipe_fds[1]);
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe_fds[0]);
  // No digits means the exec failed or the server ended early; Stop then reaps it so that no
  // zombie stays behind.
  if (number.empty()) {
    Stop();
    return 1;
  }
  name_ = ":" + number;
  return 0;
}

// Can be called again, as the destructor does after an explicit Stop. The test for a positive pid
// matters because kill(-1, ...) would signal every process the user may signal.
void XvfbServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

// Once WaitExit has reaped the child, its pid may belong to another process, so it is signalled
// only while exited_ is 0.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && exited_ == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!output_path_.empty()) unlink(output_path_.c_str());
}

int ChildProcess::Start(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment) {
  char path[] = "/tmp/mirvakscr-test-output.XXXXXX";
  const int out_fd = mkstemp(path);
  if (out_fd < 0) return 1;
  output_path_ = path;
  // Taken before the fork, so the child cannot attach a segment earlier than this; CountSegmentsOf
  // relies on that.
  started_at_ = time(nullptr);
  pid_ = fork();
  if (pid_ < 0) return 1;
  if (pid_ == 0) {
    // Both streams share one open file and its offset, so their output lands in the order written
    // instead of overwriting itself.
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    // putenv keeps the pointer it is given. The strings live in the child's copy of the vector
    // until the exec copies them.
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv must begin with a path to the program; a bare name is
    // looked up in the current directory.
    execv(args[0], args.data());
    _exit(127);
  }
  close(out_fd);
  return 0;
}

// Checks before it sleeps, so a timeout of 0 still makes one check, and 12 ms makes four, at 0, 5,
// 10 and 15. The successful wait reaps the child, so its status can be had only once.
int ChildProcess::WaitExit(int timeout_ms, int* status) {
  if (pid_ <= 0) return 0;
  for (int waited = 0;; waited += 5) {
    const pid_t done = waitpid(pid_, status, WNOHANG);
    if (done == pid_) {
      exited_ = 1;
      return 1;
    }
    if (waited >= timeout_ms) return 0;
    SleepMsec(5);
  }
}

int ChildProcess::IsRunning() const {
  if (pid_ <= 0 || exited_ != 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return 0;
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one is sought. In "42 (a) b) S 1" the state letter is two characters after it.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  return text[paren + 2] != 'Z' ? 1 : 0;
}

void ChildProcess::Signal(int signal_number) const {
  if (pid_ > 0 && exited_ == 0) kill(pid_, signal_number);
}

std::string ChildProcess::Output() const {
  std::ifstream file(output_path_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string ModuleProgram() {
  const char* path = std::getenv("MIRVAKSCR_PROGRAM");
  return path != nullptr ? path : "mirvakscr";
}

namespace {

// Counts the zero bits below a mask: 0xFF0000 gives 16. A mask of 0 gives 0 instead of looping
// forever.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

// The window must be viewable and wholly on the screen, or XGetImage raises an X error.
int ReadWindowPixels(Display* display, Window window, ScreenPixels* out) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  out->width = attributes.width;
  out->height = attributes.height;
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  const Visual* v = attributes.visual;
  // Channels are shifted but not scaled, so each mask must be eight bits wide. Bits outside the
  // masks, such as the top byte of a 32-bit pixel, drop out.
  const int rs = MaskShift(v->red_mask), gs = MaskShift(v->green_mask), bs = MaskShift(v->blue_mask);
  for (int y = 0; y < out->height; ++y) {
    for (int x = 0; x < out->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t r = static_cast<uint32_t>((p & v->red_mask) >> rs);
      const uint32_t g = static_cast<uint32_t>((p & v->green_mask) >> gs);
      const uint32_t b = static_cast<uint32_t>((p & v->blue_mask) >> bs);
      out->pixels[static_cast<size_t>(y) * out->width + x] = (r << 16) | (g << 8) | b;
    }
  }
  XDestroyImage(image);
  return 0;
}

int64_t WaitForPixels(Display* display, Window window, const uint32_t* expected,
                      int32_t stride_pixels, int width, int height, int timeout_ms,
                      std::string* detail) {
  // Stays -1 until a read succeeds with the expected size, which tells "never compared" from a
  // count.
  int64_t differing = -1;
  for (int waited = 0;; waited += 20) {
    ScreenPixels screen;
    if (ReadWindowPixels(display, window, &screen) != 0) {
      *detail = "the window cannot be read";
    } else if (screen.width != width || screen.height != height) {
      *detail = "window is " + std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                ", frame " + std::to_string(width) + "x" + std::to_string(height);
    } else {
      differing = 0;
      detail->clear();
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint32_t want = expected[static_cast<int64_t>(y) * stride_pixels + x] & 0xFFFFFFu;
          const uint32_t got = screen.pixels[static_cast<size_t>(y) * width + x];
          if (want != got) {
            if (differing == 0) {
              char text[96];
              std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06x on screen, 0x%06x expected",
                            x, y, got, want);
              *detail = text;
            }
            ++differing;
          }
        }
      }
      if (differing == 0) return 0;
    }
    // A window that was never comparable counts as wholly different: 640 x 480 gives 307200.
    if (waited >= timeout_ms) return differing < 0 ? static_cast<int64_t>(width) * height : differing;
    SleepMsec(20);
  }
}

std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& display) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const std::string display_entry = "DISPLAY=" + display;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps only the all-digit names, which are processes; "self" or "meminfo" fail here.
    if (pid <= 0 || *end != '\0') continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    std::ifstream stat(base + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z') continue;
    // Arguments are separated by NUL bytes, and the first must equal program exactly as it was
    // passed to exec. A process that ends during the scan, or whose files cannot be read, is
    // skipped.
    std::ifstream cmdline(base + "/cmdline");
    std::string first;
    if (!std::getline(cmdline, first, '\0') || first != program) continue;
    std::ifstream environment(base + "/environ");
    std::string variable;
    while (std::getline(environment, variable, '\0')) {
      // The daemon hands its modules the display with the screen number added.
      if (variable == display_entry || variable == display_entry + ".0") {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
    }
  }
  closedir(proc);
  return found;
}

int CountSegmentsOf(const ChildProcess& process, bool marked_for_removal_only) {
  // The permissions column is octal and carries the kernel's "destroy on last detach"
  // flag (01000) once the segment has been marked for removal.
  constexpr long kMarkedForRemoval = 01000;
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the column names
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long long key = 0, shmid = 0, size = 0, cpid = 0, lpid = 0, nattch = 0, uid = 0, gid = 0, cuid = 0, cgid = 0;
    long long attached_at = 0;
    std::string perms;
    // The creator's pid is the fifth column and the last attach time the twelfth, so every column
    // between has to be read in order.
    if (!(fields >> key >> shmid >> perms >> size >> cpid >> lpid >> nattch >> uid >> gid >> cuid >> cgid >>
          attached_at) ||
        cpid != process.Pid()) {
      continue;
    }
    // Every segment the module makes is attached at once, so at or after its start.
    if (attached_at < static_cast<long long>(process.StartedAt())) continue;
    // Permissions "1600" have the flag set, "600" do not.
    if (marked_for_removal_only && (std::strtol(perms.c_str(), nullptr, 8) & kMarkedForRemoval) == 0) continue;
    ++count;
  }
  return count;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, bool colour,
              const std::function<void(uint32_t y, uint8_t* row)>& fill) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  std::vector<png_byte> row(static_cast<size_t>(width) * (colour ? 3 : 1));
  // libpng reports errors by jumping back here. The row buffer is built before this point so that
  // no jump skips its destructor, and written turns true only after the last call that can jump.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Unfiltered rows keep equal neighbouring bytes equal, which run-length matching then packs.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      fill(y, row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    written = true;
  }
  // Accepts null pointers, so it also serves when either structure could not be made.
  png_destroy_write_struct(&png, &info);
  // The file is closed whatever happened before, and a failed final flush makes the result false.
  // A failed write leaves its partial file in place.
  return std::fclose(file) == 0 && written;
}

}  // namespace mirvak
