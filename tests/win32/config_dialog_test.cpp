// The configuration dialog under Wine: dialog 2003 shown by the host with the real
// ScreenSaverConfigureDialog, driven with window messages from a thread timer, its
// fields, boxes, timers, preview pixels and the settings file's bytes read back.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_driver.h"
#include "filters/area_shrink.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "resources/resource_ids.h"
#include "win32/config_dialog.h"
#include "win32/folder_picker.h"
#include "win32/screensaver_host.h"
#include "saver/saver_settings.h"
#include "saver/view_geometry.h"
#include "tests/image/picture_fixtures.h"
#include "tests/support/scenery.h"
#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSectionLine;

using testing::FixtureFullPath;
using testing::GdiHandleSlot;
using testing::HostDriver;
using testing::NowMs;
using testing::PaintNoise;
using testing::WorkingSetBytes;

// Driver() and both first-look runs find the dialog by this exact caption. If the resource's
// caption changes without this constant, their first step keeps returning false and no later step
// runs.
constexpr wchar_t kDialogCaption[] = L"MIRVAK Screen Saver 設定";
// FindBox asks for this title and FindOpenDialog rejects it. Error boxes and file or folder
// pickers are all visible #32770 windows owned by the dialog, so the title is what tells them
// apart.
constexpr wchar_t kBoxTitle[] = L"MirvakScrエラー";
std::wstring Text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // GetWindowTextLengthW leaves out the terminator, so the buffer gets one character more and the
  // resize below cuts it off again. A window without text gives length 0 and an empty string.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, &text[0], length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

// The buffer is large enough for every input, because no UTF-8 sequence yields more UTF-16 units
// than it has bytes. "写真" is 6 bytes: the buffer has 7 units, n is 3 with the terminator, and 2
// remain. A failed conversion returns 0 and gives an empty string.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return wide;
}

// A box owned by owner with the error title, or null.
HWND FindBox(HWND owner) {
  HWND box = nullptr;
  // Each search continues behind the last match, so a box of the same title with another owner is
  // stepped over rather than ending the search.
  while ((box = FindWindowExW(nullptr, box, L"#32770", kBoxTitle)) != nullptr) {
    if (GetWindow(box, GW_OWNER) == owner && IsWindowVisible(box)) return box;
  }
  return nullptr;
}

// A picture with no black pixel, every byte different by place.
void PaintPicture(DibImage& image) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Bits() + y * image.Stride();
    for (int32_t i = 0; i < 3 * image.Width(); ++i) {
      // i / 3 is the column and i % 3 the colour channel, while the last term shifts whole blocks
      // of 9 columns by 7 rows. The remainder plus 1 lies in 1..250, so no byte is 0, nor does one
      // become 0 when inverted. For column 2, row 3, channel 1, i is 7: 26 + 21 + 60 + 0 = 107,
      // stored as 108.
      row[i] = static_cast<uint8_t>(1 + ((i / 3 * 13 + y * 7 + (i % 3) * 60 + (i / 27) * (y / 7) * 40) % 250));
    }
  }
}

// The colour a 24-bit picture pixel shows as (0x00RRGGBB); y from the top.
uint32_t PicturePixel(const DibImage& image, int32_t x, int32_t y, bool inverted) {
  // The bitmap's rows are stored bottom up while the captured frame counts from the top, so in an
  // 11-row picture y = 0 reads stored row 10. The three bytes are blue, green, red.
  const uint8_t* p = image.Bits() + (image.Height() - 1 - y) * image.Stride() + 3 * x;
  const uint32_t colour = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  // The mask clears the top byte that ~ sets: 0xC8140A inverted is 0x37EBF5, not 0xFF37EBF5, which
  // would match no frame pixel.
  return inverted ? ~colour & 0xFFFFFF : colour;
}

// What the preview frame shows.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // Pixels lie row after row from the top, without padding; x and y must be inside width and
  // height.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Takes a copy of the frame's pixels, so a step can capture it and the test can examine it after
// the dialog has closed.
Frame CaptureFrame(HWND dialog) {
  Frame frame;
  frame.pixels = testing::ReadClientPixels(GetDlgItem(dialog, IDC_PREVIEW_FRAME), &frame.width, &frame.height);
  return frame;
}

// Places where the frame differs from the picture drawn 1:1 at (left, top).
int Mismatches(const Frame& frame, const DibImage& image, int left, int top, bool inverted) {
  // The comparison is exact, so 0 means that every picture pixel is in its place. It looks only
  // inside the picture's rectangle, which must lie wholly within the frame.
  int mismatches = 0;
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      mismatches += frame.At(left + x, top + y) != PicturePixel(image, x, y, inverted);
    }
  }
  return mismatches;
}

// Sends a message from a thread of its own, so that a box the dialog opens in answer
// leaves the test's steps running; done once the dialog has answered.
class SendInBackground {
 public:
  ~SendInBackground() {
    // The thread uses text_ and done_ of this object, so it has to end before they are destroyed.
    // The join lasts until the dialog has answered the message.
    if (thread_.joinable()) thread_.join();
  }
  void SetText(HWND control, const std::wstring& text) {
    // The previous thread must be over before text_ changes, because its message points into that
    // string. Assigning to a std::thread that is still joinable would also end the process.
    if (thread_.joinable()) thread_.join();
    text_ = text;
    // Cleared before the thread starts; set later, it could overwrite the thread's own true, and
    // Done() would never report the answer.
    done_ = false;
    thread_ = std::thread([this, control] {
      // SendMessageW returns only when the dialog's thread has handled the text, including any
      // modal box it opens in reply. That is why done_ set after it means the box is gone as well.
      SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
      done_ = true;
    });
  }
  bool Done() const { return done_; }

 private:
  std::thread thread_;
  std::wstring text_;
  // True from the start, so Done() does not wait for a message that was never sent.
  std::atomic<bool> done_{true};
};

// Fixture for runs of the dialog. A test writes the settings, queues steps on the driver through
// Driver() and Then(), and calls Run(), which shows the dialog and works through them. A step
// returning false is tried again; true moves on to the next. Steps capture the test's locals by
// reference, so those must outlive Run(), and some step must close the dialog.
class ConfigDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    hMainInstance = GetModuleHandleW(nullptr);
    // Cleared before the test as well as after it, so that settings left by an interrupted run
    // cannot reach this one.
    DeleteIni();
  }
  void TearDown() override {
    DeleteIni();
    for (const std::string& path : files_) DeleteFileA(path.c_str());
  }
  static void DeleteIni() {
    // With all three strings null the call makes the system drop its cached copy of the settings
    // file; otherwise old values could be served or written back after the file is gone.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
    // One test puts a folder where the settings file belongs. Whichever of the two calls does not
    // suit what is there simply fails, so both are made without a check.
    RemoveDirectoryA(testing::SettingsIniPath().c_str());
    DeleteFileA(testing::SettingsIniPath().c_str());
  }
  static std::string IniBytes() {
    // Brings pending profile writes to disk before the file is read as plain bytes.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
    return testing::ReadWholeFile(testing::SettingsIniPath());
  }
  static void WriteIni(const std::string& lines) {
    // The file is written past the profile functions, so their cached copy has to go first, or the
    // dialog could read the previous contents.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
    // ASSERT_TRUE leaves only this function: after a failed write the test goes on, with the
    // failure recorded.
    ASSERT_TRUE(testing::WriteWholeFile(testing::SettingsIniPath(), kSettingsSectionLine + lines));
  }

  // Saves the picture by a full path of its own and returns that path.
  std::string Save(const DibImage& picture, const std::string& name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "mirvak_dialog_" + name + ".bmp";
    // EXPECT instead of ASSERT because a function returning a value cannot use the latter. The
    // path is returned and noted for TearDown even when saving failed.
    EXPECT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), path.c_str()), 1);
    files_.push_back(path);
    return path;
  }

  // The first step of every run: wait for the dialog.
  HostDriver& Driver() {
    // Only queues the wait; nothing runs before Run(). The step also fills dialog_, which all
    // later steps rely on, so a test that replaces driver_ for another run must call Driver()
    // again to get the new window.
    driver_.Then([this] {
      dialog_ = FindWindowW(L"#32770", kDialogCaption);
      return dialog_ != nullptr && IsWindowVisible(dialog_);
    });
    return driver_;
  }
  void Run() {
    // "/c" is the command line that asks a screen saver for its configuration dialog. The call
    // returns when the dialog has ended, so expectations on what the steps collected belong after
    // it.
    EXPECT_EQ(driver_.Run("/c"), 0);
    EXPECT_EQ(driver_.watchdog_fired, 0) << "the dialog did not end by itself";
    EXPECT_EQ(driver_.finished, 1);
  }
  // A step that waits for an error box owned by the dialog, keeps its text, closes it.
  HostDriver::Step CloseBox(std::wstring* text) {
    // The step keeps the pointer, so the string must live until Run() returns. It copies the
    // message before posting OK, since the box and its text vanish with the click.
    return [this, text] {
      HWND box = FindBox(dialog_);
      if (box == nullptr) return false;
      *text = ItemText(box, 0xFFFF);
      // Posted, so the step returns before the box has closed. Tests queue NoBoxAnyMore() behind
      // it wherever the next step needs the dialog free again.
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    };
  }
  HostDriver::Step NoBoxAnyMore() {
    return [this] { return FindBox(dialog_) == nullptr; };
  }
  void Click(int id) {
    // Posted rather than sent because OK and the browse buttons may open a modal window: a sent
    // click would not return until that window closed, and the step meant to close it could not
    // follow.
    PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
  }
  // Sent, so the tick's work is done when the call returns. It reaches the dialog whether or not a
  // timer of that number is running.
  void Tick(UINT_PTR timer) { SendMessageW(dialog_, WM_TIMER, timer, 0); }
  // The edit field notifies the dialog within this call, which lets tests read the size label on
  // the next line.
  void SetPath(const std::string& path) { SetDlgItemTextW(dialog_, IDC_FILE_PATH, Wide(path).c_str()); }

  HostDriver driver_;
  HWND dialog_ = nullptr;
  std::vector<std::string> files_;
};

