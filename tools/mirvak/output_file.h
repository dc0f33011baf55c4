// Writing mirvak's outputs: the one place an output file is opened, so that no
// half-written file is ever left at a target name, an interrupted run leaves no
// temporary file, and devices, pipes and symbolic links are written, not replaced.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image/dib_image.h"

namespace mirvak::tool {

// Puts a file's bytes on an open stream (the writer closes it); false, with reason
// set, when that failed.
using StreamWriter = std::function<bool(std::FILE* file, std::string& reason)>;

// Writes output files one after another. A regular file (or a name not yet taken) is
// written into a new temporary file beside it and renamed over it in one step; a
// symbolic link gets its final target replaced that way and stays a link; a device or
// a named pipe is written directly, as a shell redirection would. On any failure the
// temporary file is removed and whatever was at the target is left as it was.
//
// Durability: with sync_each_file every file is flushed to the disk before its rename;
// without, Finish flushes each folder a file was renamed into, once, so that the
// renames themselves last.
class OutputWriter {
 public:
  explicit OutputWriter(bool sync_each_file) : sync_each_file_(sync_each_file) {}

  // True when path holds what write put out; reason says what failed otherwise (the
  // system's words).
  bool Write(const std::string& path, const StreamWriter& write, std::string& reason);
  // Write with the BMP file of the image.
  bool WriteBmp(const DibImage& image, const std::string& path, std::string& reason);
  // Flushes the folders of the files renamed so far; false (reason set) when one failed.
  bool Finish(std::string& reason);

 private:
  bool sync_each_file_;
  std::vector<std::string> folders_;
};

// The temporary name for a file named name: "NAME.tmp-PID-N", cut (between UTF-8
// characters) to no more than 255 bytes, so that it fits wherever the name fits.
std::string TemporaryName(const std::string& name, int process_id, int sequence);

// Removes the temporary file being written when the process is interrupted (SIGINT,
// SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break and closing the console on Windows), then ends
// it with status 128 + the signal's number (130 on Windows).
void RemoveTemporaryOnInterrupt();

// Makes the folder when it is not there; true when it is a folder afterwards.
bool MakeFolder(const std::string& path, std::string& reason);

// The names in a folder (no "." or ".."); false (reason set) when it cannot be read.
bool FolderNames(const std::string& folder, std::vector<std::string>& names, std::string& reason);

// Whether path names a folder (following symbolic links).
bool IsFolder(const std::string& path);

// Removes a file; false (reason set) when that failed.
bool RemoveFile(const std::string& path, std::string& reason);

// folder/name, with one separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace mirvak::tool
