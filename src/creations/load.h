// The creations at start-up: creations.json read with the store files' contract (its ".bak" taken
// back when it is damaged), the links between pages repaired, and the start-up sweep of the
// picture folders.
#pragma once

#include "creation_kit/normalize.h"
#include "creations/store.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::creations {

inline constexpr std::string_view kFileName = "creations.json";
inline constexpr std::string_view kImagesFolderName = "creation-images";
// The folder of the picture folders that the sweep moved out, each kept for 30 days.
inline constexpr std::string_view kTrashFolderName = ".corbeille";
inline constexpr std::chrono::seconds kTrashKept{30LL * 24 * 3600};
inline constexpr std::size_t kMaxPages = 50;

// What the repairs of a list changed.
struct RepairCounts {
  std::size_t bad_keys = 0;    // creations whose key is no short id, dropped
  std::size_t twins = 0;       // later creations with an earlier one's key, given a key of their own
  std::size_t relinked = 0;    // WIN or tile links emptied
  std::size_t over_limit = 0;  // creations beyond the 50 pages (with their WIN pages), dropped
  [[nodiscard]] bool any() const { return bad_keys + twins + relinked + over_limit > 0; }
};

// The list with the rules of the links between pages enforced, in the list's order: keys that are
// short ids, one key per creation (later twins re-keyed by `new_id`, with `on_rekey(old, new,
// creation)` told so that their pictures follow), no WIN page on a WIN page or twice on one page,
// at most 50 pages with their WIN pages, tiles naming first pages.
[[nodiscard]] RepairCounts repair_creations(
    CreationList& list, const NewShortId& new_id,
    const std::function<void(const std::string& old_key, const Creation& renamed)>& on_rekey);

struct CreationsLoad {
  std::shared_ptr<CreationsStore> store;
  std::optional<std::string> warning;  // at most one, for the start-up warnings
};

// Builds the store from the data folder. A damaged file is set aside and its ".bak" taken back
// (written back at once), else the store starts empty; a repair warns and keeps the file's first
// version aside before the first save. Either way the store is not "clean".
[[nodiscard]] CreationsLoad load_creations(const std::filesystem::path& data_folder, const NewShortId& new_id);

// The start-up sweep, when the load was clean and the store holds creations: in the folder of
// each creation, every file its elements do not name is deleted (subfolders stay); a folder named
// like a key that no creation has goes to the trash folder, whose entries older than 30 days are
// removed. Links are never followed; nothing is reported. `now` in Unix seconds.
void sweep_creation_images(const CreationsStore& store, std::int64_t now_seconds);

}  // namespace trovalen::creations
