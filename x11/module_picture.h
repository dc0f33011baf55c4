// The picture the module shows: the -file picture, or the built-in sample without one.
#pragma once

#include <string>

#include "image/dib_image.h"

namespace mirvak {

// Opens the picture into *picture. Returns 0, or 1 with the text to show on the
// window: "cannot open PATH: reason". A two-level picture is refused as the Windows
// saver refuses it.
int32_t OpenModulePicture(const std::string& path, DibImage* picture, std::string* message);

}  // namespace mirvak