// The modes are the text stored in the settings file. checked_view counts from IDC_VIEW_FIT;
// checked_blt is 0 for the as-is button and 1 for the inverted one.
struct FillCase {
  const char* view_mode;
  const char* blt_mode;
  int checked_view;  // -1 none
  int checked_blt;   // -1 none
};

TEST_F(ConfigDialog, FieldsComeFromTheSettingsAndTheDialogIsCentredOnTop) {
  DibImage picture;
  ASSERT_GT(picture.Create(33, 11, kPixelColour), 0);
  PaintPicture(picture);
  const std::string path = Save(picture, "fill");
  // View modes 0 to 5 each have a button, so 9 checks none. Transfer mode 2 has no button either,
  // though it is a value the file may hold.
  const FillCase cases[] = {{"0", "0", 0, 0}, {"1", "1", 1, 1}, {"2", "2", 2, -1}, {"3", "0", 3, 0},
                            {"4", "1", 4, 1}, {"5", "0", 5, 0}, {"9", "0", -1, 0}};
  for (const FillCase& c : cases) {
    SCOPED_TRACE(std::string("ViewMode ") + c.view_mode + ", BltMode " + c.blt_mode);
    WriteIni(std::string("ViewMode=") + c.view_mode + "\r\nBltMode=" + c.blt_mode +
             "\r\nTimeOut=15500\r\nFilePath=" + path + "\r\n");
    // Each pass needs a fresh driver, since the old one holds the finished steps of the pass
    // before.
    driver_ = HostDriver();
    std::wstring seconds, file, size;
    std::vector<int> view, blt;
    RECT desktop{}, own{};
    HWND top = nullptr;
    int preview_checked = 0;
    Driver().Then([&] {
      seconds = ItemText(dialog_, IDC_SECONDS);
      file = ItemText(dialog_, IDC_FILE_PATH);
      size = ItemText(dialog_, IDC_PICTURE_SIZE);
      // Counts on the six view buttons having consecutive ids in the order of the view modes.
      for (int i = 0; i < 6; ++i) view.push_back(IsDlgButtonChecked(dialog_, IDC_VIEW_FIT + i));
      blt = {static_cast<int>(IsDlgButtonChecked(dialog_, IDC_BLT_AS_IS)),
             static_cast<int>(IsDlgButtonChecked(dialog_, IDC_BLT_INVERTED))};
      preview_checked = IsDlgButtonChecked(dialog_, IDC_PREVIEW_ON);
      GetWindowRect(GetDesktopWindow(), &desktop);
      GetWindowRect(dialog_, &own);
      // The dialog's own hidden tool tip window stays above it, as owned windows do.
      top = GetTopWindow(nullptr);
      while (top != nullptr && GetWindow(top, GW_OWNER) == dialog_ && !IsWindowVisible(top)) {
        top = GetWindow(top, GW_HWNDNEXT);
      }
      Click(IDCANCEL);
      return true;
    });
    Run();
    // 15500 milliseconds are shown as whole seconds with the rest dropped: 15500 / 1000 = 15.
    EXPECT_EQ(seconds, L"15");
    EXPECT_EQ(file, Wide(path));
    EXPECT_EQ(size, L"33 x 11");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(view[i], i == c.checked_view ? 1 : 0) << "button " << 1100 + i;
    EXPECT_EQ(blt[0], c.checked_blt == 0 ? 1 : 0);
    EXPECT_EQ(blt[1], c.checked_blt == 1 ? 1 : 0);
    EXPECT_EQ(preview_checked, 1);
    const int width = own.right - own.left, height = own.bottom - own.top;
    EXPECT_EQ(own.left, (desktop.right - width) / 2);
    EXPECT_EQ(own.top, (desktop.bottom - height) / 2);
    EXPECT_EQ(top, dialog_) << "the dialog is at the top of the Z order";
  }
}

