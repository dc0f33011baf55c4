/*
 * Looks up one value in INI text, checks bytes for well-formed UTF-8 and shortens UTF-8 text to a
 * byte limit. The functions work on strings in memory and share no state. The lookup returns the
 * value's bytes undecoded, so a caller can test them with IsUtf8Text before choosing how to decode
 * them. WholeUtf8Prefix does no such check and relies on its input being UTF-8.
 */
#include "saver/profile_text.h"

namespace mirvak {

namespace {

// Lines are split at '\n' alone, so '\r' counts as blank to strip CRLF endings.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Only A-Z is folded, independent of locale; bytes from 0x80 up must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                      std::string* value) {
  bool in_section = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      // A header with no ']' also ends the current section.
      in_section = close != std::string::npos && SameName(Trimmed(line.substr(1, close - 1)), section);
      continue;
    }
    // The first '=' splits the line, so a value may itself contain '='.
    const size_t equals = line.find('=');
    if (!in_section || equals == std::string::npos || !SameName(Trimmed(line.substr(0, equals)), key)) continue;
    std::string found = Trimmed(line.substr(equals + 1));
    // The size test keeps a lone quote from serving as both ends of a pair.
    if (found.size() >= 2 && (found[0] == '"' || found[0] == '\'') && found.back() == found[0]) {
      found = found.substr(1, found.size() - 2);
    }
    *value = found;
    return true;
  }
  return false;
}

bool IsUtf8Text(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t code;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07u;
    } else {
      return false;
    }
    // Must come before the loop below, which reads up to text[i + length - 1].
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    // Indexed by length, this refuses overlong forms: C0 AF decodes to 0x2F, below 0x80.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

size_t WholeUtf8Prefix(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // text[cut] is the first byte left out. For 61 E2 82 AC and a limit of 3, cut goes from 3 to 1,
  // dropping the whole three-byte character.
  size_t cut = max_bytes;
  // Back off over continuation bytes to the start of the character the cut is in.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace mirvak
