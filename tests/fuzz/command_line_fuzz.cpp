// libFuzzer target: the saver's command-line parser on any text, against a second
// reading of the same rules written another way (over a string, the handle summed in
// 64 bits and cut to 32 at the end). Any difference traps; the sanitizers watch for
// reads past the text's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "saver/command_line.h"

namespace {

using mirvak::SaverCommand;
using mirvak::SaverMode;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The rules: blanks, then '/' or '-', then s, p, a or c in either case; then blanks, an
// optional ':' and blanks, then decimal digits, of which the low 32 bits count.
SaverCommand Expected(const std::string& text) {
  SaverCommand command{SaverMode::kConfigure, 0, 0, 0};
  size_t i = 0;
  while (i < text.size() && Blank(text[i])) ++i;
  if (i >= text.size() || (text[i] != '/' && text[i] != '-')) return command;
  ++i;
  if (i >= text.size()) return command;
  const std::string letters = "sSpPaAcC";
  const size_t letter = letters.find(text[i]);
  if (letter == std::string::npos) return command;
  const SaverMode modes[] = {SaverMode::kFullScreen, SaverMode::kPreview, SaverMode::kPassword,
                             SaverMode::kConfigure};
  command.mode = modes[letter / 2];
  command.configure_switch = letter / 2 == 3 ? 1 : 0;
  ++i;
  while (i < text.size() && Blank(text[i])) ++i;
  if (i < text.size() && text[i] == ':') {
    ++i;
    while (i < text.size() && Blank(text[i])) ++i;
  }
  uint64_t value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = (value * 10 + static_cast<uint64_t>(text[i] - '0')) & 0xFFFFFFFFu;
    any = true;
  }
  if (any) {
    command.has_window = 1;
    command.window = static_cast<uint32_t>(value);
  }
  return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser reads a C string: the input up to its first zero byte, in a heap buffer
  // of exactly that length, so that a read past the zero shows.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  std::unique_ptr<char[]> exact(new char[text.size() + 1]);
  std::memcpy(exact.get(), text.c_str(), text.size() + 1);
  const SaverCommand got = mirvak::ParseSaverCommandLine(exact.get());
  const SaverCommand expected = Expected(text);
  if (got.mode != expected.mode || got.has_window != expected.has_window || got.window != expected.window ||
      got.configure_switch != expected.configure_switch) {
    __builtin_trap();
  }
  if (got.has_window == 0 && got.window != 0) __builtin_trap();
  return 0;
}