TEST_F(ConfigDialog, TypingAPathLetterByLetterLoadsAsSoonAsItNamesABitmap) {
  DibImage picture;
  ASSERT_GT(picture.Create(40, 20, kPixelColour), 0);
  PaintPicture(picture);
  const std::string path = Save(picture, "typed");
  WriteIni("FilePath=\r\n");
  std::vector<std::wstring> sizes;
  std::vector<int> lit;  // frame pixels showing the picture's colours, per keystroke
  // Letter by letter, the label read after each keystroke.
  Driver().Then([&] {
    HWND field = GetDlgItem(dialog_, IDC_FILE_PATH);
    SetFocus(field);
    const std::wstring wide = Wide(path);
    for (size_t i = 0; i < wide.size(); ++i) {
      // Sent, so the field has taken the letter and told the dialog before the label is read; each
      // entry of sizes belongs to exactly one letter.
      SendMessageW(field, WM_CHAR, wide[i], 0);
      sizes.push_back(ItemText(dialog_, IDC_PICTURE_SIZE));
    }
    // One more letter names no file: the label empties again.
    SendMessageW(field, WM_CHAR, L'x', 0);
    sizes.push_back(ItemText(dialog_, IDC_PICTURE_SIZE));
    return true;
  });
  // The label is current within the step that types, but the frame is captured only after a pause,
  // so that the preview has had time to paint the new state.
  Frame with_x;
  driver_.Wait(300).Then([&] {
    with_x = CaptureFrame(dialog_);
    SendMessageW(GetDlgItem(dialog_, IDC_FILE_PATH), WM_CHAR, VK_BACK, 0);
    return true;
  });
  Frame readable;
  std::wstring size_after_back;
  driver_.Wait(300).Then([&] {
    readable = CaptureFrame(dialog_);
    size_after_back = ItemText(dialog_, IDC_PICTURE_SIZE);
    Click(IDCANCEL);
    return true;
  });
  Run();
  // One entry for each letter of the path and one for the extra 'x'. The index arithmetic below
  // depends on this.
  ASSERT_EQ(sizes.size(), Wide(path).size() + 1);
  // A prefix that names a folder shows that folder's first picture (the folder as the
  // picture); every other prefix names nothing.
  const std::wstring wide_path = Wide(path);
  // Leaves out the last two entries, the whole path and the path with 'x', which are checked on
  // their own. Written as i + 2 < size so that the unsigned size is never reduced below zero.
  for (size_t i = 0; i + 2 < sizes.size(); ++i) {
    // Entry i belongs to the first i + 1 letters. Prefixes such as "C:\" name a folder, and what
    // their label shows depends on the machine's pictures, so they are skipped.
    const DWORD attributes = GetFileAttributesW(wide_path.substr(0, i + 1).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    EXPECT_EQ(sizes[i], L"") << "after " << i + 1 << " letters";
  }
  EXPECT_EQ(sizes[sizes.size() - 2], L"40 x 20") << "the whole name";
  EXPECT_EQ(sizes.back(), L"") << "a letter more";
  EXPECT_EQ(size_after_back, L"40 x 20");
  // A dissolving noise-free picture still lights the frame's middle row; an empty frame
  // shows one colour only.
  auto colours_in_middle = [](const Frame& f) {
    // Counts the different colours in the middle row, a test that holds however far the picture
    // has dissolved at the moment of capture.
    std::vector<uint32_t> seen;
    for (int x = 0; x < f.width; ++x) {
      const uint32_t p = f.At(x, f.height / 2);
      bool known = false;
      for (uint32_t s : seen) known = known || s == p;
      if (!known) seen.push_back(p);
    }
    return seen.size();
  };
  EXPECT_EQ(colours_in_middle(with_x), 1u) << "no picture in the frame";
  EXPECT_GT(colours_in_middle(readable), 3u) << "the picture in the frame";
}

TEST_F(ConfigDialog, PreviewShowsTheFittedPictureAndFollowsTheFilterStepByStep) {
  // An interval of 0 starts no restore timer, which would otherwise bring the fresh picture back
  // in the middle of the counted steps.
  WriteIni("TimeOut=0\r\nFilePath=\r\n");
  DibImage picture, expected;
  int frame_width = 0, frame_height = 0;
  std::vector<int> mismatches, inverted_mismatches;
  int still_mismatches = -1, restored_mismatches = -1;
  Driver().Then([&] {
    // Stop the preview: the test delivers the ticks itself.
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    RECT client;
    GetClientRect(GetDlgItem(dialog_, IDC_PREVIEW_FRAME), &client);
    frame_width = client.right;
    frame_height = client.bottom;
    // As wide as the frame and half as high: fitted, it is drawn at its own size.
    EXPECT_GT(picture.Create(frame_width, frame_height / 2, kPixelColour), 0);
    PaintPicture(picture);
    SetPath(Save(picture, "steps"));
    // Two copies with separate jobs: expected takes each filter step along with the dialog, while
    // picture stays untouched for the check that stopping restores it.
    EXPECT_EQ(expected.CopyFrom(picture), 1);
    return true;
  });
  driver_.Then([&] {
    const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame_width, frame_height);
    EXPECT_EQ(at.width, picture.Width());
    EXPECT_EQ(at.height, picture.Height());
    for (int k = 0; k < 6; ++k) {
      // A tick draws first and filters afterwards, and the loop keeps that order by comparing
      // before it steps expected. Tick 0 must show the unfiltered picture and tick 5 the result of
      // five steps; after the loop both sides have had six.
      Tick(1);
      // GDI collects a thread's drawing calls in a batch; they have to be carried out before the
      // pixels are read back.
      GdiFlush();
      mismatches.push_back(Mismatches(CaptureFrame(dialog_), expected, at.x, at.y, false));
      EXPECT_EQ(testing::ReferenceSobelStep(expected), 0);
    }
    // Stopped, the transfer buttons repaint at once.
    SendDlgItemMessageW(dialog_, IDC_BLT_INVERTED, BM_CLICK, 0, 0);
    return true;
  });
  driver_.Wait(200).Then([&] {
    const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame_width, frame_height);
    // The working picture has had six steps; shown inverted now.
    inverted_mismatches.push_back(Mismatches(CaptureFrame(dialog_), expected, at.x, at.y, true));
    SendDlgItemMessageW(dialog_, IDC_BLT_AS_IS, BM_CLICK, 0, 0);
    return true;
  });
  driver_.Wait(200).Then([&] {
    const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame_width, frame_height);
    // Still compared with the six-step picture: changing the transfer mode repaints it but must
    // not filter it further.
    inverted_mismatches.push_back(Mismatches(CaptureFrame(dialog_), expected, at.x, at.y, false));
    // Start, let it dissolve, stop: the picture comes back and stays.
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    return true;
  });
  driver_.Wait(400).Then([&] {
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    return true;
  });
  driver_.Wait(200).Then([&] {
    const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame_width, frame_height);
    // Compared with picture, not expected: stopping discards the dissolved state.
    restored_mismatches = Mismatches(CaptureFrame(dialog_), picture, at.x, at.y, false);
    return true;
  });
  // Looks again 400 ms later. A dissolve timer still running would have changed the frame by then.
  driver_.Wait(400).Then([&] {
    const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame_width, frame_height);
    still_mismatches = Mismatches(CaptureFrame(dialog_), picture, at.x, at.y, false);
    Click(IDCANCEL);
    return true;
  });
  Run();
  ASSERT_EQ(mismatches.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(mismatches[k], 0) << "tick " << k;
  ASSERT_EQ(inverted_mismatches.size(), 2u);
  EXPECT_EQ(inverted_mismatches[0], 0) << "inverted at once";
  EXPECT_EQ(inverted_mismatches[1], 0) << "as is at once";
  EXPECT_EQ(restored_mismatches, 0) << "stopping restores the picture";
  EXPECT_EQ(still_mismatches, 0) << "and it stays still";
}

// Stops the preview before setting the path, so the frame holds the unfiltered picture and only
// the transfer mode can make it differ. Mode 7 stands for values beyond the known ones: anything
// but 0 is expected inverted.
TEST_F(ConfigDialog, PreviewDrawsTheStoredBltModeAsTheSaverDoes) {
  // 2 checks neither transfer button, and the saver draws it inverted: so does the preview.
  const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true}, {"2", true}, {"7", true}};
  for (const auto& [blt_mode, inverted] : cases) {
    SCOPED_TRACE(std::string("BltMode ") + blt_mode);
    WriteIni(std::string("TimeOut=0\r\nBltMode=") + blt_mode + "\r\nFilePath=\r\n");
    driver_ = HostDriver();
    DibImage picture;
    DrawRect at{};
    int mismatches = -1;
    Driver().Then([&] {
      SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
      RECT client;
      GetClientRect(GetDlgItem(dialog_, IDC_PREVIEW_FRAME), &client);
      // As wide as the frame and half as high: drawn at its own size.
      EXPECT_GT(picture.Create(client.right, client.bottom / 2, kPixelColour), 0);
      PaintPicture(picture);
      at = FitRectangle(picture.Width(), picture.Height(), client.right, client.bottom);
      SetPath(Save(picture, std::string("blt") + blt_mode));
      return true;
    });
    driver_.Wait(200).Then([&] {
      mismatches = Mismatches(CaptureFrame(dialog_), picture, at.x, at.y, inverted);
      Click(IDCANCEL);
      return true;
    });
    Run();
    // Makes sure the comparison was at full size; a scaled picture could not match pixel for
    // pixel.
    EXPECT_EQ(at.width, picture.Width());
    EXPECT_EQ(mismatches, 0);
  }
}

// Uses a single colour so that the layout can be checked without knowing how scaling mixes
// neighbouring pixels. With a frame 198 wide the factor is 6, and the picture must fill 66 rows.
TEST_F(ConfigDialog, PreviewLaysOutAPictureScaledUp) {
  // 33 x 11, one colour: fitted to the frame's width at trunc(11 * (W / 33)) rows.
  DibImage picture;
  ASSERT_GT(picture.Create(33, 11, kPixelColour), 0);
  for (int32_t y = 0; y < 11; ++y) {
    for (int32_t x = 0; x < 33; ++x) {
      uint8_t* p = picture.Bits() + y * picture.Stride() + 3 * x;
      // Blue 10, green 20, red 200 read back as 0xC8140A, the colour looked for below.
      p[0] = 10, p[1] = 20, p[2] = 200;
    }
  }
  WriteIni("FilePath=" + Save(picture, "layout") + "\r\n");
  Frame frame;
  Driver().Then([&] {
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    return true;
  });
  driver_.Wait(200).Then([&] {
    frame = CaptureFrame(dialog_);
    Click(IDCANCEL);
    return true;
  });
  Run();
  ASSERT_GT(frame.width, 0);
  const DrawRect at = FitRectangle(33, 11, frame.width, frame.height);
  EXPECT_EQ(at.width, frame.width);
  int wrong = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      // Only rows are tested because the picture spans the full width, as the expectation on
      // at.width confirms.
      const bool inside = y >= at.y && y < at.y + at.height;
      // Counts both kinds of error: the picture's colour outside its rows, and any other colour
      // inside them.
      wrong += (frame.At(x, y) == 0xC8140Au) != inside;
    }
  }
  EXPECT_EQ(wrong, 0) << "rows " << at.y << ".." << at.y + at.height - 1 << " of " << frame.height;
}

