// The gift tallies: per day, how many of each gift each viewer sent and what they were worth,
// with the registry of the viewers seen (name, picture, last gift). Files under "gift-tallies":
// "days/<day>.json" (counted live), "tik360-days/<day>.json", "imported.json" and "viewers.json".
#pragma once

#include "base/change_log.h"
#include "base/jsonfile.h"
#include "base/shared_text.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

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

// One gift's totals per viewer key (the keys' texts shared with the other stores); the files list
// them in the byte order of the keys.
class ViewerTotals {
 public:
  using Map = boost::unordered_flat_map<SharedText, GiftTotals, SharedTextContentHash, SharedTextContentEqual>;

  GiftTotals& operator[](std::string_view key);
  // Puts the totals of a file read back under `key`; false when the key has totals already.
  bool put_read(SharedText key, GiftTotals totals) { return map_.emplace(std::move(key), totals).second; }
  // Throws std::out_of_range when the key has no totals.
  [[nodiscard]] const GiftTotals& at(std::string_view key) const;
  [[nodiscard]] const GiftTotals* find(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
  [[nodiscard]] std::size_t size() const { return map_.size(); }
  [[nodiscard]] bool empty() const { return map_.empty(); }
  [[nodiscard]] Map::const_iterator begin() const { return map_.begin(); }
  [[nodiscard]] Map::const_iterator end() const { return map_.end(); }
  // The entries in the byte order of their keys.
  [[nodiscard]] std::vector<const Map::value_type*> in_order() const;
  friend bool operator==(const ViewerTotals&, const ViewerTotals&) = default;

 private:
  Map map_;
};

// gift id -> viewer key -> totals.
struct Tally {
  std::map<std::uint64_t, ViewerTotals> gifts;
  friend bool operator==(const Tally&, const Tally&) = default;
};

struct ViewerInfo {
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t seen_ms = 0;
  friend bool operator==(const ViewerInfo&, const ViewerInfo&) = default;
};

// The viewers the tallies remember, their texts shared with the other stores.
class ViewerRegistry {
 public:
  struct Stored {
    SharedText nick;
    SharedText avatar;  // meaningful when has_avatar
    bool has_avatar = false;
    std::uint64_t seen_ms = 0;
    [[nodiscard]] ViewerInfo info() const;
    friend bool operator==(const Stored&, const Stored&) = default;
  };
  using Map = boost::unordered_flat_map<SharedText, Stored, SharedTextContentHash, SharedTextContentEqual>;

  [[nodiscard]] std::size_t size() const { return map_.size(); }
  [[nodiscard]] bool empty() const { return map_.empty(); }
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
  [[nodiscard]] const Stored* find(std::string_view key) const;
  // A copy of a viewer's record; throws std::out_of_range when there is none.
  [[nodiscard]] ViewerInfo at(std::string_view key) const;
  void put(std::string_view key, const ViewerInfo& info);
  // The same with the record's texts already taken (a file read back).
  void put_read(SharedText key, Stored stored) { map_.insert_or_assign(std::move(key), std::move(stored)); }
  // The record of `key`, made empty when there is none; whether it was made.
  std::pair<Stored&, bool> entry(const SharedText& key);
  bool erase(std::string_view key) { return map_.erase(key) > 0; }
  void clear() { map_.clear(); }
  [[nodiscard]] Map::const_iterator begin() const { return map_.begin(); }
  [[nodiscard]] Map::const_iterator end() const { return map_.end(); }
  friend bool operator==(const ViewerRegistry&, const ViewerRegistry&) = default;

