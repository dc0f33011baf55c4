// The built MirvakScr.scr, read as a file and as a resource module: dialog 2003, the
// strings, icons, version and manifest, and what the program imports.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSection;

using mirvak::testing::ScrPath;

// The identifiers the code uses are the ones Windows and the settings expect.
static_assert(IDS_SAVER_NAME == 1, "Windows lists the saver by string 1");
static_assert(IDS_SETTINGS_FILE == 1001 && IDS_SETTINGS_SECTION == 1007, "settings strings");
static_assert(IDI_SAVER_WINDOW == 100, "window class icon");
static_assert(IDD_CONFIGURE == 2003, "configuration dialog");
// These numbers return as plain literals in kDialogControls below. A constant changed in the
// header alone stops the build here, before the code and the template can disagree about a
// control.
static_assert(IDC_SECONDS == 1000 && IDC_FILE_PATH == 1001 && IDC_BROWSE == 1010, "dialog fields");
static_assert(IDC_VIEW_FIT == 1100 && IDC_VIEW_CENTRED == 1101 && IDC_VIEW_TILED == 1102 &&
                  IDC_VIEW_GRID == 1103 && IDC_VIEW_MOVING == 1104 && IDC_VIEW_RANDOM == 1105,
              "view mode i is button 1100 + i");
static_assert(IDC_BLT_AS_IS == 1110 && IDC_BLT_INVERTED == 1111, "transfer buttons");
static_assert(IDC_PREVIEW_ON == 1200 && IDC_PREVIEW_FRAME == 1201 && IDC_PICTURE_SIZE == 1300, "preview");

// Resource types, wide (the programs are built without UNICODE).
const wchar_t* const kIconType = MAKEINTRESOURCEW(3);
// Type 5 is RT_DIALOG. Without UNICODE that macro has a narrow pointer type, which FindResourceW
// would not accept.
const wchar_t* const kDialogType = MAKEINTRESOURCEW(5);
const wchar_t* const kIconGroupType = MAKEINTRESOURCEW(14);
const wchar_t* const kManifestType = MAKEINTRESOURCEW(24);

// Maps the .scr once for the whole suite and shares the handle between tests, which only read from
// it. Resource() hands out copies, so nothing a test keeps depends on the mapping.
class ScrModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As a data file the module is mapped without running its entry point or loading its imports;
    // resource calls work on such a handle.
    module_ = LoadLibraryExW(ScrPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  // Checked before each test because a null module would make FindResourceW search the test
  // program itself instead of the .scr.
  void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load the .scr"; }

  // The bytes of a resource, empty when it is missing.
  static std::vector<uint8_t> Resource(const wchar_t* type, const wchar_t* name) {
    // FindResourceW takes the name before the type, the reverse of this helper's own parameters.
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) {
      return {};
    }
    const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
    return std::vector<uint8_t>(data, data + SizeofResource(module_, found));
  }

  static HMODULE module_;
};

HMODULE ScrModule::module_ = nullptr;

// ---- Dialog 2003 -------------------------------------------------------------------

