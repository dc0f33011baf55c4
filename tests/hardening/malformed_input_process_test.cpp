// The real MirvakScr.scr, full screen and in a preview, on a sample of the malformed
// corpus and on paths that are no readable file: each shows the box that it cannot open
// the picture, and the process then ends with exit code 0 and no fault in Wine's log.
// Files the reader must take show the saver instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/malformed_bmp.h"
#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSectionLine;

using testing::TempPath;

constexpr DWORD kPatienceMs = 15000;  // only ends a case that would otherwise hang

// The corpus cases the saver is started on, by name.
const char* const kSampleNames[] = {
    "BM and zeros, 2 bytes",
    "BM and zeros, 13 bytes",
    "BM and zeros, 14 bytes",
    "BM and zeros, 15 bytes",
    "24 bits 5x3, first 0 bytes",
    "24 bits 5x3, first 30 bytes",
    "8 bits colour 5x3, first 600 bytes",
    "24 bits 5x3, first 101 bytes",
    "24 bits 5x3, signature 66 65",
    "24 bits 5x3, biSize 4294967295",
    "8 bits gray 5x3, biCompression 1",
    "16 bits 5x3, biBitCount 65535",
    "24 bits 5x3, biWidth 2147483647",
    "24 bits 5x3, biHeight 2147483648",
    "4 bits 7x3, biWidth 2147483647, biHeight 2147483647",
    "1 bit 9x3, biWidth 2147483647, biBitCount 1",
};

struct SaverRun {
  std::string name;
  std::string path;     // what "FilePath" names
  bool refused = true;  // else the saver runs
};

// Starts the real .scr, full screen or (with preview_) in a window of ours, and checks
// how it takes what it was given.
class ScrOnInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = testing::SettingsIniPath();
    DeleteFileA(ini_.c_str());
    // The default "FilePath" names Sample.bmp in the working folder, which the saver
    // inherits: one that an interrupted run of the case writing it left there would
    // stand for the default picture in every case after it.
    DeleteFileA("Sample.bmp");
    if (preview_) MakeParent();
  }

  // The window the preview's child goes into.
  void MakeParent() {
    parent_ = CreateWindowExW(0, L"STATIC", L"preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 260,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    EndProcess();
    if (parent_ != nullptr) DestroyWindow(parent_);
    DeleteFileA(ini_.c_str());
  }

  void EndProcess() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = PROCESS_INFORMATION{};
  }

  void Start() {
    wchar_t arguments[32] = L"/s";
    if (parent_ != nullptr) {
      wsprintfW(arguments, L"/p %u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(parent_)));
    }
    ASSERT_TRUE(testing::StartScr(arguments, process_));
  }

  DWORD WaitForExit() { return testing::WaitForExitPumping(process_.hProcess, kPatienceMs); }

  // The error box's window and text, waiting for it; null when none came.
  HWND WaitForBox(std::wstring& text) {
    HWND box = nullptr;
    for (int i = 0; i < 300 && box == nullptr; ++i) {
      box = FindWindowW(L"#32770", L"MirvakScrエラー");
      if (box == nullptr) testing::PumpMessages(25);
    }
    if (box != nullptr) {
      wchar_t buffer[256] = {};
      GetDlgItemTextW(box, 0xFFFF, buffer, 256);
      text = buffer;
    }
    return box;
  }

  HWND WaitForSaverWindow() {
    HWND saver = nullptr;
    for (int i = 0; i < 300 && saver == nullptr; ++i) {
      saver = parent_ != nullptr ? FindWindowExW(parent_, nullptr, L"WindowsScreenSaverClass", nullptr)
                                 : FindWindowW(L"WindowsScreenSaverClass", nullptr);
      if (saver == nullptr) testing::PumpMessages(25);
    }
    return saver;
  }

  void Check(const SaverRun& run) {
    testing::WriteSaverSetting("FilePath", run.path);
    Expect(run.name, run.refused);
  }

  // Starts the saver on the settings file as it stands: refused, it shows the box that
  // it cannot open the picture; otherwise it runs until a key (or, as a preview, until
  // its parent goes). Either way it ends with exit code 0.
  void Expect(const std::string& name, bool refused) {
    SCOPED_TRACE(name);
    Start();
    if (refused) {
      std::wstring text;
      const HWND box = WaitForBox(text);
      ASSERT_NE(box, nullptr) << "no error box";
      EXPECT_EQ(text, L"イメージファイルを開けません");
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
      const HWND saver = WaitForSaverWindow();
      ASSERT_NE(saver, nullptr);
      testing::PumpMessages(300);
      std::wstring text;
      const HWND box = FindWindowW(L"#32770", L"MirvakScrエラー");
      if (box != nullptr) {
        wchar_t buffer[256] = {};
        GetDlgItemTextW(box, 0xFFFF, buffer, 256);
        text = buffer;
      }
      EXPECT_EQ(text, L"") << "no error box";
      EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
      if (parent_ != nullptr) {
        // A preview ends with its parent, as when the display settings close.
        DestroyWindow(parent_);
        parent_ = nullptr;
        EXPECT_EQ(WaitForExit(), 0u);
        EndProcess();
        MakeParent();
        return;
      } else {
        PostMessageW(saver, WM_KEYDOWN, 'A', 0);
      }
    }
    EXPECT_EQ(WaitForExit(), 0u);
    EndProcess();
  }

  bool preview_ = false;
  std::string ini_;
  HWND parent_ = nullptr;
  PROCESS_INFORMATION process_{};
};

