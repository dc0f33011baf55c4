// The user's image preferences read from resource files, where the picture helper is
// found, and runs of a helper that answers, fails, says too much or takes too long.
#include "x11/image_preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace mirvak {
namespace {

int64_t NowMsec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(ImagePreferences, ReadFromTheDaemonsFilesAsItWritesThem) {
  const struct {
    const char* label;
    const char* text;
    bool grab, random;
    const char* folder;
  } cases[] = {
      {"user's file", "timeout:\t0:10:00\ngrabDesktopImages:\tFalse\nchooseRandomImages:\tTrue\n"
                      "imageDirectory:\t~/Pictures/Holiday 2026\n",
       false, true, "~/Pictures/Holiday 2026"},
      {"app-defaults", "*grabDesktopImages:\tTrue\n*chooseRandomImages:\tFalse\n*imageDirectory:\t\n", true, false,
       ""},
      {"class prefix, CRLF, any case", "xscreensaver.chooseRandomImages: on\r\nimageDirectory: /srv/pictures\r\n",
       false, true, "/srv/pictures"},
      // A programs line continued over several lines holds no resource of its own,
      // though a command on it names one.
      {"continued lines", "programs:\t\\\n  mirvakscr -file x \\n\\\n  imageDirectory: /not/this \\n\\\n\n"
                          "chooseRandomImages: yes\n",
       false, true, ""},
      {"later line wins, comments skipped", "chooseRandomImages: True\n! chooseRandomImages: False\n"
                                            "# imageDirectory: /no\nchooseRandomImages: False\n",
       false, false, ""},
      {"not a boolean is false", "grabDesktopImages: maybe\nchooseRandomImages: 1\n", false, true, ""},
  };
  for (const auto& c : cases) {
    ImagePreferences preferences;
    ReadImagePreferences(c.text, &preferences);
    EXPECT_EQ(preferences.grab_desktop, c.grab) << c.label;
    EXPECT_EQ(preferences.choose_random, c.random) << c.label;
    EXPECT_EQ(preferences.image_directory, c.folder) << c.label;
  }
}

TEST(ImagePreferences, TheFolderOnlyWithRandomImagesOnAndNamed) {
  ImagePreferences preferences;
  preferences.image_directory = "~/Pictures";
  EXPECT_EQ(PreferredImageFolder(preferences, "/home/me"), "");
  preferences.choose_random = true;
  EXPECT_EQ(PreferredImageFolder(preferences, "/home/me"), "/home/me/Pictures");
  preferences.image_directory = "";
  EXPECT_EQ(PreferredImageFolder(preferences, "/home/me"), "");
}

TEST(ImagePreferences, UsersFileFirstThenTheDaemonsDefaults) {
  char folder[] = "/tmp/mirvak-preferences.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string home = folder;
  {
    std::ofstream file(home + "/.xscreensaver");
    file << "chooseRandomImages: True\nimageDirectory: ~/photos\n";
  }
  const ImagePreferences users = LoadImagePreferences(home.c_str());
  EXPECT_TRUE(users.choose_random);
  EXPECT_EQ(users.image_directory, "~/photos");
  unlink((home + "/.xscreensaver").c_str());
  // Without one, the daemon's defaults (where installed), which choose no folder.
  const ImagePreferences defaults = LoadImagePreferences(home.c_str());
  EXPECT_EQ(PreferredImageFolder(defaults, home.c_str()), "");
  rmdir(folder);
}

// The helper prints a path below the folder it was given.
TEST(ImagePreferences, HelpersAnswerIsOnePathInTheFolder) {
  const struct {
    const char* output;
    bool overflowed;
    const char* folder;
    const char* path;
  } cases[] = {
      {"a b.jpg\n", false, "/home/me/Pictures", "/home/me/Pictures/a b.jpg"},
      {"2026/summer/a.png\n", false, "/home/me/Pictures/", "/home/me/Pictures/2026/summer/a.png"},
      {"/srv/feed/a.jpg\nmore\n", false, "/home/me/Pictures", "/srv/feed/a.jpg"},
      {"a.jpg", false, "/p", "/p/a.jpg"},
      {"a.jpg\n", true, "/p", ""},
      {"\n", false, "/p", ""},
      {"", false, "/p", ""},
      {"a\tb.jpg\n", false, "/p", ""},
      {"a\x1b[2Jb.jpg\n", false, "/p", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HelperAnswerPath(c.output, c.overflowed, c.folder), c.path) << c.output;
}

class HelperRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/mirvak-helper.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    unlink((folder_ + "/helper").c_str());
    unlink((folder_ + "/argument").c_str());
    rmdir(folder_.c_str());
  }
  // A helper made of a shell script's body; $1 is the folder.
  std::string Helper(const std::string& body) {
    const std::string path = folder_ + "/helper";
    {
      std::ofstream file(path);
      file << "#!/bin/sh\n" << body << "\n";
    }
    chmod(path.c_str(), 0700);
    return path;
  }
  // Runs it to its end, polling as the module does; the state at the end.
  PictureHelperRun::State RunToEnd(const std::string& program, int timeout_ms, std::string* path,
                                   int64_t* took_ms) {
    PictureHelperRun run;
    const int64_t start = NowMsec();
    EXPECT_TRUE(run.Start(program, folder_ + "/my pictures; rm -rf /", start + timeout_ms));
    PictureHelperRun::State state = PictureHelperRun::State::kRunning;
    while ((state = run.Read(NowMsec(), path)) == PictureHelperRun::State::kRunning) usleep(2000);
    *took_ms = NowMsec() - start;
    EXPECT_FALSE(run.Running());
    return state;
  }
  std::string folder_;
};

