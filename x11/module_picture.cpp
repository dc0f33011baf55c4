/*
 * Turns a failed open into the one line of text shown to the user.
 */
#include "x11/module_picture.h"

namespace mirvak {

std::string ModuleOpenMessage(SaverOpenResult result, const std::string& path, const std::string& reason) {
  switch (result) {
    case SaverOpenResult::kOpened:
      return std::string();
    case SaverOpenResult::kTwoLevel:
      return "cannot open " + path + ": two-level pictures are not supported";
    case SaverOpenResult::kNoneLeft:
      return "cannot open " + path + ": the folder holds no picture that can be opened";
    case SaverOpenResult::kNoMemory:
      // With no path there is no file to name, so the caller's reason stands alone.
      return path.empty() ? reason : "not enough memory for the picture";
    case SaverOpenResult::kCannotOpen:
      // Leaves the switch for the general text below.
      break;
  }
  return "cannot open " + path + ": " + reason;
}

}  // namespace mirvak