// Whether the frame showed the fresh picture again after it had dissolved, watching
// for the given time.
struct RestoreWatch {
  bool dissolved = false;
  // Set only once dissolved is true, so the fresh picture seen at the start is not taken for a
  // restored one.
  bool restored = false;
};

TEST_F(ConfigDialog, PreviewRestoresAfterTheIntervalAndNeverForZero) {
  // restart: the preview is stopped and started again first; it still restores.
  const struct { const char* timeout; bool restart; } cases[] = {{"1000", false}, {"0", false}, {"1000", true}};
  for (const auto& [timeout, restart] : cases) {
    SCOPED_TRACE(std::string("TimeOut ") + timeout + (restart ? ", stopped and started again" : ""));
    // The first look then opens without the settings and picture of the previous pass.
    DeleteIni();
    driver_ = HostDriver();
    DibImage picture;
    int frame_width = 0, frame_height = 0;
    {
      // The frame's size, from a first look.
      HostDriver look;
      look.Then([&] {
        HWND d = FindWindowW(L"#32770", kDialogCaption);
        if (d == nullptr) return false;
        RECT client;
        GetClientRect(GetDlgItem(d, IDC_PREVIEW_FRAME), &client);
        frame_width = client.right;
        frame_height = client.bottom;
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        return true;
      });
      look.Run("/c");
    }
    ASSERT_GT(picture.Create(frame_width, frame_height / 2, kPixelColour), 0);
    PaintNoise(picture, 99);
    WriteIni(std::string("TimeOut=") + timeout + "\r\nFilePath=" + Save(picture, "restore") + "\r\n");
    RestoreWatch watch;
    std::wstring seconds;
    BOOL restore_timer_running = FALSE;
    uint32_t start = 0;
    Driver().Then([&, restart = restart] {
      seconds = ItemText(dialog_, IDC_SECONDS);
      if (restart) {
        SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
        SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
      }
      start = NowMs();
      return true;
    });
    // This step is polled: it returns false until the picture has come back or 2600 ms have
    // passed. For an interval of 1000 ms that leaves room for two restores; for 0 it is the time
    // during which none may happen.
    driver_.Then([&] {
      const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame_width, frame_height);
      const bool fresh = Mismatches(CaptureFrame(dialog_), picture, at.x, at.y, false) == 0;
      // A frame differing in the first 200 ms does not count, as the dialog may not have painted
      // the picture yet.
      if (!fresh && NowMs() - start > 200) watch.dissolved = true;
      if (fresh && watch.dissolved) watch.restored = true;
      if (NowMs() - start < 2600 && !watch.restored) return false;
      // KillTimer succeeds only if the timer exists, so its result tells whether the restore
      // timer, number 2, was running. Removing it does no harm here because the dialog is
      // cancelled next.
      restore_timer_running = KillTimer(dialog_, 2);
      Click(IDCANCEL);
      return true;
    });
    Run();
    EXPECT_EQ(seconds, std::string(timeout) == "0" ? L"0" : L"1");
    EXPECT_TRUE(watch.dissolved);
    if (std::string(timeout) == "0") {
      EXPECT_FALSE(watch.restored) << "an interval of 0 never restores";
      EXPECT_FALSE(restore_timer_running) << "no restore timer for an interval of 0";
    } else {
      EXPECT_TRUE(watch.restored);
      EXPECT_TRUE(restore_timer_running);
    }
  }
}

// Each KillTimer both asks whether a timer runs and removes it. So after "0" has given FALSE, the
// TRUE after "2" can only come from a timer that the typed value started, and the FALSE after the
// restart shows that none was added.
TEST_F(ConfigDialog, TypedIntervalsRestartTheRestoreTimerExceptZero) {
  WriteIni("TimeOut=5000\r\nFilePath=\r\n");
  std::vector<BOOL> running;
  Driver().Then([&] {
    SetDlgItemTextW(dialog_, IDC_SECONDS, L"0");
    running.push_back(KillTimer(dialog_, 2));
    SetDlgItemTextW(dialog_, IDC_SECONDS, L"2");
    running.push_back(KillTimer(dialog_, 2));
    // Stopped and started again with 0: still no restore timer.
    SetDlgItemTextW(dialog_, IDC_SECONDS, L"0");
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    running.push_back(KillTimer(dialog_, 2));
    running.push_back(KillTimer(dialog_, 1));
    Click(IDCANCEL);
    return true;
  });
  Run();
  ASSERT_EQ(running.size(), 4u);
  EXPECT_FALSE(running[0]) << "0 stops the restore timer";
  EXPECT_TRUE(running[1]) << "2 starts it again";
  EXPECT_FALSE(running[2]) << "restarting the preview with 0 starts none";
  EXPECT_TRUE(running[3]) << "the dissolve timer runs";
}

TEST_F(ConfigDialog, InvalidSecondsAreReportedSelectedAndNotStored) {
  DibImage picture;
  ASSERT_GT(picture.Create(20, 10, kPixelColour), 0);
  PaintPicture(picture);
  const std::string path = Save(picture, "invalid");
  WriteIni("TimeOut=12000\r\nFilePath=" + path + "\r\n");
  struct Seen {
    std::wstring text;
    bool focused = false;
    // 99 is neither 0 nor the length of an entry, so a selection that was never read back stands
    // out.
    DWORD selection_start = 99, selection_end = 99;
  };
  // Empty, not a number, and too large: 4294968 seconds are 4294968000 ms, above the 4294967295
  // that 32 bits hold, while 4294967 would still fit.
  const std::wstring entries[] = {L"", L"abc", L"4294968"};
  std::vector<Seen> seen(3);
  SendInBackground sender;
  Driver();
  for (int i = 0; i < 3; ++i) {
    // i is captured by value because the steps run after the loop has ended; a reference would be
    // dangling by then.
    driver_.Then([&, i] {
      // The dialog answers these entries with a modal box while it handles the message. Sent from
      // the step itself, the call would not return until the box closed, and the next step could
      // not close it.
      sender.SetText(GetDlgItem(dialog_, IDC_SECONDS), entries[i]);
      return true;
    });
    driver_.Then(CloseBox(&seen[i].text));
    driver_.Then([&, i] {
      // Waits until the dialog has finished handling the entry. Only then, with the box gone, are
      // the focus and the selection final.
      if (!sender.Done()) return false;
      HWND field = GetDlgItem(dialog_, IDC_SECONDS);
      // GetFocus reports the focus of the calling thread only; the check works because steps run
      // on the dialog's own thread.
      seen[i].focused = GetFocus() == field;
      SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&seen[i].selection_start),
                   reinterpret_cast<LPARAM>(&seen[i].selection_end));
      return true;
    });
  }
  driver_.Then([&] {
    SendDlgItemMessageW(dialog_, IDC_VIEW_GRID, BM_CLICK, 0, 0);
    Click(IDOK);
    return true;
  });
  Run();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].text, L"不正な文字が入力されました");
    EXPECT_TRUE(seen[i].focused);
    EXPECT_EQ(seen[i].selection_start, 0u);
    // The whole entry is selected, ready to be typed over; for the empty one start and end are
    // both 0.
    EXPECT_EQ(seen[i].selection_end, entries[i].size());
  }
  // OK went on without "TimeOut": the stored one stays.
  EXPECT_EQ(IniBytes(), kSettingsSectionLine + "TimeOut=12000\r\nFilePath=" + path +
                            "\r\nViewMode=3\r\nBltMode=0\r\n");
}

