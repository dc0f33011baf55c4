// Writing mirvak's outputs so that no half-written file is ever left at a target name.
#pragma once

#include <string>

#include "image/dib_image.h"

namespace mirvak::tool {

// Writes image as a BMP file at path: into a new temporary file beside it, every byte
// checked and flushed to the disk, then renamed over path in one step. On any failure
// the temporary file is removed, whatever was at path is left as it was, and reason
// says what failed (the system's words). Returns true when path holds the picture.
bool WriteBmpAtomically(const DibImage& image, const std::string& path, std::string& reason);

// Makes the folder when it is not there; true when it is a folder afterwards.
bool MakeFolder(const std::string& path, std::string& reason);

}  // namespace mirvak::tool