class MalformedPictureProcess : public ScrOnInput, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    preview_ = GetParam();
    ScrOnInput::SetUp();
  }
};

TEST_P(MalformedPictureProcess, CorpusSampleIsRefusedWithTheBoxAndTheSaverEnds) {
  const std::vector<testing::MalformedCase> corpus = testing::MalformedBmpCorpus();
  int found = 0;
  for (const char* name : kSampleNames) {
    for (const testing::MalformedCase& c : corpus) {
      if (c.name != name) continue;
      ++found;
      ASSERT_EQ(c.outcome, testing::Outcome::kRefused) << name;
      const std::string path = TempPath("mirvak-malformed.bmp");
      ASSERT_TRUE(testing::WriteWholeFile(path, std::string(c.bytes.begin(), c.bytes.end())));
      Check({name, path, true});
      DeleteFileA(path.c_str());
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(found, static_cast<int>(sizeof kSampleNames / sizeof kSampleNames[0])) << "every sample is in the corpus";
}

// A 62-byte GIF whose frame has no colour table, neither its own nor a global one: the
// platform's decoder faults on it, so the opener refuses it first, and the saver shows
// its box and ends as for any other refused file.
TEST_P(MalformedPictureProcess, AGifWithoutAnyColourTableGetsTheBox) {
  const unsigned char gif[62] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x18, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
      0x00, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x02, 0x14, 0x4c, 0x12, 0x11, 0x11, 0x11, 0x11, 0x42,
      0x08, 0x21, 0x84, 0x10, 0x42, 0x08, 0x21, 0x84, 0x10, 0x04, 0x41, 0x10, 0x14, 0x00, 0x3b};
  const std::string path = TempPath("mirvak-no-colour-table.gif");
  ASSERT_TRUE(testing::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(gif), sizeof gif)));
  Check({"GIF without a colour table", path, true});
  DeleteFileA(path.c_str());
}

TEST_P(MalformedPictureProcess, FieldsTheReaderIgnoresStillShowThePicture) {
  for (const char* name : {"24 bits 5x3, biXPelsPerMeter 4294967295", "8 bits gray 5x3, biClrImportant 2147483648",
                           "24 bits 5x3, biHeight 4294967295"}) {
    bool found = false;
    for (const testing::MalformedCase& c : testing::MalformedBmpCorpus()) {
      if (c.name != name) continue;
      found = true;
      const std::string path = TempPath("mirvak-taken.bmp");
      ASSERT_TRUE(testing::WriteWholeFile(path, std::string(c.bytes.begin(), c.bytes.end())));
      Check({name, path, false});
      DeleteFileA(path.c_str());
    }
    EXPECT_TRUE(found) << name;
  }
}

