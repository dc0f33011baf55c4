#include "x11/module_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "saver/sample_picture.h"

namespace mirvak {

int32_t OpenModulePicture(const std::string& path, DibImage* picture, std::string* message) {
  message->clear();
  if (path.empty()) {
    if (DrawSamplePicture(picture) == 0) {
      *message = "cannot draw the sample picture: not enough memory";
      return 1;
    }
    return 0;
  }
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    *message = "cannot open " + path + ": " + std::strerror(errno);
    return 1;
  }
  if (S_ISDIR(status.st_mode)) {
    *message = "cannot open " + path + ": it is a folder";
    return 1;
  }
  if (picture->LoadFromFile(path.c_str()) == 0) {
    *message = "cannot open " + path + ": not a picture this saver can read";
    return 1;
  }
  if (picture->IsBilevel() != 0) {
    *message = "cannot open " + path + ": two-level pictures are not supported";
    return 1;
  }
  return 0;
}

}  // namespace mirvak
