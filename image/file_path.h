// File names as the program holds them (UTF-8 text) turned into what the system takes.
// On Windows a char* given to the C library is read in the ANSI code page, which is not
// UTF-8 on most systems; so every name goes to the system's wide calls as UTF-16,
// converted here exactly. Elsewhere the bytes are the name. Nothing here uses
// std::filesystem, which on Windows links libstdc++'s locale and stream machinery into
// every program that calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mirvak {

// The most UTF-16 units of a path Windows takes without the extended-length prefix
// (MAX_PATH less the terminating zero).
inline constexpr size_t kMaxPathUnits = 259;

// UTF-8 to UTF-16. False (out empty) when text is not well-formed UTF-8: overlong forms,
// surrogates, values above U+10FFFF and cut sequences are refused, never replaced.
bool Utf8ToUtf16(const char* text, size_t length, std::u16string& out);
// UTF-16 to UTF-8. False (out empty) for an unpaired surrogate.
bool Utf16ToUtf8(const char16_t* text, size_t length, std::string& out);

// How many UTF-16 units text takes, the measure of Windows' path limits; -1 when text is
// not well-formed UTF-8.
int64_t Utf16Length(const char* text);

// The form of a Windows path the system opens beyond kMaxPathUnits: "\\?\" before a
// drive path, "\\?\UNC\" in place of a server path's "\\", with '/' turned into '\'.
// A path within the limit, a relative one, one already in that form, and one holding a
// "." or ".." component (which the prefix would stop the system resolving) are returned
// as they are.
std::u16string ExtendedLengthForm(const std::u16string& path);

// UTF-16 to UTF-8 for a name the system gives: an unpaired surrogate, which Windows
// allows in names, comes back as U+FFFD instead of failing.
std::string Utf8FromSystemName(const char16_t* text, size_t length);

#ifdef _WIN32
// The name text gives as the wide calls take it: UTF-16, in the extended-length form when
// it is longer than the limit. False (path empty) when text is not well-formed UTF-8.
bool WidePathFromUtf8(const char* text, std::wstring& path);
// The same for callers that treat a name they cannot convert like a missing file.
std::wstring WidePath(const char* text);
// A name a wide call gave, as UTF-8 (see Utf8FromSystemName).
std::string Utf8FromWide(const wchar_t* name);
#endif

// fopen of a UTF-8 name (_wfopen on Windows); nullptr with errno ENOENT for a name that
// is not well-formed UTF-8.
std::FILE* OpenFileUtf8(const char* name, const char* mode);

// The size of the regular file text names, or -1 when it names none.
int64_t RegularFileSize(const char* text);

}  // namespace mirvak
