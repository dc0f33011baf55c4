/*
 * Fills one picture from one of three sources, chosen by the path: the built-in sample when it is
 * empty, a folder's first usable picture, or a single file. Each failure returns 1 with a message
 * ready to show, and success leaves the message empty. In the folder case the playlist stays with
 * the caller, positioned to supply later pictures.
 */
#include "x11/module_picture.h"

#include "image/picture_open.h"
#include "saver/sample_picture.h"

namespace mirvak {

int32_t OpenModulePicture(const std::string& path, uint32_t seed, DibImage* picture,
                          FolderPlaylist* playlist, bool* folder_mode, std::string* message) {
  message->clear();
  *folder_mode = false;
  if (path.empty()) {
    // Here 0 means failure, the opposite of OpenPicture below, where 0 means success.
    if (DrawSamplePicture(picture) == 0) {
      *message = "cannot draw the sample picture: not enough memory";
      return 1;
    }
    return 0;
  }
  if (IsPictureFolder(path.c_str())) {
    *folder_mode = true;
    StartPlaylist(*playlist, ListPictureFiles(path.c_str()), seed);
    switch (OpenNextFolderPicture(*playlist, true, *picture, nullptr, nullptr)) {
      case FolderPictureResult::kOpened:
        return 0;
      case FolderPictureResult::kAllTwoLevel:
        *message = "cannot open " + path + ": two-level pictures are not supported";
        return 1;
      case FolderPictureResult::kNoneReadable:
        break;
    }
    *message = "cannot open " + path + ": the folder holds no picture that can be opened";
    return 1;
  }
  PictureOpenReport report;
  if (OpenPicture(path.c_str(), picture, &report) != 0) {
    *message = "cannot open " + path + ": " + report.reason;
    return 1;
  }
  // The file has opened by now, so on this refusal *picture still holds the two-level image.
  if (picture->IsBilevel() != 0) {
    *message = "cannot open " + path + ": two-level pictures are not supported";
    return 1;
  }
  return 0;
}

}  // namespace mirvak