// Reads a dialog template (the classic form) field by field.
class TemplateReader {
 public:
  explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // Reads little-endian and advances by two. Past the end it returns 0, stays where it is and sets
  // a flag that is never cleared, so a caller can read a whole template and check overrun() once
  // at the end.
  uint16_t Word() {
    if (at_ + 2 > bytes_.size()) {
      overrun_ = true;
      return 0;
    }
    const uint16_t v = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  uint32_t Dword() {
    // The low word is read in its own statement because the order of two Word() calls within one
    // expression is unspecified. Bytes 01 00 02 00 give 0x00020001.
    const uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  // A text, or an ordinal written as "#n".
  std::wstring TextOrOrdinal() {
    // The first word decides the form: 0xFFFF announces an ordinal, so FFFF 0080 becomes "#128". A
    // first word of 0 is an empty text and takes up just that word, which is also how a missing
    // menu or class is stored.
    const uint16_t first = Word();
    if (first == 0xFFFF) {
      return L"#" + std::to_wstring(Word());
    }
    std::wstring text;
    for (uint16_t c = first; c != 0 && !overrun_; c = Word()) {
      text.push_back(static_cast<wchar_t>(c));
    }
    return text;
  }
  // Rounds up to a multiple of four, counted from the start of the resource: 18 becomes 20, and 20
  // stays 20.
  void AlignToDword() { at_ = (at_ + 3) & ~static_cast<size_t>(3); }
  bool overrun() const { return overrun_; }

 private:
  // Borrowed, not copied: the vector passed to the constructor must outlive the reader.
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool overrun_ = false;
};

struct ControlSpec {
  // The template stores a 16-bit identifier, so -1 is compared as 0xFFFF.
  int id;  // -1 for controls without an identifier
  const wchar_t* window_class;
  const wchar_t* text;
  // Position and size in dialog units, which scale with the dialog font; they are not pixels.
  int16_t x, y, cx, cy;
  uint32_t style;  // besides WS_CHILD | WS_VISIBLE, which every control has
};

constexpr uint32_t kStaticLabel = SS_LEFT | WS_GROUP;
constexpr uint32_t kEditField = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// WS_GROUP starts a radio group that runs until the next control with WS_GROUP. Thus 1100 to 1105
// exclude one another, 1110 starts the second group, and the label after 1111 ends it. Dropping
// the flag from 1110 would merge both choices into one.
constexpr uint32_t kFirstRadio = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;

// Dialog 2003 control by control, in template (and tab) order.
const ControlSpec kDialogControls[] = {
    {1002, L"#130", L"ファイルまたはフォルダー", 7, 5, 223, 8, kStaticLabel},
    {1001, L"#129", L"", 7, 15, 161, 14, kEditField},
    {1010, L"#128", L"参照", 171, 15, 27, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {1011, L"#128", L"ﾌｫﾙﾀﾞｰ", 201, 15, 29, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {-1, L"#128", L"表示方法", 7, 35, 73, 73, BS_GROUPBOX},
    {1100, L"#128", L"画面にあわせる", 15, 45, 60, 10, kFirstRadio},
    {1101, L"#128", L"中央に表示", 15, 55, 50, 10, BS_AUTORADIOBUTTON},
    {1102, L"#128", L"タイル表示", 15, 65, 47, 10, BS_AUTORADIOBUTTON},
    {1103, L"#128", L"格子", 15, 75, 45, 10, BS_AUTORADIOBUTTON},
    {1104, L"#128", L"動かす", 15, 85, 45, 10, BS_AUTORADIOBUTTON},
    {1105, L"#128", L"ランダム", 15, 95, 45, 10, BS_AUTORADIOBUTTON},
    {-1, L"#128", L"転送方法", 85, 35, 60, 33, BS_GROUPBOX},
    {1110, L"#128", L"そのまま", 91, 45, 50, 10, kFirstRadio},
    {1111, L"#128", L"色反転", 91, 55, 50, 10, BS_AUTORADIOBUTTON},
    {-1, L"#130", L"元に戻す秒数(秒）", 85, 80, 70, 8, kStaticLabel},
    {1000, L"#129", L"", 85, 90, 50, 14, kEditField},
    {1200, L"#128", L"プレビュー", 165, 34, 65, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {1201, L"#130", L"", 165, 45, 65, 65, SS_BITMAP | SS_SUNKEN},
    {1300, L"#130", L"", 165, 113, 60, 8, kStaticLabel},
    {1, L"#128", L"OK", 90, 110, 30, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {2, L"#128", L"ｷｬﾝｾﾙ", 125, 110, 30, 14, BS_PUSHBUTTON | WS_TABSTOP},
};

// Each read moves the reader on, so the order of the expectations is the layout of the template
// itself: fixed header, menu, class, caption, font, then the controls. Adding, removing or
// reordering a read shifts everything after it.
TEST_F(ScrModule, Dialog2003MatchesItsTemplateControlByControl) {
  const std::vector<uint8_t> bytes = Resource(kDialogType, MAKEINTRESOURCEW(2003));
  ASSERT_FALSE(bytes.empty());
  TemplateReader t(bytes);
  // An extended template begins with the words 1 and 0xFFFF, which would read here as 0xFFFF0001
  // and fail the style check.
  const uint32_t style = t.Dword();
  EXPECT_EQ(style, static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(style & WS_VISIBLE, 0u);
  EXPECT_EQ(t.Dword(), 0u);  // extended style
  const uint16_t count = t.Word();
  EXPECT_EQ(t.Short(), 0);
  EXPECT_EQ(t.Short(), 0);
  EXPECT_EQ(t.Short(), 237);
  EXPECT_EQ(t.Short(), 130);
  EXPECT_EQ(t.TextOrOrdinal(), L"");  // no menu
  EXPECT_EQ(t.TextOrOrdinal(), L"");  // the standard dialog class
  EXPECT_EQ(t.TextOrOrdinal(), L"MIRVAK Screen Saver 設定");
  // Point size and face name are present only because the style has DS_SETFONT; without it the
  // controls would start here.
  EXPECT_EQ(t.Word(), 9);
  EXPECT_EQ(t.TextOrOrdinal(), L"ＭＳ Ｐゴシック");
  const size_t expected_count = sizeof(kDialogControls) / sizeof(kDialogControls[0]);
  // Fatal, because the loop below trusts the expected count and would otherwise read past the last
  // control or stop before it.
  ASSERT_EQ(count, expected_count);
  for (size_t i = 0; i < expected_count; ++i) {
    const ControlSpec& c = kDialogControls[i];
    // Every control starts on a 4-byte boundary, while the texts before it may end on an odd word.
    // Without this step the padding would be read as part of the style.
    t.AlignToDword();
    const uint32_t control_style = t.Dword();
    EXPECT_EQ(control_style, c.style | WS_CHILD | WS_VISIBLE) << "control " << i << " (" << c.id << ")";
    EXPECT_EQ(t.Dword(), 0u) << "control " << i;
    EXPECT_EQ(t.Short(), c.x) << "control " << i;
    EXPECT_EQ(t.Short(), c.y) << "control " << i;
    EXPECT_EQ(t.Short(), c.cx) << "control " << i;
    EXPECT_EQ(t.Short(), c.cy) << "control " << i;
    EXPECT_EQ(t.Word(), static_cast<uint16_t>(c.id)) << "control " << i;
    EXPECT_EQ(t.TextOrOrdinal(), c.window_class) << "control " << i;
    EXPECT_EQ(t.TextOrOrdinal(), c.text) << "control " << i;
    // A nonzero size would mean extra bytes before the next control, which this loop does not
    // skip.
    EXPECT_EQ(t.Word(), 0) << "no creation data, control " << i;
  }
  // Reads past the end return 0, which could match expected zeros such as the extended style, so a
  // cut-off template needs this separate check.
  EXPECT_FALSE(t.overrun());
}

// ---- Strings, icons, version, manifest ---------------------------------------------

TEST_F(ScrModule, StringsNameTheSaverAndItsSettings) {
  const std::string section_name = kSettingsSection;
  const std::wstring section_text(section_name.begin(), section_name.end());  // ASCII only
  const struct {
    UINT id;
    const wchar_t* text;
  } strings[] = {{1, L"MIRVAK Screen Saver"},
                 {1001, L"MirvakSr.ini"},
                 {1007, section_text.c_str()}};
  for (const auto& s : strings) {
    wchar_t text[128] = {};
    // LoadStringW returns the length without the terminator, and 0 for a missing string. The 128
    // characters of room let the comparison see the full text.
    EXPECT_GT(LoadStringW(module_, s.id, text, 128), 0) << s.id;
    EXPECT_STREQ(text, s.text) << s.id;
  }
  // The settings read them into 13 and 40 bytes: both fit whole.
  char file[13];
  char section[40];
  // Twelve characters and the terminator fill the 13 bytes exactly. A longer name would be cut and
  // still return 12, so it is the wide comparison above that rules one out.
  EXPECT_EQ(LoadStringA(module_, 1001, file, 13), 12);
  EXPECT_STREQ(file, "MirvakSr.ini");
  EXPECT_EQ(LoadStringA(module_, 1007, section, 40), 32);
  EXPECT_STREQ(section, kSettingsSection);
}

#pragma pack(push, 2)
// One entry of an icon group as stored in a resource: 14 bytes. Default packing would pad it to 16
// and put every entry after the first out of step.
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ScrModule, IconGroupsMyiconAnd100HoldTheDrawnIcon) {
  const wchar_t* const groups[] = {L"MYICON", MAKEINTRESOURCEW(100)};
  for (const wchar_t* name : groups) {
    const std::vector<uint8_t> group = Resource(kIconGroupType, name);
    ASSERT_GE(group.size(), 6u);
    // The group header is three words, and the third, at offset 4, is the number of entries. Four
    // entries make 6 + 4 x 14 = 62 bytes.
    const uint16_t count = static_cast<uint16_t>(group[4] | (group[5] << 8));
    ASSERT_EQ(group.size(), 6u + count * sizeof(IconGroupEntry));
    std::vector<int> sizes;
    for (uint16_t i = 0; i < count; ++i) {
      IconGroupEntry entry;
      // Copied out rather than cast, since entries start at 6 + 14 x i, which need not suit the
      // alignment of the structure.
      std::memcpy(&entry, group.data() + 6 + i * sizeof(IconGroupEntry), sizeof(entry));
      sizes.push_back(entry.width);
      EXPECT_EQ(entry.width, entry.height);
      EXPECT_EQ(entry.bit_count, 32);
      // An entry refers to its picture by resource identifier; the picture is a separate icon
      // resource whose size must agree with the entry.
      const std::vector<uint8_t> image = Resource(kIconType, MAKEINTRESOURCEW(entry.id));
      EXPECT_EQ(image.size(), entry.bytes);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48}));
  }

  // The 32-pixel picture: transparent rounded corners, an opaque and varied inside.
  HICON icon = static_cast<HICON>(LoadImageW(module_, L"MYICON", IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo creates new colour and mask bitmaps that belong to the caller, hence the two
  // DeleteObject calls besides DestroyIcon.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO bmi = testing::ThirtyTwoBitInfo(32, 32, true);
  std::vector<uint32_t> pixels(32 * 32);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, 32, pixels.data(), &bmi, DIB_RGB_COLORS), 32);
  ReleaseDC(nullptr, dc);
  // The top byte of each pixel is its alpha. The indices are row x 32 + column: 0 and 1023 are
  // opposite corners, 528 is the middle.
  EXPECT_EQ(pixels[0] >> 24, 0u);
  EXPECT_EQ(pixels[31 * 32 + 31] >> 24, 0u);
  EXPECT_EQ(pixels[16 * 32 + 16] >> 24, 255u);
  std::vector<uint32_t> colours;
  for (uint32_t p : pixels) {
    // Collects each fully opaque colour once, so half-transparent edge pixels cannot raise the
    // count. The linear search is cheap enough for 1024 pixels.
    if ((p >> 24) == 255 && std::find(colours.begin(), colours.end(), p) == colours.end()) {
      colours.push_back(p);
    }
  }
  EXPECT_GT(colours.size(), 50u);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST_F(ScrModule, VersionNamesTheSaver) {
  const std::wstring path = ScrPath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The returned pointer points into block, as do the string values below, so block must stay
  // alive and unchanged while they are used.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major version in the high word, minor in the low word: 1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } strings[] = {{L"FileDescription", L"MIRVAK Screen Saver"},
                 {L"ProductName", L"MIRVAK Screen Saver"},
                 {L"OriginalFilename", L"MirvakScr.scr"}};
  for (const auto& s : strings) {
    wchar_t* value = nullptr;
    // The key is language 0000 (neutral) followed by code page 04B0, which is 1200, Unicode.
    // Strings filed under another language would not be found.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004B0\\") + s.key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << s.key;
    EXPECT_STREQ(value, s.value);
  }
}

// The counter travels as the LONG_PTR argument. Returning FALSE would end the enumeration at the
// first name and hide a second manifest.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TEST_F(ScrModule, OneManifestWithDpiAwarenessControlsSixAndUtf8) {
  int manifests = 0;
  EnumResourceNamesW(module_, kManifestType, CountName, reinterpret_cast<LONG_PTR>(&manifests));
  EXPECT_EQ(manifests, 1);
  // Windows takes a program's manifest from name 1; with the count above, this is also the only
  // one.
  const std::vector<uint8_t> bytes = Resource(kManifestType, MAKEINTRESOURCEW(1));
  const std::string manifest(bytes.begin(), bytes.end());
  const char* required[] = {
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
      "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
      "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>",
      "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
  };
  // A plain text search, so a manifest with other spacing or attribute order fails even if it
  // means the same.
  for (const char* text : required) {
    EXPECT_NE(manifest.find(text), std::string::npos) << text;
  }
  // An execution level would switch off the file virtualisation the settings rely on.
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
}

// ---- The program file --------------------------------------------------------------

class PeFile {
 public:
  // A file that cannot be opened leaves bytes empty instead of reporting an error; the tests check
  // the size before they rely on the contents.
  explicit PeFile(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr) {
      return;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
  }
  uint32_t U32(size_t at) const {
    // Out of range gives 0, which also ends the zero-terminated table walks in ReadImports. The
    // top byte is widened before the shift because a value of 0x80 or more would not fit a signed
    // int.
    return at + 4 <= bytes.size() ? static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                                          (static_cast<uint32_t>(bytes[at + 3]) << 24))
                                  : 0;
  }
  uint16_t U16(size_t at) const {
    return at + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
  }
  std::string Text(size_t at) const {
    std::string s;
    while (at < bytes.size() && bytes[at] != 0) {
      s.push_back(static_cast<char>(bytes[at++]));
    }
    return s;
  }
  std::vector<uint8_t> bytes;
};

// The DLLs and functions the program imports, read from its import table.
struct Imports {
  std::vector<std::string> dlls;
  std::vector<std::string> functions;
};

// Follows the headers to the import directory, then walks two nested tables: one descriptor per
// DLL, and within it one entry per function. The offsets are those of the 32-bit format.
Imports ReadImports(const PeFile& pe, uint16_t* machine, uint16_t* subsystem) {
  Imports imports;
  // Offset 0x3C holds the position of the PE signature. The 4-byte signature and the 20-byte file
  // header put the optional header at nt + 24.
  const uint32_t nt = pe.U32(0x3C);
  *machine = pe.U16(nt + 4);
  const uint16_t sections = pe.U16(nt + 6);
  const uint16_t optional_size = pe.U16(nt + 20);
  const size_t optional = nt + 24;
  *subsystem = pe.U16(optional + 68);
  // In the 32-bit optional header the data directories start at offset 96 and take 8 bytes each,
  // so the import entry is at 104.
  const uint32_t import_rva = pe.U32(optional + 96 + 8);  // data directory 1
  const size_t section_table = optional + optional_size;
  // Translates a memory address into a file position through the section that holds it: with a
  // section at 0x5000 stored at 0x3000, 0x5120 becomes 0x3120. An address in no section gives the
  // file size, where all reads return 0 or an empty text.
  auto file_offset = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < sections; ++i) {
      const size_t s = section_table + i * 40u;
      const uint32_t virtual_address = pe.U32(s + 12);
      const uint32_t virtual_size = pe.U32(s + 8);
      const uint32_t raw = pe.U32(s + 20);
      if (rva >= virtual_address && rva < virtual_address + virtual_size) {
        return raw + (rva - virtual_address);
      }
    }
    return pe.bytes.size();
  };
  // Descriptors are 20 bytes with the DLL name's address at offset 12; a zero there marks the end
  // of the table.
  for (size_t d = file_offset(import_rva); pe.U32(d + 12) != 0; d += 20) {
    imports.dlls.push_back(pe.Text(file_offset(pe.U32(d + 12))));
    // Prefers the lookup table and falls back to the address table at offset 16, which holds the
    // same entries in the file when a linker leaves out the first.
    const uint32_t thunks = pe.U32(d) != 0 ? pe.U32(d) : pe.U32(d + 16);
    for (size_t t = file_offset(thunks); pe.U32(t) != 0; t += 4) {
      const uint32_t entry = pe.U32(t);
      // The high bit marks an import by ordinal, which has no name to record. Otherwise the entry
      // points to a 2-byte hint followed by the name, hence the + 2.
      if ((entry & 0x80000000u) == 0) {
        imports.functions.push_back(pe.Text(file_offset(entry) + 2));
      }
    }
  }
  return imports;
}

