// The four mirvak commands on parsed arguments; each returns the tool's exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/dib_image.h"
#include "tools/mirvak/arguments.h"

namespace mirvak::tool {

// Runs the command: results on out, one line per error on err.
int RunCommand(const Arguments& arguments, std::FILE* out, std::FILE* err);

// The dissolve's file for frame k of steps: "frame-0007.bmp", the number padded to four
// digits or to the digits of steps when it has more.
std::string FrameFileName(int32_t frame, int32_t steps);

// Whether a file name is one of FrameFileName's, of any number of digits.
bool IsFrameFileName(const std::string& name);

// Colour-inverts every pixel byte of image (row padding untouched): what the saver's
// inverted transfer shows, for gray (with its 0..255 table) and colour images alike.
void InvertPixels(DibImage& image);

}  // namespace mirvak::tool