TEST_F(ConfigDialog, OkWritesTheKeysInOrderAndCancelWritesNothing) {
  DibImage picture;
  ASSERT_GT(picture.Create(20, 10, kPixelColour), 0);
  PaintPicture(picture);
  const std::string path = Save(picture, "ok");
  {
    // No settings file: the keys arrive in their writing order.
    driver_ = HostDriver();
    Driver().Then([&] {
      SetPath(path);
      SetDlgItemTextW(dialog_, IDC_SECONDS, L"3");
      SendDlgItemMessageW(dialog_, IDC_VIEW_MOVING, BM_CLICK, 0, 0);
      SendDlgItemMessageW(dialog_, IDC_BLT_INVERTED, BM_CLICK, 0, 0);
      Click(IDOK);
      return true;
    });
    Run();
    // With no file every key is appended, so the order of the lines is the order of writing. The 3
    // seconds are stored as 3000 ms.
    EXPECT_EQ(IniBytes(), kSettingsSectionLine + "TimeOut=3000\r\nViewMode=4\r\nBltMode=1\r\nFilePath=" +
                              path + "\r\n");
  }
  {
    // Untouched: 9 and 2 (stored as "09" and "02") are written back as read.
    const std::string before = "ViewMode=09\r\nBltMode=02\r\nTimeOut=15500\r\nFilePath=" + path + "\r\n";
    WriteIni(before);
    driver_ = HostDriver();
    Driver().Then([&] {
      Click(IDOK);
      return true;
    });
    Run();
    // The lines stay in the file's old order, unlike in the first block. The interval loses its
    // half second: 15500 was shown as 15 and goes back as 15000.
    EXPECT_EQ(IniBytes(), kSettingsSectionLine + "ViewMode=9\r\nBltMode=2\r\nTimeOut=15000\r\nFilePath=" +
                              path + "\r\n");
  }
  {
    const std::string before = "ViewMode=09\r\nBltMode=02\r\nTimeOut=15500\r\nFilePath=" + path + "\r\n";
    WriteIni(before);
    driver_ = HostDriver();
    Driver().Then([&] {
      SetDlgItemTextW(dialog_, IDC_SECONDS, L"3");
      SendDlgItemMessageW(dialog_, IDC_VIEW_FIT, BM_CLICK, 0, 0);
      Click(IDCANCEL);
      return true;
    });
    Run();
    // Byte for byte the old file, leading zeros and 15500 included, which proves that nothing was
    // rewritten with equal values.
    EXPECT_EQ(IniBytes(), kSettingsSectionLine + before);
  }
}

TEST_F(ConfigDialog, OkRefusesWhatTheSaverCouldNotUseAndStaysOpen) {
  DibImage colour, bilevel;
  ASSERT_GT(colour.Create(20, 10, kPixelColour), 0);
  PaintPicture(colour);
  ASSERT_GT(bilevel.Create(17, 9, kPixelBilevel), 0);
  const std::string colour_path = Save(colour, "refuse_colour");
  const std::string bilevel_path = Save(bilevel, "refuse_bilevel");
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string late_path = std::string(folder) + "mirvak_dialog_refuse_late.bmp";
  // Noted before the file exists, so TearDown removes the copy made later by a step. The deletion
  // below makes sure that the path names nothing at the moment it is typed.
  files_.push_back(late_path);
  DeleteFileA(late_path.c_str());
  WriteIni("FilePath=C:\\no\\such\\picture.bmp\r\n");

  std::vector<std::wstring> boxes(7);
  std::vector<int> open_after;
  std::wstring bilevel_size, long_size;
  // Runs after each refusal, once the box is gone, and records whether the dialog survived it. It
  // is queued five times, hence the five ones expected at the end.
  auto still_open = [&] {
    open_after.push_back(IsWindow(dialog_) ? 1 : 0);
    return true;
  };
  Driver().Then([&] {
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&boxes[0])).Then(NoBoxAnyMore()).Then(still_open);
  // A two-level picture typed into the field: shown with its size, refused at OK.
  driver_.Then([&] {
    SetPath(bilevel_path);
    bilevel_size = ItemText(dialog_, IDC_PICTURE_SIZE);
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&boxes[1])).Then(NoBoxAnyMore()).Then(still_open);
  // A two-level picture read first at OK (the file appeared after it was typed), twice.
  driver_.Then([&] {
    SetPath(late_path);
    EXPECT_TRUE(CopyFileA(bilevel_path.c_str(), late_path.c_str(), FALSE));
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&boxes[2])).Then(NoBoxAnyMore()).Then([&] {
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&boxes[3])).Then(NoBoxAnyMore()).Then(still_open);
  // A path longer than 259 characters is not stored cut short.
  driver_.Then([&] {
    // 3 + 300 + 4 = 307 characters, well past the limit of 259.
    SetPath("C:\\" + std::string(300, 'a') + ".bmp");
    long_size = ItemText(dialog_, IDC_PICTURE_SIZE);
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&boxes[4])).Then(NoBoxAnyMore()).Then(still_open);
  // A settings file that cannot be written (a folder stands in its place).
  driver_.Then([&] {
    SetPath(colour_path);
    // The cached settings are dropped before the file is deleted, then a folder of the same name
    // makes every write fail. DeleteIni() removes that folder afterwards.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
    DeleteFileA(testing::SettingsIniPath().c_str());
    EXPECT_TRUE(CreateDirectoryA(testing::SettingsIniPath().c_str(), nullptr));
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&boxes[5])).Then(NoBoxAnyMore()).Then(still_open).Then([&] {
    Click(IDCANCEL);
    return true;
  });
  Run();
  EXPECT_EQ(boxes[0], L"ビットマップファイルが指定されていません");
  EXPECT_EQ(bilevel_size, L"17 x 9");
  EXPECT_EQ(boxes[1], L"2値画像には対応していません");
  EXPECT_EQ(boxes[2], L"2値画像には対応していません");
  EXPECT_EQ(boxes[3], L"2値画像には対応していません") << "the second OK refuses it too";
  EXPECT_EQ(long_size, L"");
  EXPECT_EQ(boxes[4], L"ファイル名が長すぎます（259文字まで）");
  EXPECT_EQ(boxes[5], L"設定を保存できませんでした");
  EXPECT_EQ(open_after, std::vector<int>(5, 1));
}

// The open-file dialog the browse button opens, owned by the configuration dialog.
HWND FindOpenDialog(HWND owner) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
    // Any title except the error box's is accepted, so this finds the file dialog, the folder
    // picker and the folder browser alike, whatever the system calls them.
    if (GetWindow(window, GW_OWNER) == owner && IsWindowVisible(window) && Text(window) != kBoxTitle) return window;
  }
  return nullptr;
}

TEST_F(ConfigDialog, PhotosAndFoldersShowInThePreviewWithTheirSizeAndPassOk) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "mirvak_dialog_photos";
  CreateDirectoryA(folder.c_str(), nullptr);
  // In name order the folder's first picture that opens is b-gray.png (24 x 16).
  const std::string copies[][2] = {{"colour-cut.jpg", "a-cut.jpg"}, {"gray.png", "b-gray.png"},
                                   {"photo.jpg", "c-photo.jpg"}};
  for (const auto& copy : copies) {
    const std::string target = folder + "\\" + copy[1];
    ASSERT_TRUE(CopyFileA(FixtureFullPath(copy[0].c_str()).c_str(), target.c_str(), FALSE)) << copy[0];
    files_.push_back(target);
  }
  WriteIni("FilePath=C:\\no\\such\\picture.bmp\r\n");
  std::vector<std::wstring> sizes;
  std::vector<int> preview_lit;
  // Records the size label and how many frame pixels are not black. The dissolve tick in between
  // makes the preview draw the new picture now, without waiting for its own timer.
  const auto note = [&] {
    sizes.push_back(ItemText(dialog_, IDC_PICTURE_SIZE));
    Tick(kPreviewDissolveTimer);
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> pixels =
        testing::ReadClientPixels(GetDlgItem(dialog_, IDC_PREVIEW_FRAME), &width, &height);
    int lit = 0;
    // The mask leaves out the top byte, which carries no colour.
    for (const uint32_t p : pixels) lit += (p & 0xFFFFFF) != 0;
    preview_lit.push_back(lit);
  };
  // The four paths fill sizes[0] to sizes[3] in this order. The cut PNG does not open and must
  // leave the label empty; the folder comes last, so it is what OK stores.
  Driver().Then([&] {
    SetPath(FixtureFullPath("photo.png"));
    note();
    SetPath(FixtureFullPath("orient6.jpg"));
    note();
    SetPath(FixtureFullPath("colour-cut.png"));
    note();
    SetPath(folder);
    note();
    Click(IDOK);
    return true;
  });
  Run();
  const std::string ini = IniBytes();
  RemoveDirectoryA(folder.c_str());
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(sizes[0], L"640 x 480");
  EXPECT_EQ(sizes[1], L"24 x 16") << "stored 16 x 24, its EXIF orientation turns it upright";
  EXPECT_EQ(sizes[2], L"");
  EXPECT_EQ(sizes[3], L"24 x 16");
  EXPECT_GT(preview_lit[0], 0);
  EXPECT_GT(preview_lit[1], 0);
  EXPECT_GT(preview_lit[3], 0);
  EXPECT_NE(ini.find("FilePath=" + folder + "\r\n"), std::string::npos) << "OK stored the folder";
}