TEST(ScrFile, IsA32BitGuiProgramImportingOnlySystemDlls) {
  const PeFile pe(ScrPath());
  ASSERT_GT(pe.bytes.size(), 1024u);
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  const Imports imports = ReadImports(pe, &machine, &subsystem);
  EXPECT_EQ(machine, 0x014C);  // i386
  EXPECT_EQ(subsystem, 2);     // Windows GUI
  // ole32 for the Windows Imaging Component, which opens every picture but a plain BMP.
  const char* allowed[] = {"KERNEL32.dll", "USER32.dll", "GDI32.dll", "COMDLG32.dll", "WINMM.dll", "msvcrt.dll",
                           "ole32.dll"};
  // An empty list would pass the loop below without checking anything.
  ASSERT_FALSE(imports.dlls.empty());
  for (const std::string& dll : imports.dlls) {
    bool known = false;
    for (const char* a : allowed) {
      // Compared without regard to case, because linkers differ in how they write DLL names and
      // Windows ignores the case.
      known = known || lstrcmpiA(dll.c_str(), a) == 0;
    }
    EXPECT_TRUE(known) << dll;
  }
  // These two also show that function names were really read, without which the absence checks
  // below would prove nothing.
  EXPECT_NE(std::find(imports.functions.begin(), imports.functions.end(), "DialogBoxParamW"), imports.functions.end());
  EXPECT_NE(std::find(imports.functions.begin(), imports.functions.end(), "CoCreateInstance"), imports.functions.end());
  // The saver never keeps the display awake and never moves or injects input.
  const char* forbidden[] = {"SetThreadExecutionState", "SetCursorPos", "ClipCursor", "SendInput",
                             "mouse_event", "keybd_event", "PowerSetRequest"};
  for (const char* name : forbidden) {
    EXPECT_EQ(std::find(imports.functions.begin(), imports.functions.end(), name), imports.functions.end()) << name;
  }
}

