// The gift tallies: per day, how many of each gift each viewer sent and what they were worth,
// with the registry of the viewers seen (name, picture, last gift). Files under "gift-tallies":
// "days/<day>.json" (counted live), "tik360-days/<day>.json", "imported.json" and "viewers.json".
#pragma once

#include "base/jsonfile.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::giftboards {

struct GiftTotals {
  std::uint64_t count = 0;
  std::uint64_t coins = 0;
  friend bool operator==(const GiftTotals&, const GiftTotals&) = default;
};

// gift id -> viewer key -> totals.
struct Tally {
  std::map<std::uint64_t, std::map<std::string, GiftTotals>> gifts;
  friend bool operator==(const Tally&, const Tally&) = default;
};

struct ViewerInfo {
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t seen_ms = 0;
  friend bool operator==(const ViewerInfo&, const ViewerInfo&) = default;
};

inline constexpr std::size_t kMaxRegistryViewers = 200'000;

// One gift's totals per viewer key, summed over days.
using GiftSums = std::unordered_map<std::string, GiftTotals>;

struct TallyState {
  std::filesystem::path base;  // the gift-tallies folder
  std::unordered_map<std::string, ViewerInfo> viewers;
  std::set<std::pair<std::uint64_t, std::string>> by_seen;  // (seen_ms, key) of every viewer, oldest first
  std::set<std::string> dirty_days;
  std::map<std::string, Tally> days;
  std::map<std::string, Tally> tik360_days;
  Tally imported;
  bool viewers_dirty = false;
  std::size_t max_viewers = kMaxRegistryViewers;
  // The all-time sums of the gifts the boards rank, kept between rankings (a year of days is
  // too long to add up at each): filled by the ranking under the tally lock, kept in step by
  // add_gift. Whoever changes days, tik360_days or imported otherwise empties it.
  mutable std::map<std::uint64_t, GiftSums> all_time_sums;
};

[[nodiscard]] std::string tally_to_json(const Tally& tally);
[[nodiscard]] std::expected<Tally, std::string> parse_tally(std::string_view text);
[[nodiscard]] std::string viewers_to_json(const std::unordered_map<std::string, ViewerInfo>& viewers);
[[nodiscard]] std::expected<std::unordered_map<std::string, ViewerInfo>, std::string> parse_viewers_file(
    std::string_view text);

// A tally file: missing is empty; unreadable is set aside, its ".bak" taken (and written back at
// the next pass) or empty, with a warning.
struct TallyRead {
  Tally tally;
  std::optional<std::string> warning;
  bool from_backup = false;
};
// `data_folder` holds the file's folder: the warnings name the file from there.
[[nodiscard]] TallyRead load_tally_file(const std::filesystem::path& data_folder, const std::filesystem::path& path);

// How the warnings name a file of the gift boards: the feature, and the file from the data folder
// ("gift-tallies/days/2025-03-01.json").
[[nodiscard]] jsonfile::StoreLabel gift_file_label(const std::filesystem::path& data_folder,
                                                   const std::filesystem::path& file);
// Every "<day key>.json" of a folder inside the data folder.
[[nodiscard]] std::map<std::string, Tally> load_day_folder(const std::filesystem::path& data_folder,
                                                           const std::filesystem::path& folder,
                                                           std::vector<std::string>& warnings,
                                                           std::set<std::string>* restored = nullptr);

// Records a viewer's latest name (a non-empty cleaned one), picture (a platform image only) and
// time; above the registry's bound the viewers seen longest ago go.
void note_viewer(TallyState& state, const std::string& key, std::string_view nick,
                 const std::optional<std::string>& avatar, std::uint64_t seen_ms);
void note_viewer_if_unknown(TallyState& state, const std::string& key, std::string_view nick,
                            const std::optional<std::string>& avatar);
// Adds `count` gifts worth `coins` (saturating) to a day's tally and marks the day; the all-time
// sums kept for the gift follow.
void add_gift(TallyState& state, const std::string& day, std::uint64_t gift_id, const std::string& viewer_key,
              std::uint64_t count, std::uint64_t coins);

// What a writing pass takes under the tally lock: copies of the changed days and of the registry.
struct PendingCopies {
  std::vector<std::pair<std::string, Tally>> days;
  std::optional<std::unordered_map<std::string, ViewerInfo>> viewers;
};
[[nodiscard]] PendingCopies take_pending_copies(TallyState& state);
// Writes the copies (serialised here, outside the tally lock); what failed, to be marked again.
struct FailedWrites {
  std::vector<std::string> days;
  bool viewers = false;
  [[nodiscard]] bool empty() const { return days.empty() && !viewers; }
};
[[nodiscard]] FailedWrites write_pending(const std::filesystem::path& base, const PendingCopies& copies);
void mark_failed(TallyState& state, FailedWrites failed);

}  // namespace trovalen::giftboards