// A Japanese user's folder names: the folder, a 110-character path to a photo (290
// bytes of UTF-8, more than the 259 the system counts in characters), both shown with
// their size and stored by OK as they are; a 260-character path is refused.
TEST_F(ConfigDialog, JapaneseFoldersAndLongPathsShowTheirSizeAndOkStoresThem) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring top = std::wstring(temp) + L"写真";
  const std::wstring folder = top + L"\\カメラ 2026";
  // A folder left by an interrupted run is accepted, so the test can be repeated.
  ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring photo = folder + L"\\写真 01.jpg";
  ASSERT_TRUE(CopyFileW(Wide(FixtureFullPath("photo.jpg")).c_str(), photo.c_str(), FALSE));
  // Pads the folder to 103 characters with kanji of three UTF-8 bytes each. The backslash, two
  // kanji and ".png" add 7 to make 110, which the assertion below checks, since the temporary
  // folder's length varies.
  std::wstring long_folder = folder + L"\\";
  while (long_folder.size() < 110 - 7) long_folder += L"長";
  const std::wstring long_photo = long_folder + L"\\写真.png";
  ASSERT_EQ(long_photo.size(), 110u);
  ASSERT_TRUE(CreateDirectoryW(long_folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CopyFileW(Wide(FixtureFullPath("gray.png")).c_str(), long_photo.c_str(), FALSE));
  // No UTF-16 unit needs more than three bytes of UTF-8, so three times the length plus the
  // terminator is always enough. The returned count includes the terminator, which is taken off.
  const auto utf8 = [](const std::wstring& wide) {
    std::string text(wide.size() * 3 + 1, '\0');
    text.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], static_cast<int>(text.size()), nullptr, nullptr) -
        1));
    return text;
  };
  // The point of this path: few characters but more than 259 bytes, so a limit counted in bytes
  // would wrongly refuse it.
  ASSERT_GT(utf8(long_photo).size(), 259u);
  // Padded to 256 characters, plus ".jpg" makes 260, one more than the longest path allowed.
  std::wstring too_long = folder + L"\\";
  while (too_long.size() < 260 - 4) too_long += L"長";
  too_long += L".jpg";
  ASSERT_EQ(too_long.size(), 260u);

  WriteIni("FilePath=" + utf8(folder) + "\r\n");
  std::wstring folder_size, folder_count, long_size, long_count, too_long_size, box;
  Driver().Then([&] {
    folder_size = ItemText(dialog_, IDC_PICTURE_SIZE);
    folder_count = ItemText(dialog_, IDC_FILE_LABEL);
    SetPath(utf8(too_long));
    too_long_size = ItemText(dialog_, IDC_PICTURE_SIZE);
    Click(IDOK);
    return true;
  });
  driver_.Then(CloseBox(&box)).Then(NoBoxAnyMore()).Then([&] {
    SetPath(utf8(long_photo));
    long_size = ItemText(dialog_, IDC_PICTURE_SIZE);
    long_count = ItemText(dialog_, IDC_FILE_LABEL);
    Click(IDOK);
    return true;
  });
  Run();
  // Read before WriteIni replaces the file for the second run.
  const std::string long_ini = IniBytes();
  // The folder as stored, through OK.
  WriteIni("FilePath=" + utf8(folder) + "\r\n");
  driver_ = HostDriver();
  Driver().Then([&] {
    Click(IDOK);
    return true;
  });
  Run();
  const std::string folder_ini = IniBytes();
  // From the inside out, because RemoveDirectoryW removes only empty folders.
  DeleteFileW(long_photo.c_str());
  RemoveDirectoryW(long_folder.c_str());
  DeleteFileW(photo.c_str());
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(top.c_str());
  EXPECT_EQ(folder_size, L"640 x 480") << "the folder's photo";
  EXPECT_EQ(folder_count, L"ファイルまたはフォルダー（画像 2 枚）") << "its own photo and its subfolder's";
  EXPECT_EQ(long_count, L"ファイルまたはフォルダー") << "a file";
  EXPECT_EQ(too_long_size, L"");
  EXPECT_EQ(box, L"ファイル名が長すぎます（259文字まで）");
  EXPECT_EQ(long_size, L"24 x 16");
  EXPECT_NE(long_ini.find("FilePath=" + utf8(long_photo) + "\r\n"), std::string::npos) << long_ini;
  EXPECT_NE(folder_ini.find("FilePath=" + utf8(folder) + "\r\n"), std::string::npos) << folder_ini;
}

constexpr int kFileTypeCombo = 0x470;  // cmb1
constexpr int kFileNameEdit = 0x480;   // edt1
constexpr int kFileNameCombo = 0x47C;  // cmb13

TEST_F(ConfigDialog, BrowseOpensTheBitmapDialogInTheFilesFolderAndTakesItsChoice) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "mirvak_browse";
  CreateDirectoryA(folder.c_str(), nullptr);
  DibImage picture;
  ASSERT_GT(picture.Create(12, 8, kPixelColour), 0);
  PaintPicture(picture);
  const std::string first = folder + "\\first.bmp", second = folder + "\\second.bmp";
  ASSERT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), first.c_str()), 1);
  ASSERT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), second.c_str()), 1);
  files_.push_back(first);
  files_.push_back(second);
  WriteIni("FilePath=" + first + "\r\n");
  std::wstring filter, second_filter, open_folder, chosen;
  LRESULT filter_count = 0;
  Driver().Then([&] {
    Click(IDC_BROWSE);
    return true;
  });
  driver_.Then([&] {
    HWND open = FindOpenDialog(dialog_);
    if (open == nullptr) return false;
    filter = ItemText(open, kFileTypeCombo);
    HWND types = GetDlgItem(open, kFileTypeCombo);
    filter_count = SendMessageW(types, CB_GETCOUNT, 0, 0);
    wchar_t second_text[128] = {};
    // CB_GETLBTEXT takes no buffer size, so the length is asked first; below 128 the text and its
    // terminator fit. A longer text leaves second_filter empty and fails the check.
    if (filter_count > 1 && SendMessageW(types, CB_GETLBTEXTLEN, 1, 0) < 128) {
      SendMessageW(types, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(second_text));
    }
    second_filter = second_text;
    wchar_t path[MAX_PATH] = {};
    SendMessageW(open, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    open_folder = path;
    HWND name = GetDlgItem(open, kFileNameEdit);
    // Depending on the dialog's style, the name field is a plain edit box or a combo box with
    // another id.
    if (name == nullptr) name = GetDlgItem(open, kFileNameCombo);
    // A bare name, so it is looked up in the folder the dialog has opened, which is why that
    // folder matters for the choice.
    SetWindowTextW(name, L"second.bmp");
    PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  });
  driver_.Then([&] {
    if (FindOpenDialog(dialog_) != nullptr) return false;
    chosen = ItemText(dialog_, IDC_FILE_PATH);
    // The dialog's window can be gone before the field has its new text, so the step is repeated
    // until the text differs from the first file's path.
    return chosen != Wide(first);
  });
  driver_.Then([&] {
    Click(IDCANCEL);
    return true;
  });
  Run();
  RemoveDirectoryA(folder.c_str());
  // Every picture the opener reads first, the bitmaps alone second.
  EXPECT_EQ(filter, L"画像ファイル(*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff)");
  EXPECT_EQ(filter_count, 2);
  EXPECT_EQ(second_filter, L"ビットマップ(*.bmp)");
  // Compared without regard to case, as Windows treats file names; the system's dialog may spell a
  // folder differently from the test.
  EXPECT_EQ(CompareStringOrdinal(open_folder.c_str(), -1, Wide(folder).c_str(), -1, TRUE), CSTR_EQUAL)
      << "the dialog opened in the current file's folder";
  EXPECT_EQ(CompareStringOrdinal(chosen.c_str(), -1, Wide(second).c_str(), -1, TRUE), CSTR_EQUAL);
}

// The reverse of Wide(), with three bytes reserved for each UTF-16 unit and the terminator cut
// off. It makes wide text printable in failure messages.
std::string Narrow(const std::wstring& wide) {
  std::string text(wide.size() * 3 + 1, '\0');
  text.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], static_cast<int>(text.size()), nullptr, nullptr) - 1));
  return text;
}

