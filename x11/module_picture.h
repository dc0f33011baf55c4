// What the module shows on its window when the saver's picture source does not open.
#pragma once

#include <string>

#include "saver/saver.h"

namespace mirvak {

// The text for an open result other than kOpened: "cannot open PATH: reason", the
// reason being the opener's for a file, or the saver's own for a two-level picture or a
// folder with nothing that opens.
std::string ModuleOpenMessage(SaverOpenResult result, const std::string& path, const std::string& reason);

}  // namespace mirvak
