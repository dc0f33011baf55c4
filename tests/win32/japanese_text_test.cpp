// The saver's Japanese texts as they are shown: dialog 2003 through the host and the
// error boxes, exact and with a glyph for every character, whatever the locale. The
// suite also runs once in an English and once in a Japanese locale.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_driver.h"
#include "resources/resource_ids.h"
#include "win32/error_box.h"
#include "win32/screensaver_host.h"
#include "test_callbacks.h"

namespace mirvak {
namespace {

using testing::CallbackLog;
using testing::HostDriver;
using testing::callback_log;

// Characters of text that font has no glyph for (0 when it draws them all).
int MissingGlyphs(HFONT font, const std::wstring& text) {
  if (text.empty()) {
    return 0;
  }
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(text.size());
  const DWORD converted =
      GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (converted == GDI_ERROR) {
    return static_cast<int>(text.size());
  }
  int missing = 0;
  for (WORD g : glyphs) {
    missing += g == 0xFFFF ? 1 : 0;
  }
  return missing;
}

// Characters of text that the system's caption font has no glyph for.
int MissingCaptionGlyphs(const std::wstring& text) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT caption_font = CreateFontIndirectW(&metrics.lfCaptionFont);
  const int missing = MissingGlyphs(caption_font, text);
  DeleteObject(caption_font);
  return missing;
}

std::wstring WindowText(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// The dialog's controls' texts in template order.
const wchar_t* const kControlTexts[] = {
    L"ファイルまたはフォルダー", L"", L"参照", L"ﾌｫﾙﾀﾞｰ", L"表示方法", L"画面にあわせる", L"中央に表示", L"タイル表示",
    L"格子",       L"動かす",   L"ランダム", L"転送方法", L"そのまま",       L"色反転",     L"元に戻す秒数(秒）",
    L"",           L"プレビュー", L"",       L"",         L"OK",             L"ｷｬﾝｾﾙ",
};

class JapaneseText : public ::testing::Test {
 protected:
  void SetUp() override { callback_log = CallbackLog{}; }
};

TEST_F(JapaneseText, DialogShowsEveryTextWithItsGlyphs) {
  std::vector<std::wstring> texts;
  std::wstring caption;
  std::wstring face;
  std::vector<int> missing;
  int caption_missing = -1;
  callback_log.on_dialog_init = [&](HWND dialog) {
    caption = WindowText(dialog);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    GetObjectW(font, sizeof(logical), &logical);
    face = logical.lfFaceName;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      texts.push_back(WindowText(child));
      missing.push_back(MissingGlyphs(font, texts.back()));
    }
    // The caption is drawn with the system's caption font.
    caption_missing = MissingCaptionGlyphs(caption);
  };
  HostDriver driver;
  EXPECT_EQ(driver.Run("/c"), 0);
  ASSERT_EQ(callback_log.dialog_inits, 1);
  EXPECT_EQ(caption, L"MIRVAK Screen Saver 設定");
  EXPECT_EQ(face, L"ＭＳ Ｐゴシック");
  const size_t count = sizeof(kControlTexts) / sizeof(kControlTexts[0]);
  ASSERT_EQ(texts.size(), count);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(texts[i], kControlTexts[i]) << "control " << i;
    EXPECT_EQ(missing[i], 0) << "control " << i << " lacks glyphs in the dialog font";
  }
  EXPECT_EQ(caption_missing, 0) << "the caption font lacks Japanese glyphs";
}

// The dialog's controls are Unicode windows; under the UTF-8 code page the narrow calls
// the settings use carry any path.
TEST_F(JapaneseText, NarrowDialogTextIsUtf8) {
  std::string narrow;
  std::wstring wide;
  UINT code_page = 0;
  callback_log.on_dialog_init = [&](HWND dialog) {
    code_page = GetACP();
    SetDlgItemTextW(dialog, IDC_FILE_PATH, L"C:\\写真\\夕焼け.bmp");
    char text[260] = {};
    GetDlgItemTextA(dialog, IDC_FILE_PATH, text, 260);
    narrow = text;
    SetDlgItemTextA(dialog, IDC_SECONDS, "十五");
    wchar_t back[32] = {};
    GetDlgItemTextW(dialog, IDC_SECONDS, back, 32);
    wide = back;
  };
  HostDriver driver;
  EXPECT_EQ(driver.Run("/c"), 0);
  EXPECT_EQ(code_page, 65001u);
  EXPECT_EQ(narrow, "C:\\写真\\夕焼け.bmp");
  EXPECT_EQ(wide, L"十五");
}

struct ErrorText {
  const char* name;
  const char* text;
  const wchar_t* shown;
};

void PrintTo(const ErrorText& e, std::ostream* os) { *os << e.name; }

class JapaneseErrorBox : public JapaneseText, public ::testing::WithParamInterface<ErrorText> {};

TEST_P(JapaneseErrorBox, ShowsTheTextExactlyWithItsGlyphs) {
  const ErrorText e = GetParam();
  std::wstring shown;
  std::wstring title;
  int missing = -1;
  int title_missing = -1;
  HostDriver driver;
  driver.Then([&] {
    HWND box = FindWindowW(L"#32770", mirvak::kErrorBoxTitle);
    if (box == nullptr) {
      return false;
    }
    title = WindowText(box);
    HWND text = GetDlgItem(box, 0xFFFF);
    shown = WindowText(text);
    missing = MissingGlyphs(reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)), shown);
    title_missing = MissingCaptionGlyphs(title);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  int result = 0;
  driver.During([&] { result = mirvak::ShowErrorBox(nullptr, e.text); });
  EXPECT_TRUE(driver.finished);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(title, L"MirvakScrエラー");
  EXPECT_EQ(shown, e.shown);
  EXPECT_EQ(missing, 0) << "the message font lacks glyphs";
  EXPECT_EQ(title_missing, 0) << "the caption font lacks glyphs";
}

// Every message the saver and the dialog show.
INSTANTIATE_TEST_SUITE_P(
    Messages, JapaneseErrorBox,
    ::testing::Values(ErrorText{"CannotOpenImage", "イメージファイルを開けません", L"イメージファイルを開けません"},
                      ErrorText{"TwoLevelSaver", "2値画像には対応していません。", L"2値画像には対応していません。"},
                      ErrorText{"TwoLevelDialog", "2値画像には対応していません", L"2値画像には対応していません"},
                      ErrorText{"NoBitmapFile", "ビットマップファイルが指定されていません",
                                L"ビットマップファイルが指定されていません"},
                      ErrorText{"InvalidCharacters", "不正な文字が入力されました", L"不正な文字が入力されました"}),
    [](const ::testing::TestParamInfo<ErrorText>& param_info) { return std::string(param_info.param.name); });

// The English and the Japanese runs set MIRVAK_EXPECT_LOCALE; check they got that locale.
TEST(JapaneseTextLocale, IsTheOneTheRunAskedFor) {
  const char* expected = std::getenv("MIRVAK_EXPECT_LOCALE");
  if (expected == nullptr) {
    GTEST_SKIP() << "run without a chosen locale";
  }
  const LANGID language = PRIMARYLANGID(GetUserDefaultLangID());
  if (std::strcmp(expected, "ja") == 0) {
    EXPECT_EQ(language, LANG_JAPANESE);
  } else {
    EXPECT_EQ(language, LANG_ENGLISH);
  }
}

}  // namespace
}  // namespace mirvak
