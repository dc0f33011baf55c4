// Whole-file reads and writes for tests, as bytes or as text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mirvak::testing {

namespace detail {

template <typename Bytes>
Bytes ReadAll(const std::string& path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

inline bool WriteAll(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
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

}  // namespace mirvak::testing
