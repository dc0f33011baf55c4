// The picture the module shows: the -file picture, the first of a -file folder (whose
// playlist then gives one picture per restore), or the built-in sample without -file.
#pragma once

#include <string>

#include "image/dib_image.h"
#include "saver/picture_folder.h"

namespace mirvak {

// Opens the picture into *picture; for a folder, starts *playlist (seeded with seed) and
// sets *folder_mode. Returns 0, or 1 with the text to show on the window: "cannot open
// PATH: reason". A two-level picture is refused as the Windows saver refuses it.
int32_t OpenModulePicture(const std::string& path, uint32_t seed, DibImage* picture,
                          FolderPlaylist* playlist, bool* folder_mode, std::string* message);

}  // namespace mirvak