// The default "FilePath" with no such file shows the built-in sample; a Sample.bmp that
// is there but no picture is the user's file, and gets the box.
TEST_P(MalformedPictureProcess, TheDefaultSampleBmpStandsInOnlyWhenItIsNotThere) {
  DeleteFileA("Sample.bmp");
  Check({"no Sample.bmp", "Sample.bmp", false});
  ASSERT_TRUE(testing::WriteWholeFile("Sample.bmp", "BM but nothing else"));
  Check({"a Sample.bmp that is no picture", "Sample.bmp", true});
  DeleteFileA("Sample.bmp");
  Check({"another name that is not there", "Sample2.bmp", true});
}

TEST_P(MalformedPictureProcess, PathsThatAreNoReadableFileAreRefused) {
  const std::string good = TempPath("mirvak-good.bmp");
  const std::vector<uint8_t> good_bytes = testing::GoodBmpFiles().back().second;
  ASSERT_TRUE(testing::WriteWholeFile(good, std::string(good_bytes.begin(), good_bytes.end())));
  const std::string folder = TempPath("mirvak-folder.bmp");
  CreateDirectoryA(folder.c_str(), nullptr);
  Check({"missing file", TempPath("mirvak-no-such-picture.bmp"), true});
  Check({"a folder", folder, true});
  Check({"below a file", good + "\\picture.bmp", true});
  Check({"empty path", "", true});
  {
    // Held open without sharing by this process: the saver cannot open it.
    HANDLE lock = CreateFileA(good.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    Check({"locked file", good, true});
    CloseHandle(lock);
  }
  Check({"the same file, unlocked", good, false});
  RemoveDirectoryA(folder.c_str());
  DeleteFileA(good.c_str());
}

// The saver on malformed settings files, full screen: each number key malformed, with a
// readable picture, runs; a "FilePath" that names no file gives the box; no usable
// settings file at all gives the defaults, whose "Sample.bmp" is not where the saver
// runs, so the saver shows its built-in sample.
class MalformedSettingsProcess : public ScrOnInput {
 protected:
  void SetUp() override {
    ScrOnInput::SetUp();
    picture_ = TempPath("mirvak-settings-picture.bmp");
    const std::vector<uint8_t> bytes = testing::GoodBmpFiles().back().second;
    ASSERT_TRUE(testing::WriteWholeFile(picture_, std::string(bytes.begin(), bytes.end())));
  }
  void TearDown() override {
    ScrOnInput::TearDown();
    SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(ini_.c_str());
    RemoveDirectoryA(ini_.c_str());
    DeleteFileA(picture_.c_str());
  }
  // The settings file's whole text: the section, then lines.
  void WriteIni(const std::string& lines) {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
    ASSERT_TRUE(testing::WriteWholeFile(ini_, kSettingsSectionLine + lines));
  }
  std::string picture_;
};

TEST_F(MalformedSettingsProcess, MalformedNumbersStillRunTheSaver) {
  const char* const values[][3] = {
      {"", "", ""},                                       // empty: the defaults
      {"abc", "x", "never"},                              // not numbers: 0
      {"-5", "-1", "-1"},                                 // negative: moving, inverted, 2^32 - 1 ms
      {"99999999999", "4294967296", "4294967296"},        // beyond 32 bits: low 32 bits
      {"3junk", "1x", "50ms"},                            // trailing junk: restores every 50 ms
  };
  for (const auto& v : values) {
    WriteIni(std::string("ViewMode=") + v[0] + "\r\nBltMode=" + v[1] + "\r\nTimeOut=" + v[2] +
             "\r\nFilePath=" + picture_ + "\r\n");
    Expect(std::string("ViewMode=") + v[0] + " BltMode=" + v[1] + " TimeOut=" + v[2], false);
    if (HasFatalFailure()) return;
  }
}

TEST_F(MalformedSettingsProcess, FilePathsThatNameNoFileAreRefused) {
  for (const std::string& value : {std::string(""), std::string("abc"), picture_ + "junk", std::string(1000, 'q')}) {
    WriteIni("ViewMode=1\r\nFilePath=" + value + "\r\n");
    Expect("FilePath of " + std::to_string(value.size()) + " bytes", true);
    if (HasFatalFailure()) return;
  }
}

// A "FilePath" of 1000 bytes whose first 777 name the picture, with a three-byte
// character across the cut: the saver reads the first 775 bytes, whole characters only,
// and opens the picture they name, a path longer than MAX_PATH (in the extended-length
// form the system takes it in).
TEST_F(MalformedSettingsProcess, ALongFilePathIsCutToWholeCharactersAndOpens) {
  const std::string folder = TempPath("mirvak-long");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  std::string name = folder + "\\";
  while (name.size() + 3 <= 775) name += "写";
  while (name.size() < 775) name += "p";
  ASSERT_EQ(name.size(), 775u);
  std::wstring wide(name.size() + 1, L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1));
  ASSERT_GT(wide.size(), static_cast<size_t>(MAX_PATH)) << "the name is beyond the usual limit";
  const std::wstring extended = L"\\\\?\\" + wide;
  std::wstring picture(picture_.begin(), picture_.end());
  DeleteFileW(extended.c_str());
  ASSERT_TRUE(CopyFileW(picture.c_str(), extended.c_str(), FALSE)) << GetLastError();
  std::string stored = name + "真";  // bytes 775 to 777
  stored += std::string(1000 - stored.size(), 'r');
  WriteIni("FilePath=" + stored + "\r\n");
  Expect("1000-byte FilePath", false);
  DeleteFileW(extended.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(MalformedSettingsProcess, NoUsableSettingsFileGivesTheDefaultsAndTheBuiltInSample) {
  Expect("no settings file", false);
  WriteIni("");
  ASSERT_TRUE(testing::WriteWholeFile(ini_, "[Another Section]\r\nFilePath=" + picture_ + "\r\n"));
  Expect("no section", false);
  WriteIni("FilePath=" + picture_ + "\r\n");
  {
    // Held open without sharing: the saver cannot read it.
    HANDLE lock = CreateFileA(ini_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    Expect("a locked settings file", false);
    CloseHandle(lock);
  }
  ASSERT_TRUE(DeleteFileA(ini_.c_str()));
  ASSERT_TRUE(CreateDirectoryA(ini_.c_str(), nullptr));
  Expect("a folder in its place", false);
  ASSERT_TRUE(RemoveDirectoryA(ini_.c_str()));
  // Read-only is no obstacle to reading.
  WriteIni("FilePath=" + picture_ + "\r\n");
  ASSERT_TRUE(SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_READONLY));
  Expect("a read-only settings file", false);
}

// A settings file written on a Japanese system stores "FilePath" in code page 932. The
// saver decodes it with the system's legacy code page: under a Japanese locale (this
// case runs once more in one) it opens the picture named in Japanese; under another
// locale the same bytes name another file, which it reports like any missing one.
TEST_F(MalformedSettingsProcess, ACodePage932FilePathOpensUnderAJapaneseLocale) {
  DWORD code_page = 0;
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                 reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR));
  const std::string folder = TempPath("");
  const std::string unicode_name = folder + "写真.bmp";
  ASSERT_TRUE(CopyFileA(picture_.c_str(), unicode_name.c_str(), FALSE));
  WriteIni("FilePath=" + folder + "\x8E\xCA\x90\x5E.bmp\r\n");  // 写真 in code page 932
  Expect("FilePath in code page " + std::to_string(code_page), code_page != 932);
  DeleteFileA(unicode_name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, MalformedPictureProcess, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "Preview" : "FullScreen";
                         });

}  // namespace
}  // namespace mirvak
