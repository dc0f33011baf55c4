// A window that spans several monitors runs one saver per monitor: where each saver
// stands on the window, and opening them so that each shows its own picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "saver/saver.h"
#include "saver/view_geometry.h"

namespace mirvak {

// The places of the savers of a window whose client area is client (its origin and
// size in the virtual screen's coordinates, the coordinates monitors are given in), in
// the client area's own coordinates: each monitor's part of the client area, in the
// order of monitors. A monitor enclosed by another (a mirror, or the same one twice) is
// left out. When fewer than two places remain (one monitor, a window on one monitor
// only, no monitors known) or the remaining ones overlap, the one place is the whole
// client area, as on a single screen. What lies outside every place is never drawn.
std::vector<DrawRect> MonitorPlaces(const DrawRect& client, const std::vector<DrawRect>& monitors);

// The savers of one window, one per place.
struct MonitorSaver {
  std::unique_ptr<Saver> saver;
  DrawRect place;
};

// Opens one saver per place, all drawing from random: the first opens path as
// Saver::Open does (its result is the result), each later one opens alongside it, a
// folder's playlist as many pictures further on as its index. A later saver that cannot
// open is left out, and its monitor stays black. savers is empty unless the result is
// kOpened; no places is kCannotOpen.
SaverOpenResult OpenMonitorSavers(const SaverOptions& options, RandomSource random, const char* path,
                                  const std::vector<DrawRect>& places, std::vector<MonitorSaver>& savers);

}  // namespace mirvak
