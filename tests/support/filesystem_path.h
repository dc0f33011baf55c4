// std::filesystem paths from UTF-8 names, for tests that build and remove their fixtures
// with the standard library: on Windows the path is built from the UTF-16 name that
// image/file_path.h gives the wide calls (a char* path would be read in the ANSI code
// page). The programs themselves never use std::filesystem.
#pragma once

#include <filesystem>
#include <string>

#include "image/file_path.h"

namespace mirvak::testing {

// The path text names. False (path empty) on Windows when text is not well-formed UTF-8;
// elsewhere the bytes are the name.
inline bool PathFromUtf8(const char* text, std::filesystem::path& path) {
  path.clear();
  if (text == nullptr) return false;
#ifdef _WIN32
  std::wstring wide;
  if (!WidePathFromUtf8(text, wide)) return false;
  path = std::filesystem::path(wide);  // lint: narrow-file-name (wide)
#else
  path = std::filesystem::path(text);  // lint: narrow-file-name (POSIX names are bytes)
#endif
  return true;
}

// The same for names known to be well-formed.
inline std::filesystem::path Utf8Path(const char* text) {
  std::filesystem::path path;
  PathFromUtf8(text, path);
  return path;
}

// A path's name as UTF-8.
inline std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return Utf8FromWide(path.c_str());
#else
  return path.native();
#endif
}

}  // namespace mirvak::testing
