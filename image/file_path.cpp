// Exact UTF-8 and UTF-16 conversions, written out so that portable code needs no
// platform header and behaves the same in both builds.
#include "image/file_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace mirvak {

// Each pass of the loop decodes one character: the lead byte sets the payload bits, the number of
// continuation bytes and the smallest value that length may encode. The value is range-checked
// only once it is complete. Every failure clears out, so a caller never sees a half-converted
// name.
bool Utf8ToUtf16(const char* text, size_t length, std::u16string& out) {
  out.clear();
  // Enough for any input, as no sequence gives more units than it has bytes: one to three bytes
  // give one unit, four bytes give two.
  out.reserve(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned lead = bytes[i];
    uint32_t value = 0;
    size_t extra = 0;
    uint32_t smallest = 0;
    if (lead < 0x80) {
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads 0xC0 and 0xC1 are left out of this range because they could only begin overlong
      // forms of ASCII.
      value = lead & 0x1F;
      extra = 1;
      smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      value = lead & 0x0F;
      extra = 2;
      smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      value = lead & 0x07;
      extra = 3;
      smallest = 0x10000;
    } else {
      out.clear();
      return false;
    }
    // i is below length here, so the subtraction cannot wrap, and the test keeps the loop below
    // from reading past the end.
    if (extra > length - i - 1) {
      out.clear();
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        out.clear();
        return false;
      }
      value = value << 6 | (next & 0x3F);
    }
    // Catches what the lead byte alone lets through: E0 80 80 decodes to 0, below 0x800, and F4 90
    // 80 80 to 0x110000.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      out.clear();
      return false;
    }
    if (value >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      value -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(value));
    }
    i += extra + 1;
  }
  return true;
}

namespace {

// Expects a value that is no surrogate and at most U+10FFFF, which DecodeUtf16 ensures. U+20AC,
// for example, becomes E2 82 AC.
void AppendUtf8(uint32_t value, std::string& out) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | value >> 6));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | value >> 12));
    out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | value >> 18));
    out.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

// Decodes UTF-16 into out; unpaired surrogates become U+FFFD when replace is true and
// fail otherwise.
bool DecodeUtf16(const char16_t* text, size_t length, bool replace, std::string& out) {
  out.clear();
  for (size_t i = 0; i < length; ++i) {
    uint32_t value = text[i];
    // A high surrogate in the last position fails the length test and falls to the unpaired
    // branch.
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (value >= 0xD800 && value <= 0xDFFF) {
      if (!replace) {
        out.clear();
        return false;
      }
      value = 0xFFFD;
    }
    AppendUtf8(value, out);
  }
  return true;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Whether a component of path is "." or "..".
bool HasDotComponent(const std::u16string& path) {
  size_t start = 0;
  // Runs one step past the last unit so that the final component, which no separator ends, is
  // tested too.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      const size_t length = i - start;
      if ((length == 1 && path[start] == u'.') || (length == 2 && path[start] == u'.' && path[start + 1] == u'.')) {
        return true;
      }
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

bool Utf16ToUtf8(const char16_t* text, size_t length, std::string& out) {
  return DecodeUtf16(text, length, false, out);
}

int64_t Utf16Length(const char* text) {
  std::u16string wide;
  if (text == nullptr || !Utf8ToUtf16(text, std::strlen(text), wide)) return -1;
  return static_cast<int64_t>(wide.size());
}

std::u16string ExtendedLengthForm(const std::u16string& path) {
  // Past this line the path has at least 260 units, so the fixed indexes below are in range.
  if (path.size() <= kMaxPathUnits || HasDotComponent(path)) return path;
  const bool drive = path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]) &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  // A third unit of '?' or '.' marks a path already in the extended or device form, which must not
  // be prefixed again.
  const bool server = IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] != u'?' && path[2] != u'.' &&
                      !IsSeparator(path[2]);
  if (!drive && !server) return path;
  // For a server path the two leading separators are dropped first: \\host\share becomes
  // \\?\UNC\host\share.
  std::u16string extended = drive ? u"\\\\?\\" + path : u"\\\\?\\UNC\\" + path.substr(2);
  // Behind the prefix Windows no longer accepts '/' as a separator.
  for (char16_t& c : extended) {
    if (c == u'/') c = u'\\';
  }
  return extended;
}

std::string Utf8FromSystemName(const char16_t* text, size_t length) {
  std::string out;
  DecodeUtf16(text, length, true, out);
  return out;
}

#ifdef _WIN32
bool WidePathFromUtf8(const char* text, std::wstring& path) {
  path.clear();
  std::u16string wide;
  if (text == nullptr || !Utf8ToUtf16(text, std::strlen(text), wide)) return false;
  wide = ExtendedLengthForm(wide);
  // wchar_t is 16 bits on Windows, so units carry over one for one.
  path.assign(wide.begin(), wide.end());
  return true;
}

std::wstring WidePath(const char* text) {
  std::wstring path;
  // The result can be ignored because a failed conversion leaves path empty.
  WidePathFromUtf8(text, path);
  return path;
}

std::string Utf8FromWide(const wchar_t* name) {
  const std::u16string units(name, name + std::wcslen(name));
  return Utf8FromSystemName(units.data(), units.size());
}
#endif

std::FILE* OpenFileUtf8(const char* name, const char* mode) {
#ifdef _WIN32
  std::wstring path;
  // An empty name is reported as a missing file too.
  if (!WidePathFromUtf8(name, path) || path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(name, mode);  // lint: narrow-file-name (POSIX names are bytes)
#endif
}

int64_t RegularFileSize(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
#ifdef _WIN32
  std::wstring path;
  if (!WidePathFromUtf8(text, path)) return -1;
  struct _stat64 info;
  // Directories and devices give -1, like a name that cannot be found.
  if (_wstat64(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) return -1;
#else
  struct stat info;
  if (stat(text, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
#endif
  if (info.st_size < 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

}  // namespace mirvak
