// A profile (INI) file's text read the way the profile functions read it, for the one
// case they cannot serve: a value stored in a legacy code page, which they decode with
// the process's UTF-8 code page and so replace before the saver sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirvak {

// The raw bytes of key in section, as the profile functions find it: the first line
// "key=value" after the line "[section]", names compared without regard to ASCII case,
// blanks around names and value dropped, and one pair of matching quotes around the
// value removed. false when the section or the key is not there.
bool FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                      std::string* value);

// True when text is well-formed UTF-8: every sequence complete, none longer than it
// needs, no surrogate and nothing beyond U+10FFFF.
bool IsUtf8Text(const std::string& text);

// The length of the longest prefix of the UTF-8 text that has at most max_bytes bytes
// and ends on a character boundary.
size_t WholeUtf8Prefix(const std::string& text, size_t max_bytes);

}  // namespace mirvak