 private:
  Map map_;
};

inline constexpr std::size_t kMaxRegistryViewers = 200'000;

// One gift's totals per viewer key, summed over days.
using GiftSums = boost::unordered_flat_map<SharedText, GiftTotals, SharedTextContentHash, SharedTextContentEqual>;

// What a day's totals changed since they were last written: (gift id, viewer key).
struct TotalsKey {
  std::uint64_t gift_id = 0;
  SharedText viewer;
  friend bool operator==(const TotalsKey&, const TotalsKey&) = default;
};
struct TotalsKeyHash {
  std::size_t operator()(const TotalsKey& key) const noexcept {
    return std::hash<std::uint64_t>{}(key.gift_id * 0x9E3779B97F4A7C15ull ^ key.viewer.slot());
  }
};

// Seen longest ago first; among equal times, the smaller key in byte order.
struct SeenOrder {
  bool operator()(const std::pair<std::uint64_t, SharedText>& a, const std::pair<std::uint64_t, SharedText>& b) const {
    if (a.first != b.first) return a.first < b.first;
    return a.second.view() < b.second.view();
  }
};

struct TallyState {
  std::filesystem::path base;  // the gift-tallies folder
  ViewerRegistry viewers;
  std::set<std::pair<std::uint64_t, SharedText>, SeenOrder> by_seen;  // (seen_ms, key), oldest first
  std::set<std::string> dirty_days;
  std::map<std::string, Tally> days;
  std::map<std::string, Tally> tik360_days;
  Tally imported;
  bool viewers_dirty = false;
  std::size_t max_viewers = kMaxRegistryViewers;
  // What changed since the last writing pass, for the change logs of big files: the viewers of
  // the registry, the totals of each day. A change made without noting it writes its file whole.
  boost::unordered_flat_set<SharedText, SharedTextHash> changed_viewers;
  std::map<std::string, boost::unordered_flat_set<TotalsKey, TotalsKeyHash>> changed_totals;
  // The change logs of viewers.json and of the counted days' files; a pass takes them out while
  // it writes.
  std::optional<change_log::LoggedFile> viewers_log;
  std::map<std::string, change_log::LoggedFile> day_logs;
  change_log::FoldPolicy fold_policy;
  // The all-time sums of the gifts the boards rank, kept between rankings (a year of days is
  // too long to add up at each): filled by the ranking under the tally lock, kept in step by
  // add_gift. Whoever changes days, tik360_days or imported otherwise empties it.
  mutable std::map<std::uint64_t, GiftSums> all_time_sums;
};

[[nodiscard]] std::string tally_to_json(const Tally& tally);
// The same text laid out into a writer (the file written as it is laid out).
void lay_out_tally(json::Writer& out, const Tally& tally);
[[nodiscard]] std::expected<Tally, std::string> parse_tally(std::string_view text);
[[nodiscard]] std::string viewers_to_json(const ViewerRegistry& viewers);
void lay_out_viewers(json::Writer& out, const ViewerRegistry& viewers);
[[nodiscard]] std::expected<ViewerRegistry, std::string> parse_viewers_file(std::string_view text);
// The two readings above in one pass over the text, for a file in the object form the tallies
// write (each key once, nothing else): none for any other text, which the readings above take the
// long way. For every text they read, the result is the long way's.
[[nodiscard]] std::optional<Tally> read_tally_in_one_pass(std::string_view text);
[[nodiscard]] std::optional<ViewerRegistry> read_viewers_in_one_pass(std::string_view text);
// The long way alone: the document, then its records.
[[nodiscard]] std::expected<Tally, std::string> parse_tally_through_document(std::string_view text);
[[nodiscard]] std::expected<ViewerRegistry, std::string> parse_viewers_file_through_document(std::string_view text);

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
// Every "<day key>.json" of a folder inside the data folder; with `logs`, each read with its change log (kept there,
// the days whose log could not be kept added to `restored` to be written whole).
[[nodiscard]] std::map<std::string, Tally> load_day_folder(
    const std::filesystem::path& data_folder, const std::filesystem::path& folder, std::vector<std::string>& warnings,
    std::set<std::string>* restored = nullptr, std::map<std::string, change_log::LoggedFile>* logs = nullptr);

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

// What a writing pass takes under the tally lock: for each changed file its log and either a
// copy of it (written whole) or the records of its changes.
struct PendingWrite {
  std::string day;  // the counted day's key; empty for the registry
  change_log::LoggedFile log;
  std::optional<Tally> tally;
  std::optional<ViewerRegistry> viewers;
  std::vector<std::string> records;
};
struct PendingCopies {
  std::vector<PendingWrite> writes;
  [[nodiscard]] bool empty() const { return writes.empty(); }
};
[[nodiscard]] PendingCopies take_pending_copies(TallyState& state, std::uint64_t now_ms, bool force = false);
// Writes the copies (serialised here, outside the tally lock); what failed, to be marked again.
struct FailedWrites {
  std::vector<std::string> days;
  bool viewers = false;
  [[nodiscard]] bool empty() const { return days.empty() && !viewers; }
};
[[nodiscard]] FailedWrites write_pending(const std::filesystem::path& base, PendingCopies& copies,
                                         const change_log::FoldPolicy& policy, std::uint64_t now_ms);
// Puts the logs back and marks again what failed.
void mark_failed(TallyState& state, PendingCopies copies, FailedWrites failed);

// The change records of the registry and of a day's totals, and their replay.
[[nodiscard]] std::expected<void, std::string> apply_viewers_record(ViewerRegistry& viewers, std::string_view record);
[[nodiscard]] std::expected<void, std::string> apply_tally_record(Tally& tally, std::string_view record);

}  // namespace trovalen::giftboards
