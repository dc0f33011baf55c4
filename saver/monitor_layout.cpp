#include "saver/monitor_layout.h"

#include <algorithm>

namespace mirvak {
namespace {

// A rectangle by its edges, in 64 bits: a monitor's right edge may lie past what 32 bits
// hold once its size is added to its origin.
struct Edges {
  int64_t left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
  bool Encloses(const Edges& other) const {
    return left <= other.left && top <= other.top && right >= other.right && bottom >= other.bottom;
  }
  bool Overlaps(const Edges& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  bool operator==(const Edges& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};

Edges EdgesOf(const DrawRect& r) {
  return Edges{r.x, r.y, static_cast<int64_t>(r.x) + r.width, static_cast<int64_t>(r.y) + r.height};
}

}  // namespace

std::vector<DrawRect> MonitorPlaces(const DrawRect& client, const std::vector<DrawRect>& monitors) {
  const DrawRect whole{0, 0, std::max(client.width, 0), std::max(client.height, 0)};
  const Edges area{client.x, client.y, static_cast<int64_t>(client.x) + whole.width,
                   static_cast<int64_t>(client.y) + whole.height};
  std::vector<Edges> parts;
  for (const DrawRect& monitor : monitors) {
    const Edges m = EdgesOf(monitor);
    const Edges part{std::max(m.left, area.left) - area.left, std::max(m.top, area.top) - area.top,
                     std::min(m.right, area.right) - area.left, std::min(m.bottom, area.bottom) - area.top};
    if (!part.Empty()) parts.push_back(part);
  }
  // A mirrored monitor shows what the one enclosing it shows; of two equal ones the
  // first stays.
  std::vector<Edges> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool enclosed = false;
    for (size_t j = 0; j < parts.size() && !enclosed; ++j) {
      enclosed = j != i && parts[j].Encloses(parts[i]) && (!(parts[j] == parts[i]) || j < i);
    }
    if (!enclosed) kept.push_back(parts[i]);
  }
  if (kept.size() < 2) return {whole};
  // Monitors that share some pixels cannot each have a saver of their own there.
  for (size_t i = 0; i < kept.size(); ++i) {
    for (size_t j = i + 1; j < kept.size(); ++j) {
      if (kept[i].Overlaps(kept[j])) return {whole};
    }
  }
  std::vector<DrawRect> places;
  places.reserve(kept.size());
  // Inside the client area, so every edge fits 32 bits.
  for (const Edges& e : kept) {
    places.push_back(DrawRect{static_cast<int32_t>(e.left), static_cast<int32_t>(e.top),
                              static_cast<int32_t>(e.right - e.left), static_cast<int32_t>(e.bottom - e.top)});
  }
  return places;
}

SaverOpenResult OpenMonitorSavers(const SaverOptions& options, RandomSource random, const char* path,
                                  const std::vector<DrawRect>& places, std::vector<MonitorSaver>& savers) {
  savers.clear();
  if (places.empty()) return SaverOpenResult::kCannotOpen;
  auto first = std::make_unique<Saver>(options, random);
  const SaverOpenResult result = first->Open(path);
  if (result != SaverOpenResult::kOpened) return result;
  savers.reserve(places.size());
  savers.push_back(MonitorSaver{std::move(first), places[0]});
  for (size_t i = 1; i < places.size(); ++i) {
    auto beside = std::make_unique<Saver>(options, random);
    if (beside->OpenAlongside(*savers[0].saver, static_cast<int32_t>(i)) == SaverOpenResult::kOpened) {
      savers.push_back(MonitorSaver{std::move(beside), places[i]});
    }
  }
  return result;
}

}  // namespace mirvak
