// The walk of a folder's tree on saver/folder_listing.h; the playlist's shuffle uses its
// own small generator so that a seed gives the same order everywhere.
#include "saver/picture_folder.h"

#include <algorithm>
#include <set>
#include <utility>

#include "image/file_path.h"
#include "saver/folder_listing.h"

namespace mirvak {

namespace {

// xorshift32: a generator whose sequence is the same on every platform and library.
uint32_t NextRandom(uint32_t& state) {
  // All three steps are reversible, so a nonzero state never turns into 0, while a state of 0
  // would stay 0 forever. From state 1 the steps give 8193, 8193 and 270369.
  uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

// A uniform value in 0..bound-1 (bound > 0), without the bias of a plain remainder.
uint32_t RandomBelow(uint32_t& state, uint32_t bound) {
  // The largest multiple of bound that fits; values from it upward are drawn again, so each
  // remainder has equally many sources. For bound 10 it is 4294967290, and the six values from
  // there to 4294967295 are rejected.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  uint32_t value = NextRandom(state);
  while (value >= limit) value = NextRandom(state);
  return value % bound;
}

// Deals a round from the files not dropped, so it is empty once all are dropped. A last_shown of
// -1 matches no index and leaves the shuffle as it fell.
void NewRound(FolderPlaylist& playlist, int32_t last_shown) {
  playlist.round.clear();
  for (size_t i = 0; i < playlist.files.size(); ++i) {
    if (playlist.dropped[i] == 0) playlist.round.push_back(static_cast<int32_t>(i));
  }
  // Fisher-Yates from the end.
  for (size_t i = playlist.round.size(); i > 1; --i) {
    // j may equal i - 1, which leaves that entry in place; without that choice some orders could
    // never come up.
    const uint32_t j = RandomBelow(playlist.random_state, static_cast<uint32_t>(i));
    std::swap(playlist.round[i - 1], playlist.round[j]);
  }
  // No picture twice in a row across the rounds' seam.
  if (playlist.round.size() > 1 && playlist.round.front() == last_shown) {
    // j is at least 1, so the swap always changes the front. In a round of 3 the draw is 0 or 1
    // and j is 1 or 2.
    const uint32_t j = 1 + RandomBelow(playlist.random_state, static_cast<uint32_t>(playlist.round.size() - 1));
    std::swap(playlist.round[0], playlist.round[j]);
  }
  playlist.position = 0;
}

}  // namespace

bool IsPictureFolder(const char* path) { return IsFolderPath(path); }

namespace {

// One instance serves the whole recursion, so the entry count and the folders entered cover the
// tree, not a single folder. The references must outlive the walk.
struct FolderWalk {
  const FolderWalkLimits& limits;
  FolderListing& listing;
  std::set<std::string> entered;
  int64_t entries_seen = 0;
};

// Walks folder at depth (0 for the folder asked for); false once the entry bound ends it.
// inside_link is true below a followed link (which only Windows reports).
bool WalkFolder(FolderWalk& walk, const std::string& folder, int32_t depth, bool inside_link) {
  std::string identity;
  // True here means "carry on with the siblings"; only the entry bound returns false. Where no
  // identity can be had, this check is passed over and the depth and link rules bound the walk.
  if (FolderIdentity(folder.c_str(), identity) && !walk.entered.insert(identity).second) return true;
  std::vector<FolderEntry> entries;
  if (!ReadFolderEntries(folder.c_str(), entries)) return true;
  // Sorting comes before the bound is applied, so the entries a cut-off folder keeps do not depend
  // on the order the system lists them in.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    // Tested before counting: a tree with exactly limits.entries entries is walked whole and sets
    // no flag; one more entry sets it.
    if (walk.entries_seen >= walk.limits.entries) {
      walk.listing.entries_reached = true;
      return false;
    }
    ++walk.entries_seen;
    if (entry.folder) {
      // Skipped ahead of the depth test, so a hidden folder never sets depth_reached, though it
      // has counted as an entry.
      if (entry.hidden || (entry.link && inside_link)) continue;
      // With a depth limit of 8, files at depth 8 are still listed, but a folder found there is
      // not entered.
      if (depth >= walk.limits.depth) {
        walk.listing.depth_reached = true;
        continue;
      }
      if (!WalkFolder(walk, JoinFolderPath(folder, entry.name), depth + 1, inside_link || entry.link)) {
        return false;
      }
    } else if (entry.regular_file && HasPictureExtension(entry.name.c_str())) {
      walk.listing.files.push_back(JoinFolderPath(folder, entry.name));
    }
  }
  return true;
}

}  // namespace

FolderListing ListFolderPictures(const char* folder, const FolderWalkLimits& limits) {
  FolderListing listing;
  if (folder == nullptr || folder[0] == '\0' || Utf16Length(folder) < 0) return listing;
  FolderWalk walk{limits, listing, {}, 0};
  // The result can be ignored, since entries_reached already records an early end.
  WalkFolder(walk, folder, 0, false);
  return listing;
}

std::vector<std::string> ListPictureFiles(const char* folder) { return ListFolderPictures(folder).files; }

void StartPlaylist(FolderPlaylist& playlist, std::vector<std::string> files, uint32_t seed) {
  playlist.files = std::move(files);
  playlist.dropped.assign(playlist.files.size(), 0);
  // xorshift never leaves 0; any other seed works.
  playlist.random_state = seed != 0 ? seed : 0x9E3779B9u;
  // Comes last because the shuffle reads dropped and random_state, set just above.
  NewRound(playlist, -1);
}

int32_t NextPlaylistIndex(FolderPlaylist& playlist) {
  int32_t last_shown = -1;
  // The first pass finishes the current round, the second deals from a fresh one. A fresh round
  // holds no dropped file, so coming up empty twice means none are left.
  for (int32_t pass = 0; pass < 2; ++pass) {
    while (playlist.position < static_cast<int32_t>(playlist.round.size())) {
      const int32_t index = playlist.round[static_cast<size_t>(playlist.position)];
      ++playlist.position;
      // A file dropped after the round was dealt is still listed in it, so it is passed over here.
      if (playlist.dropped[static_cast<size_t>(index)] == 0) return index;
    }
    if (!playlist.round.empty()) last_shown = playlist.round.back();
    NewRound(playlist, last_shown);
  }
  return -1;
}

void DropFromPlaylist(FolderPlaylist& playlist, int32_t index) {
  // The round is left alone, and an index out of range, such as -1, is ignored.
  if (index >= 0 && index < static_cast<int32_t>(playlist.dropped.size())) {
    playlist.dropped[static_cast<size_t>(index)] = 1;
  }
}

int32_t PlaylistRemaining(const FolderPlaylist& playlist) {
  return static_cast<int32_t>(std::count(playlist.dropped.begin(), playlist.dropped.end(), 0));
}

namespace {

// Opens files[index] into image when it can be shown; records why not otherwise.
bool OpenShowable(const std::string& file, bool refuse_two_level, DibImage& image, PictureOpenReport* report,
                  bool& two_level_seen, bool& other_refusal_seen) {
  // Opened into a local first, so a refused file leaves image and report untouched.
  DibImage candidate;
  PictureOpenReport opened;
  if (OpenPicture(file.c_str(), &candidate, &opened) != PictureOpenStatus::kOpened) {
    other_refusal_seen = true;
    return false;
  }
  if (refuse_two_level && candidate.IsBilevel() != 0) {
    two_level_seen = true;
    return false;
  }
  image.MoveFrom(candidate);
  if (report != nullptr) *report = opened;
  return true;
}

FolderPictureResult NoneShowable(bool two_level_seen, bool other_refusal_seen) {
  // One unreadable file among two-level ones is enough for kNoneReadable, as is an empty list.
  return two_level_seen && !other_refusal_seen ? FolderPictureResult::kAllTwoLevel
                                               : FolderPictureResult::kNoneReadable;
}

}  // namespace

FolderPictureResult OpenFirstFolderPicture(const char* folder, bool refuse_two_level, DibImage& image,
                                           PictureOpenReport* report) {
  return OpenFirstOfFiles(ListPictureFiles(folder), refuse_two_level, image, report);
}

FolderPictureResult OpenFirstOfFiles(const std::vector<std::string>& files, bool refuse_two_level, DibImage& image,
                                     PictureOpenReport* report) {
  bool two_level_seen = false;
  bool other_refusal_seen = false;
  for (const std::string& file : files) {
    if (OpenShowable(file, refuse_two_level, image, report, two_level_seen, other_refusal_seen)) {
      return FolderPictureResult::kOpened;
    }
  }
  return NoneShowable(two_level_seen, other_refusal_seen);
}

FolderPictureResult OpenNextFolderPicture(FolderPlaylist& playlist, bool refuse_two_level, DibImage& image,
                                          PictureOpenReport* report, int32_t* file_index) {
  bool two_level_seen = false;
  bool other_refusal_seen = false;
  // Each try either succeeds or drops a file, so this ends.
  for (size_t tries = 0; tries <= playlist.files.size(); ++tries) {
    const int32_t index = NextPlaylistIndex(playlist);
    if (index < 0) break;
    if (OpenShowable(playlist.files[static_cast<size_t>(index)], refuse_two_level, image, report, two_level_seen,
                     other_refusal_seen)) {
      if (file_index != nullptr) *file_index = index;
      return FolderPictureResult::kOpened;
    }
    DropFromPlaylist(playlist, index);
  }
  return NoneShowable(two_level_seen, other_refusal_seen);
}

bool TakeNextFolderPicture(FolderPlaylist& playlist, DibImage& loaded_image) {
  // With a single file left, the next round could only hand out that same file again.
  if (PlaylistRemaining(playlist) <= 1) return false;
  DibImage next;
  if (OpenNextFolderPicture(playlist, true, next, nullptr, nullptr) != FolderPictureResult::kOpened) return false;
  loaded_image.MoveFrom(next);
  return true;
}

}  // namespace mirvak