// Every child window of a window, with its class, id and text, for a picker whose
// layout the test does not know beforehand.
struct ChildWindow {
  HWND window;
  std::wstring window_class;
  int id;
  std::wstring text;
};
BOOL CALLBACK AddChild(HWND child, LPARAM data) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  // data is the address of the vector in Children(). EnumChildWindows returns only after its last
  // callback, so the vector is alive throughout; returning TRUE keeps the enumeration going.
  reinterpret_cast<std::vector<ChildWindow>*>(data)->push_back({child, name, GetDlgCtrlID(child), Text(child)});
  return TRUE;
}
std::vector<ChildWindow> Children(HWND parent) {
  std::vector<ChildWindow> children;
  // Visits children of children too, so a name field nested inside a picker's panes is found.
  EnumChildWindows(parent, AddChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// "ﾌｫﾙﾀﾞｰ" shows the system's folder picker, starting in the current folder; the folder
// typed into it becomes the file field's and the preview's.
TEST_F(ConfigDialog, TheFolderButtonChoosesAFolderWithTheSystemsPicker) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring start = std::wstring(temp) + L"mirvak_pick_start";
  const std::wstring target = std::wstring(temp) + L"写真 フォルダー";
  CreateDirectoryW(start.c_str(), nullptr);
  CreateDirectoryW(target.c_str(), nullptr);
  const std::wstring photo = target + L"\\写真 01.png";
  ASSERT_TRUE(CopyFileW(Wide(FixtureFullPath("gray.png")).c_str(), photo.c_str(), FALSE));
  std::string start_utf8(start.size() * 3 + 1, '\0');
  start_utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, start.c_str(), -1, &start_utf8[0],
                                                            static_cast<int>(start_utf8.size()), nullptr, nullptr) -
                                        1));
  WriteIni("FilePath=" + start_utf8 + "\r\n");
  std::wstring picker_title, chosen, size, count;
  std::vector<ChildWindow> controls;
  // Only the first visible edit box gets the path. The flag also lets a picker without such a
  // field fail with a clear message.
  bool typed = false;
  Driver().Then([&] {
    Click(IDC_BROWSE_FOLDER);
    return true;
  });
  driver_.Then([&] {
    HWND picker = FindOpenDialog(dialog_);
    if (picker == nullptr) return false;
    picker_title = Text(picker);
    controls = Children(picker);
    // The name field of either picker: the item dialog's file name, or the folder
    // browser's edit box.
    for (const ChildWindow& c : controls) {
      if (!typed && c.window_class == L"Edit" && IsWindowVisible(c.window)) {
        SetWindowTextW(c.window, target.c_str());
        typed = true;
      }
    }
    // Posted, since OK closes the picker whose modal loop is running this step.
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));
    return true;
  });
  driver_.Then([&] {
    if (FindOpenDialog(dialog_) != nullptr) return false;
    chosen = ItemText(dialog_, IDC_FILE_PATH);
    size = ItemText(dialog_, IDC_PICTURE_SIZE);
    count = ItemText(dialog_, IDC_FILE_LABEL);
    Click(IDCANCEL);
    return true;
  });
  Run();
  DeleteFileW(photo.c_str());
  RemoveDirectoryW(target.c_str());
  RemoveDirectoryW(start.c_str());
  // Lists the picker's controls for the failure messages, to show what was there when the name
  // field was not found or was ignored.
  std::wstring seen;
  for (const ChildWindow& c : controls) seen += c.window_class + L":" + std::to_wstring(c.id) + L"=" + c.text + L"; ";
  EXPECT_TRUE(typed) << "no name field in the picker: " << Narrow(seen);
  EXPECT_EQ(static_cast<int>(LastFolderPickerShown()), static_cast<int>(FolderPicker::kItemDialog));
  EXPECT_EQ(CompareStringOrdinal(chosen.c_str(), -1, target.c_str(), -1, TRUE), CSTR_EQUAL)
      << Narrow(chosen) << " from " << Narrow(picker_title) << ": " << Narrow(seen);
  EXPECT_EQ(size, L"24 x 16");
  EXPECT_EQ(count, L"ファイルまたはフォルダー（画像 1 枚）");
}

// The file field and its buttons say what they take in tool tips.
TEST_F(ConfigDialog, TheFileFieldAndItsButtonsHaveToolTips) {
  std::vector<std::pair<int, std::wstring>> tips;
  Driver().Then([&] {
    HWND window = nullptr;
    // Tool tip windows are top-level popups, so they are searched among all top-level windows and
    // picked by owner.
    while ((window = FindWindowExW(nullptr, window, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
      if (GetWindow(window, GW_OWNER) != dialog_) continue;
      const LRESULT count = SendMessageW(window, TTM_GETTOOLCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[80] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tool tip control copies the text into this buffer, so it must be set anew for each
        // tool.
        tool.lpszText = text;
        if (SendMessageW(window, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool)) != 0) {
          // The tools are registered with their control's window handle as uId, from which the
          // control's id is obtained.
          tips.emplace_back(GetDlgCtrlID(reinterpret_cast<HWND>(tool.uId)), text);
        }
      }
    }
    Click(IDCANCEL);
    return true;
  });
  Run();
  EXPECT_EQ(tips, (std::vector<std::pair<int, std::wstring>>{{IDC_FILE_PATH, L"ファイルまたはフォルダー"},
                                                             {IDC_BROWSE, L"ファイルを選ぶ"},
                                                             {IDC_BROWSE_FOLDER, L"フォルダーを選ぶ"}}));
}

// The older folder browser, which the folder button falls back on where the item dialog
// cannot be made: shown by ChooseFolder with an owner of the test's own, driven by a
// thread timer inside its modal loop.
struct BrowserDrive {
  HWND owner = nullptr;
  std::wstring select;
  std::wstring title;
  std::vector<ChildWindow> controls;
  int ticks = 0;
  int selections = 0;
  bool pressed = false;
};
// A timer callback without a window receives no pointer of the caller's, so the state is passed
// through this global. It must point to a live BrowserDrive as long as the timer runs.
BrowserDrive* g_browser_drive = nullptr;

void CALLBACK DriveBrowser(HWND, UINT, UINT_PTR, DWORD) {
  BrowserDrive& d = *g_browser_drive;
  // Does nothing more once OK is pressed. It gives up after 500 ticks, about 10 seconds at 20 ms
  // each, counting also the ticks spent waiting for the browser.
  if (d.pressed || ++d.ticks > 500) return;
  HWND browser = FindOpenDialog(d.owner);
  if (browser == nullptr) return;
  d.title = Text(browser);
  d.controls = Children(browser);
  // The browser fills its tree after it shows, and a selection made before a folder's
  // branch is there can be lost: the folder is selected on three ticks in a row, and OK
  // pressed on the next.
  if (++d.selections <= 3) {
    // TRUE says that the last parameter is a path as text rather than an item list.
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(d.select.c_str()));
    return;
  }
  PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(browser, IDOK)));
  d.pressed = true;
}

TEST(FolderPickerFallback, TheFolderBrowserGivesTheFolderSelectedInIt) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring target = std::wstring(temp) + L"写真 ブラウザー";
  CreateDirectoryW(target.c_str(), nullptr);
  BrowserDrive drive;
  drive.owner = CreateWindowExW(0, L"STATIC", L"folder browser owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(drive.owner, nullptr);
  drive.select = target;
  g_browser_drive = &drive;
  // A timer without a window belongs to the thread, so the browser's own modal loop delivers its
  // ticks while ChooseFolder has not yet returned. The system picks the timer's number, which
  // KillTimer needs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveBrowser);
  char path[kFilePathCapacity] = "C:\\";
  const int result = ChooseFolder(drive.owner, path, FolderPicker::kBrowseForFolder);
  // The timer goes before the pointer is cleared, as DriveBrowser uses the pointer without a
  // check.
  KillTimer(nullptr, timer);
  g_browser_drive = nullptr;
  DestroyWindow(drive.owner);
  RemoveDirectoryW(target.c_str());
  EXPECT_TRUE(drive.pressed) << "the browser did not show";
  EXPECT_EQ(static_cast<int>(LastFolderPickerShown()), static_cast<int>(FolderPicker::kBrowseForFolder));
  // The assertion comes after the timer, window and folder are cleaned up, so leaving the test
  // here leaves nothing behind.
  ASSERT_EQ(result, 0) << Narrow(drive.title);
  EXPECT_EQ(CompareStringOrdinal(Wide(path).c_str(), -1, target.c_str(), -1, TRUE), CSTR_EQUAL) << path;
}

