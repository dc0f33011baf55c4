// The Windows Installer package as an administrator deploys it: msiexec /i ... /qn in the
// test prefix puts the saver into the folder Windows looks in for a 32-bit .scr and
// registers the package in "Programs and Features"; the installed .scr runs full screen
// and ends on a key with exit code 0; the removal through the registered product leaves
// no file and no key of ours. The current screen saver is set only when asked and cleared
// only while it is still ours, and the settings file stays unless its removal is asked.
// CONFIGURE=1 opens the installed saver's settings. The package is the test-signed one,
// so the programs installed are signed ones.
#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

constexpr DWORD kPatienceMs = 60000;  // only ends a case that would otherwise hang

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Folder(path);
}

// The package this test program was built beside.
std::wstring PackagePath() { return ProgramFolder() + L"\\test-signed\\" MIRVAK_TEST_PACKAGE; }
std::wstring StagedFile(const wchar_t* name) { return ProgramFolder() + L"\\test-signed\\stage\\" + name; }

// Where Windows keeps 32-bit screen savers: SysWOW64 on 64-bit Windows, System32 on 32-bit.
std::wstring SaverFolder() {
  wchar_t path[MAX_PATH];
  if (GetSystemWow64DirectoryW(path, MAX_PATH) == 0) GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring ShellFolder(int id) {
  wchar_t path[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// Windows Installer puts a per-machine package's Start-menu entries in the common
// programs folder; Wine's puts them in the installing user's whatever ALLUSERS says.
std::wstring MenuFolder() {
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return ShellFolder(wine ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS) + L"\\MirvakScr";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The file's bytes; empty when it cannot be read. Wide, as the paths may hold any name.
std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  std::FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::FILE* f = _wfopen(path.c_str(), L"wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// Runs a command line to its end: its exit code, or STILL_ACTIVE when it hangs.
DWORD RunToEnd(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return STILL_ACTIVE;
  }
  const DWORD code = testing::WaitForExitPumping(info.hProcess, kPatienceMs);
  if (code == STILL_ACTIVE) TerminateProcess(info.hProcess, 99);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A string value; empty when the key or the value is missing.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return L"";
  return value;
}

bool ValueExists(HKEY root, const wchar_t* key, const wchar_t* name) {
  return RegGetValueW(root, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void WriteString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The "Programs and Features" entry whose DisplayName is MirvakScr: its key's name (the
// product code), or empty.
std::wstring UninstallEntry() {
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &uninstall) != ERROR_SUCCESS) return L"";
  std::wstring found;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (ReadString(uninstall, name, L"DisplayName") == L"MirvakScr") found = name;
  }
  RegCloseKey(uninstall);
  return found;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Exists(PackagePath())) << Narrow(PackagePath());
    ASSERT_TRUE(UninstallEntry().empty()) << "a MirvakScr is installed already";
    ini_ = testing::SettingsIniPath();
    kept_ini_ = testing::ReadWholeFile(ini_);
    kept_saver_ = ReadString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE");
    DeleteFileA(ini_.c_str());
  }
  void TearDown() override {
    // A case that failed half-way does not leave the package behind for the next.
    const std::wstring product = UninstallEntry();
    if (!product.empty()) RunToEnd(L"msiexec /x " + product + L" /qn");
    DeleteFileA(ini_.c_str());
    if (!kept_ini_.empty()) testing::WriteWholeFile(ini_, kept_ini_);
    if (kept_saver_.empty()) {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE");
    } else {
      WriteString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE", kept_saver_);
    }
  }

  const std::wstring scr_ = SaverFolder() + L"\\MirvakScr.scr";
  const std::wstring program_folder_ = ShellFolder(CSIDL_PROGRAM_FILES) + L"\\MirvakScr";
  const std::wstring menu_folder_ = MenuFolder();
  std::string ini_;
  std::string kept_ini_;
  std::wstring kept_saver_;
};

TEST_F(Installer, InstallsRunsAndRemovesEverythingOfItsOwn) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE");
  testing::WriteSaverSetting("TimeOut", "400");
  ASSERT_EQ(RunToEnd(L"msiexec /i \"" + PackagePath() + L"\" /qn SETSAVER=1"), 0u);

  // The signed programs, byte for byte, where Windows and the Start menu look for them.
  const std::string installed_scr = ReadBytes(scr_);
  EXPECT_FALSE(installed_scr.empty()) << Narrow(scr_);
  EXPECT_TRUE(installed_scr == ReadBytes(StagedFile(L"MirvakScr.scr"))) << Narrow(scr_) << " differs";
  EXPECT_TRUE(ReadBytes(program_folder_ + L"\\mirvak.exe") == ReadBytes(StagedFile(L"mirvak.exe")))
      << "mirvak.exe differs";
  EXPECT_TRUE(Exists(program_folder_ + L"\\MirvakScr.txt"));
  EXPECT_TRUE(Exists(menu_folder_ + L"\\MirvakScr - Read me.lnk")) << Narrow(menu_folder_);
  EXPECT_TRUE(Exists(menu_folder_ + L"\\MirvakScr settings.lnk"));
  const std::wstring product = UninstallEntry();
  ASSERT_FALSE(product.empty()) << "no Programs and Features entry";
  EXPECT_EQ(MsiQueryProductStateW(product.c_str()), INSTALLSTATE_DEFAULT);
  EXPECT_NE(ReadString(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey) + L"\\" + product, L"UninstallString")
                .find(L"MsiExec.exe /X"),
            std::wstring::npos);
  EXPECT_EQ(CompareStringOrdinal(ReadString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE").c_str(), -1,
                                 scr_.c_str(), -1, TRUE),
            CSTR_EQUAL)
      << Narrow(ReadString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE"));

  // The installed saver, started as Windows starts it, ends on a key with exit code 0.
  std::wstring line = L"\"" + scr_ + L"\" /s";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION saver{};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &saver));
  HWND window = nullptr;
  for (int i = 0; i < 400 && window == nullptr; ++i) {
    window = FindWindowW(L"WindowsScreenSaverClass", nullptr);
    if (window == nullptr) testing::PumpMessages(25);
  }
  EXPECT_NE(window, nullptr);
  for (int i = 0; i < 80 && GetForegroundWindow() != window; ++i) testing::PumpMessages(25);
  testing::PumpMessages(600);
  testing::PressKey('A');
  const DWORD saver_code = testing::WaitForExitPumping(saver.hProcess, kPatienceMs);
  if (saver_code == STILL_ACTIVE) TerminateProcess(saver.hProcess, 99);
  CloseHandle(saver.hThread);
  CloseHandle(saver.hProcess);
  EXPECT_EQ(saver_code, 0u);

  // Removed through its entry: nothing of ours is left but the user's settings file.
  ASSERT_EQ(RunToEnd(L"msiexec /x " + product + L" /qn"), 0u);
  EXPECT_FALSE(Exists(scr_));
  EXPECT_FALSE(Exists(program_folder_));
  EXPECT_FALSE(Exists(menu_folder_));
  EXPECT_TRUE(UninstallEntry().empty());
  EXPECT_EQ(MsiQueryProductStateW(product.c_str()), INSTALLSTATE_UNKNOWN) << "still registered";
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE"));
  EXPECT_NE(testing::ReadWholeFile(ini_).find("TimeOut=400"), std::string::npos) << "settings file removed";
}