// Both 32-bit programs users run may use the 4 GB that 64-bit Windows and Wine give a
// large-address-aware program (IMAGE_FILE_LARGE_ADDRESS_AWARE in the file header).
TEST(ScrFile, TheSaverAndTheToolAreLargeAddressAware) {
  const std::wstring scr = ScrPath();
  // The tool is looked for relative to the saver's folder: out\MirvakScr.scr leads to
  // out\tools\mirvak\mirvak.exe. The path must use backslashes.
  const std::wstring tool = scr.substr(0, scr.find_last_of(L'\\')) + L"\\tools\\mirvak\\mirvak.exe";
  for (const std::wstring& path : {scr, tool}) {
    const PeFile pe(path);
    ASSERT_GT(pe.bytes.size(), 1024u);
    const uint32_t nt = pe.U32(0x3C);
    ASSERT_EQ(pe.U32(nt), 0x00004550u);  // "PE\0\0"
    EXPECT_EQ(pe.U16(nt + 4), 0x014C);   // i386
    // The characteristics word is the last field of the file header, 18 bytes after the machine
    // field at nt + 4.
    EXPECT_NE(pe.U16(nt + 22) & 0x0020, 0) << std::string(path.begin(), path.end());
  }
}

}  // namespace
}  // namespace mirvak