TEST(PathInCodePage, RefusesWhatDoesNotFitOrCannotBeHeld) {
  char path[kFilePathCapacity];
  EXPECT_EQ(PathInCodePage(L"C:\\写真\\夕焼け.bmp", CP_UTF8, path), kPathConverted);
  EXPECT_STREQ(path, "C:\\写真\\夕焼け.bmp");
  EXPECT_EQ(PathInCodePage(L"C:\\写真.bmp", 932, path), kPathConverted);
  // The two kanji as code page 932 stores them, two bytes each.
  EXPECT_STREQ(path, "C:\\\x8E\xCA\x90\x5E.bmp");
  // Hangul has no place in code page 932, nor kana in 1252: refused, not replaced by '?'.
  EXPECT_EQ(PathInCodePage(L"C:\\한글.bmp", 932, path), kPathNotInCodePage);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(PathInCodePage(L"C:\\カナ.bmp", 1252, path), kPathNotInCodePage);
  // No best-fit look-alikes either (a full-width A would become 'A' in 1252).
  EXPECT_EQ(PathInCodePage(L"C:\\Ａ.bmp", 1252, path), kPathNotInCodePage);
  // 259 UTF-16 units fit, 260 do not, whatever their bytes in the code page: a kana is
  // three bytes in UTF-8 and two in code page 932.
  EXPECT_EQ(PathInCodePage(std::wstring(259, L'a').c_str(), CP_UTF8, path), kPathConverted);
  EXPECT_EQ(PathInCodePage(std::wstring(260, L'a').c_str(), CP_UTF8, path), kPathTooLong);
  EXPECT_EQ(PathInCodePage(std::wstring(259, L'カ').c_str(), CP_UTF8, path), kPathConverted);
  // 259 kana at three bytes each are 777 bytes, so the buffer must hold at least 778 with the
  // terminator.
  EXPECT_EQ(std::strlen(path), 777u);
  EXPECT_EQ(PathInCodePage(std::wstring(260, L'カ').c_str(), CP_UTF8, path), kPathTooLong);
  EXPECT_EQ(PathInCodePage(std::wstring(259, L'カ').c_str(), 932, path), kPathConverted);
  EXPECT_EQ(PathInCodePage(std::wstring(260, L'カ').c_str(), 932, path), kPathTooLong);
  EXPECT_STREQ(path, "");
  // The first half of a surrogate pair without its second half: valid as a wchar_t, but no
  // character, so no code page can hold it.
  const wchar_t broken[] = {L'a', 0xD800, L'b', 0};
  EXPECT_EQ(PathInCodePage(broken, CP_UTF8, path), kPathNotInCodePage);
}

TEST_F(ConfigDialog, ThousandsOfTicksWithRestoresAndReloadsLeakNothing) {
  DibImage a, b;
  ASSERT_GT(a.Create(150, 90, kPixelColour), 0);
  ASSERT_GT(b.Create(61, 97, kPixelColour), 0);
  PaintNoise(a, 1);
  PaintNoise(b, 2);
  const std::string paths[] = {Save(a, "soak_a"), Save(b, "soak_b")};
  WriteIni("TimeOut=1000\r\nFilePath=" + paths[0] + "\r\n");
  int ticks = 0;
  uint32_t slot_after_warm_up = 0, slot_at_end = 0;
  size_t memory_after_warm_up = 0, memory_at_end = 0;
  Driver().Then([&] {
    // Works in portions of 200 ticks and returns false between them, so the dialog can handle its
    // other messages. ticks counts on across the repeats, 80 of them up to 16000.
    for (int i = 0; i < 200; ++i, ++ticks) {
      // Every 60th tick is a restore, the others are dissolve steps. Every 500th tick also loads a
      // picture, the two in turn: tick 499 loads paths[0], tick 999 paths[1].
      Tick(ticks % 60 == 59 ? 2 : 1);
      if (ticks % 500 == 499) SetPath(paths[(ticks / 500) % 2]);
      // Measured after ten reloads (the first picture loaded again at tick 5499), and
      // again 10000 ticks later at the same point of the same picture's reload (15499).
      // With Wine's heap checks on, the memory held dips after the first reloads and
      // only then settles, so an earlier first measurement would see it settle, not leak.
      if (ticks == 5600) {
        slot_after_warm_up = GdiHandleSlot();
        memory_after_warm_up = WorkingSetBytes();
      }
      if (ticks == 15600) {
        slot_at_end = GdiHandleSlot();
        memory_at_end = WorkingSetBytes();
      }
    }
    if (ticks < 16000) return false;
    Click(IDCANCEL);
    return true;
  });
  driver_.watchdog_ms = 100000;
  Run();
  EXPECT_GE(ticks, 16000);
  // Between the two measurements lie 10000 ticks and 20 reloads. One handle lost per reload would
  // already exceed the 16 allowed.
  EXPECT_LE(slot_at_end, slot_after_warm_up + 16);
  // 4u << 20 is 4 MiB, room for the ordinary swing of the working set; over 10000 ticks that is
  // about 419 bytes a tick.
  EXPECT_LE(memory_at_end, memory_after_warm_up + (4u << 20));
}

// A camera-sized picture (4000 x 3000) in the preview: the frame shows its area shrink to
// the fitted size, 1:1, and that shrink dissolves step by step.
TEST_F(ConfigDialog, PreviewOfACameraSizedPictureDissolvesItsAreaShrink) {
  DibImage picture;
  ASSERT_GT(picture.Create(4000, 3000, kPixelColour), 0);
  PaintPicture(picture);
  WriteIni("TimeOut=0\r\nFilePath=" + Save(picture, "camera") + "\r\n");
  std::vector<int> mismatches;
  Driver().Then([&] {
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    RECT client;
    GetClientRect(GetDlgItem(dialog_, IDC_PREVIEW_FRAME), &client);
    const DrawRect at = FitRectangle(4000, 3000, client.right, client.bottom);
    DibImage expected;
    // The expected frame is computed with the shrink function itself, so the test checks what the
    // preview draws from it, not the quality of the shrink.
    EXPECT_EQ(ShrinkByArea(picture, at.width, at.height, expected), kShrinkDone);
    for (int k = 0; k < 5; ++k) {
      Tick(1);
      GdiFlush();
      // Compared before the reference steps on, so tick 0 must show the shrink unfiltered.
      mismatches.push_back(Mismatches(CaptureFrame(dialog_), expected, at.x, at.y, false));
      EXPECT_EQ(testing::ReferenceSobelStep(expected), 0);
    }
    Click(IDCANCEL);
    return true;
  });
  Run();
  ASSERT_EQ(mismatches.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(mismatches[k], 0) << "tick " << k;
}

// Filters the shrunk picture for 60 ticks and then measures the share of pixels that are not
// black. The share is used because exact pixels are checked elsewhere; here it only matters that
// the preview does not go dark.
TEST_F(ConfigDialog, ShrunkPreviewOfThinEdgesStaysLitWhileDissolving) {
  // Four times the frame: each frame pixel stands for 16 of the picture's.
  DibImage picture;
  int frame_width = 0;
  {
    HostDriver look;
    look.Then([&] {
      HWND d = FindWindowW(L"#32770", kDialogCaption);
      if (d == nullptr) return false;
      RECT client;
      GetClientRect(GetDlgItem(d, IDC_PREVIEW_FRAME), &client);
      frame_width = client.right;
      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    look.Run("/c");
  }
  // Four frame widths by two: fitted to the width, the picture shrinks to a quarter in both
  // directions.
  ASSERT_GT(picture.Create(4 * frame_width, 2 * frame_width, kPixelColour), 0);
  PaintNoise(picture, 7);
  WriteIni("TimeOut=0\r\nFilePath=" + Save(picture, "shrunk") + "\r\n");
  double lit_share = 0;
  Driver().Then([&] {
    SendDlgItemMessageW(dialog_, IDC_PREVIEW_ON, BM_CLICK, 0, 0);
    for (int i = 0; i < 60; ++i) Tick(1);  // three seconds of dissolving
    const Frame frame = CaptureFrame(dialog_);
    const DrawRect at = FitRectangle(picture.Width(), picture.Height(), frame.width, frame.height);
    int lit = 0, all = 0;
    // Leaves out the one-pixel border of the drawn picture, so its edge does not influence the
    // share.
    for (int y = at.y + 1; y < at.y + at.height - 1; ++y) {
      for (int x = 1; x < frame.width - 1; ++x, ++all) lit += frame.At(x, y) != 0;
    }
    // With no pixel counted the share stays 0 and the test fails, instead of dividing by zero.
    lit_share = all > 0 ? static_cast<double>(lit) / all : 0;
    Click(IDCANCEL);
    return true;
  });
  Run();
  EXPECT_GT(lit_share, 0.5) << "the shrunk edges keep the frame lit";
}

}  // namespace
}  // namespace mirvak