TEST_F(Installer, OpensSettingsKeepsTheUsersSaverAndRemovesSettingsWhenAsked) {
  const std::wstring other = SaverFolder() + L"\\other.scr";
  WriteString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE", other);
  testing::WriteSaverSetting("TimeOut", "400");
  // The copy Windows' file virtualisation keeps of it for a user who saved the settings
  // without elevation.
  const std::wstring store = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\VirtualStore";
  const bool made_store = CreateDirectoryW(store.c_str(), nullptr) != 0;
  const bool made_store_windows = CreateDirectoryW((store + L"\\Windows").c_str(), nullptr) != 0;
  const std::wstring copy = store + L"\\Windows\\MirvakSr.ini";
  ASSERT_TRUE(WriteBytes(copy, "[Screen Saver.MIRVAK Screen Saver]\r\nTimeOut=400\r\n"));
  ASSERT_EQ(RunToEnd(L"msiexec /i \"" + PackagePath() + L"\" /qn CONFIGURE=1"), 0u);
  EXPECT_TRUE(Exists(scr_));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE"), other) << "set without SETSAVER=1";

  // CONFIGURE=1 opened the installed saver's settings; Cancel closes them with exit code 0.
  HWND dialog = nullptr;
  for (int i = 0; i < 400 && dialog == nullptr; ++i) {
    dialog = FindWindowW(L"#32770", L"MIRVAK Screen Saver 設定");
    if (dialog == nullptr) Sleep(25);
  }
  ASSERT_NE(dialog, nullptr) << "no settings dialog";
  DWORD dialog_process_id = 0;
  GetWindowThreadProcessId(dialog, &dialog_process_id);
  HANDLE dialog_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                      dialog_process_id);
  ASSERT_NE(dialog_process, nullptr);
  wchar_t image[MAX_PATH];
  DWORD image_length = MAX_PATH;
  QueryFullProcessImageNameW(dialog_process, 0, image, &image_length);
  EXPECT_EQ(CompareStringOrdinal(image, -1, scr_.c_str(), -1, TRUE), CSTR_EQUAL) << Narrow(image);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  const DWORD dialog_code = testing::WaitForExitPumping(dialog_process, kPatienceMs);
  if (dialog_code == STILL_ACTIVE) TerminateProcess(dialog_process, 99);
  CloseHandle(dialog_process);
  EXPECT_EQ(dialog_code, 0u);

  ASSERT_EQ(RunToEnd(L"msiexec /x \"" + PackagePath() + L"\" /qn REMOVESETTINGS=1"), 0u);
  EXPECT_FALSE(Exists(scr_));
  EXPECT_TRUE(UninstallEntry().empty());
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE"), other) << "the user's saver cleared";
  EXPECT_FALSE(Exists(std::wstring(ini_.begin(), ini_.end()))) << "settings file kept";
  EXPECT_FALSE(Exists(copy)) << "the user's copy of the settings file kept";
  DeleteFileW(copy.c_str());
  if (made_store_windows) RemoveDirectoryW((store + L"\\Windows").c_str());
  if (made_store) RemoveDirectoryW(store.c_str());
}

}  // namespace
}  // namespace mirvak
