// Whole-file reads and writes for tests, as bytes or as text; on Windows also by wide
// names, for paths that may hold any character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mirvak::testing {

namespace detail {

inline std::FILE* OpenFile(const std::string& path, bool write) { return std::fopen(path.c_str(), write ? "wb" : "rb"); }
#ifdef _WIN32
inline std::FILE* OpenFile(const std::wstring& path, bool write) { return _wfopen(path.c_str(), write ? L"wb" : L"rb"); }
#endif

template <typename Bytes, typename Path>
Bytes ReadAll(const Path& path) {
  Bytes bytes;
  std::FILE* file = OpenFile(path, false);
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

template <typename Path>
bool WriteAll(const Path& path, const void* data, size_t size) {
  std::FILE* file = OpenFile(path, true);
  if (file == nullptr) return false;
  // An empty write leaves an empty file (and fwrite may not be handed a null buffer).
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace detail

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  return detail::ReadAll<std::vector<uint8_t>>(path);
}
inline std::string ReadWholeFile(const std::string& path) { return detail::ReadAll<std::string>(path); }

// Writes the bytes as the whole file; false when any of it (or the closing) fails.
inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return detail::WriteAll(path, bytes.data(), bytes.size());
}
inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  return detail::WriteAll(path, bytes.data(), bytes.size());
}

#ifdef _WIN32
inline std::string ReadWholeFile(const std::wstring& path) { return detail::ReadAll<std::string>(path); }
inline bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  return detail::WriteAll(path, bytes.data(), bytes.size());
}
#endif

}  // namespace mirvak::testing
