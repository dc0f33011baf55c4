// Sets the typeface of window captions, menus, status bars and message boxes, and
// stores it in the user's profile: set_ui_font [face], IPAPGothic when none is given.
// Wine's default faces have no Japanese characters and Wine links in no other font,
// so a test prefix runs this once to show Japanese captions and message texts.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

void SetFace(LOGFONTW* font, const wchar_t* face) {
  std::wcsncpy(font->lfFaceName, face, LF_FACESIZE - 1);
  font->lfFaceName[LF_FACESIZE - 1] = L'\0';
  font->lfCharSet = DEFAULT_CHARSET;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const wchar_t* face = (argv != nullptr && argc > 1) ? argv[1] : L"IPAPGothic";
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    return 1;
  }
  SetFace(&metrics.lfCaptionFont, face);
  SetFace(&metrics.lfSmCaptionFont, face);
  SetFace(&metrics.lfMenuFont, face);
  SetFace(&metrics.lfStatusFont, face);
  SetFace(&metrics.lfMessageFont, face);
  const BOOL stored = SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(metrics), &metrics,
                                            SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  if (argv != nullptr) {
    LocalFree(argv);
  }
  return stored ? 0 : 1;
}