TEST_F(HelperRuns, AnswersFailuresFloodsAndHangs) {
  const struct {
    const char* label;
    std::string body;
    PictureHelperRun::State state;
    const char* path;
  } cases[] = {
      {"answer", "printf '%s\\n' \"/pictures/$(basename \"$1\").jpg\"", PictureHelperRun::State::kAnswered,
       "/pictures/my pictures; rm -rf .jpg"},
      {"answer in the folder", "echo 'sub/a.png'", PictureHelperRun::State::kAnswered, ""},
      {"nothing found", "echo 'xscreensaver-getimage-file: no images' >&2; exit 1", PictureHelperRun::State::kFailed,
       ""},
      {"answer but failing status", "echo /pictures/a.jpg; exit 2", PictureHelperRun::State::kFailed, ""},
      {"empty answer", "echo", PictureHelperRun::State::kFailed, ""},
      {"floods its output", "yes /pictures/a.jpg", PictureHelperRun::State::kFailed, ""},
      {"never answers", "exec sleep 30", PictureHelperRun::State::kFailed, ""},
      {"closes its output and lingers", "echo /pictures/a.jpg; exec sleep 30 >&-",
       PictureHelperRun::State::kFailed, ""},
  };
  for (const auto& c : cases) {
    std::string path;
    int64_t took = 0;
    EXPECT_EQ(RunToEnd(Helper(c.body), 500, &path, &took), c.state) << c.label;
    if (c.state == PictureHelperRun::State::kAnswered) {
      EXPECT_EQ(path, *c.path != '\0' ? std::string(c.path) : folder_ + "/my pictures; rm -rf /sub/a.png") << c.label;
    }
    // Ended by its deadline, not by its own end (30 s away).
    EXPECT_LT(took, 10000) << c.label;
  }
}

// The helper starts with no signal held back and none ignored, whatever the module holds
// back around its start or the module's own starter ignored: the helper answers with
// its own masks.
TEST_F(HelperRuns, StartsWithNoSignalHeldBackOrIgnored) {
  const std::string helper =
      Helper("exec awk '/^SigBlk/ {b = $2} /^SigIgn/ {i = $2} END {print \"/blocked-\" b \"-ignored-\" i}' "
             "/proc/self/status");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t mask_before;
  pthread_sigmask(SIG_BLOCK, &usr1, &mask_before);
  std::string path;
  int64_t took = 0;
  const PictureHelperRun::State state = RunToEnd(helper, 5000, &path, &took);
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGINT, &before, nullptr);
  ASSERT_EQ(state, PictureHelperRun::State::kAnswered);
  unsigned long long blocked = ~0ull, ignored = ~0ull;
  ASSERT_EQ(std::sscanf(path.c_str(), "/blocked-%llx-ignored-%llx", &blocked, &ignored), 2) << path;
  EXPECT_EQ(blocked, 0u) << path;
  // Of the standard signals (1 to 31): the C library's spawn leaves its own real-time
  // signals ignored in every child it starts.
  EXPECT_EQ(ignored & 0x7FFFFFFFu, 0u) << path;
}

TEST_F(HelperRuns, FoundOnPathBeforeTheDaemonsFolder) {
  const std::string program = folder_ + "/xscreensaver-getimage-file";
  {
    std::ofstream file(program);
    file << "#!/bin/sh\n";
  }
  chmod(program.c_str(), 0700);
  // A relative entry names a folder of wherever the module was started: never searched,
  // even when it holds a helper.
  const std::string relative = folder_ + "/relative";
  ASSERT_EQ(mkdir(relative.c_str(), 0700), 0);
  {
    std::ofstream file(relative + "/xscreensaver-getimage-file");
    file << "#!/bin/sh\n";
  }
  chmod((relative + "/xscreensaver-getimage-file").c_str(), 0700);
  char* working = getcwd(nullptr, 0);
  ASSERT_NE(working, nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  const std::string found_first = FindPictureHelper(("relative:" + folder_ + ":/usr/bin").c_str());
  const std::string found_alone = FindPictureHelper("relative");
  EXPECT_EQ(chdir(working), 0);
  free(working);
  unlink((relative + "/xscreensaver-getimage-file").c_str());
  rmdir(relative.c_str());
  EXPECT_EQ(found_first, program);
  EXPECT_EQ(found_alone.find("relative"), std::string::npos) << found_alone;
  chmod(program.c_str(), 0600);  // not runnable: passed over
  EXPECT_NE(FindPictureHelper(folder_.c_str()), program);
  unlink(program.c_str());
  // Not on the path: the daemon's own folder, where the helper is installed.
  const std::string found = FindPictureHelper("/nonexistent");
  if (access("/usr/libexec/xscreensaver/xscreensaver-getimage-file", X_OK) == 0) {
    EXPECT_EQ(found, "/usr/libexec/xscreensaver/xscreensaver-getimage-file");
  } else {
    EXPECT_EQ(found, "");
  }
}

}  // namespace
}  // namespace mirvak
