// The viewer profiles: every viewer who showed a sign of presence in the streamer's lives, with
// their first and last visit, the number of lives they came to, since when they follow, their fan
// team and their watch time. Watch time is counted from visits kept in memory: a viewer watches
// from a sign of presence until 5 minutes after the latest one, and the time is credited when the
// visit is interrupted, closed or flushed by a save. Kept in viewer-profiles.json (compact JSON).
#pragma once

#include "base/change_log.h"
#include "base/saver_wake.h"
#include "base/shared_text.h"
#include "live_records/zeza_event.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace trovalen {
class Clock;
}

namespace trovalen::stats {

// A presence visit lapses after this long without activity.
inline constexpr std::uint64_t kPresenceLapseMs = 300'000;
// One visit credits at most this much watch time (12 hours).
inline constexpr std::uint64_t kMaxVisitCreditMs = 43'200'000;
// The most profiles a save keeps (the latest seen).
inline constexpr std::size_t kMaxProfiles = 100'000;
// An unforced save writes at most this often.
inline constexpr std::uint64_t kProfilesSaveIntervalMs = 10'000;

// One viewer's profile. Times in Unix ms; 0 = none recorded.
struct Profile {
  std::uint64_t first_seen_ms = 0;
  std::uint64_t last_seen_ms = 0;
  std::uint32_t lives = 0;      // distinct lives with a presence, stops at its largest value
  std::uint64_t last_zeza = 0;  // the registry's live number last counted in `lives`
  std::uint64_t follow_since_ms = 0;
  std::uint64_t watch_ms = 0;
  std::optional<std::uint8_t> team_level;
  std::optional<std::string> team_badge;
  std::optional<std::string> team_name;
  friend bool operator==(const Profile&, const Profile&) = default;
};

// The root of viewer-profiles.json.
struct ProfilesFile {
  std::uint64_t zeza_id = 0;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
  std::unordered_map<std::string, Profile> viewers;
  friend bool operator==(const ProfilesFile&, const ProfilesFile&) = default;
};

// What a visit credits when it ends at `now_ms`: up to 5 minutes after its last activity (never
// past now), at most 12 hours.
[[nodiscard]] std::uint64_t visit_credit_ms(std::uint64_t since_ms, std::uint64_t last_ms, std::uint64_t now_ms);

// One viewer row of an import (TIK360): its user id and what the file gives.
struct ProfileImport {
  std::string key;
  std::optional<std::uint64_t> first_seen_ms;
  std::optional<std::uint64_t> last_seen_ms;
  std::optional<std::uint32_t> lives;
};

[[nodiscard]] std::string write_profiles_file(const ProfilesFile& file);
[[nodiscard]] std::expected<ProfilesFile, std::string> parse_profiles_file(std::string_view text);

class ViewerProfiles {
 public:
  using SaveResult = std::expected<void, std::string>;

  struct Loaded {
    std::shared_ptr<ViewerProfiles> profiles;
    std::optional<std::string> notice;
  };
  // The registry of `path`: empty without a file; a damaged file is set aside and its backup
  // taken when it reads (and written back at once). Never fails.
  static Loaded load(const std::filesystem::path& path, std::shared_ptr<const Clock> clock,
                     change_log::FoldPolicy policy = {});

  ViewerProfiles(std::filesystem::path path, std::shared_ptr<const Clock> clock, ProfilesFile file);

  // One live event with a viewer: a presence (gift, like, follow, share, subscription, chat,
  // arrival) opens or extends the viewer's visit and updates their profile; other kinds only
  // update the profile of a viewer already known.
  void record_presence(const ZezaEvent& event);
  // The live stopped or paused: every open visit is credited now and closed.
  void close_visits();
  // A new live of `account`: the visits closed, the live number moved on unless the first live
  // of the run continues the previous one (same account within 10 minutes).
  void begin_zeza(std::string_view account);
  // Merges imported rows (first visit and lives replaced, last visit the later).
  void record_viewer_profile(const std::vector<ProfileImport>& rows);

  // Writes the file when something changed or visits are open, or with `force` when its log
  // holds records (folded in); without `force`, at most once every 10 seconds. The open visits
  // are credited up to now first, a slice at a time, the data lock let go between slices. A big
  // registry's save appends the profiles changed since the last one to the change log beside the
  // file (with their visits, and the crediting itself as one record), the file written whole now
  // and then and with `force`.
  SaveResult save_viewer_profiles(bool force);
  // Whether something waits to be written (a change, a visit open and credited at each save): the
  // saver's question after a pass; its hook is called at the first change after a no.
  [[nodiscard]] bool has_pending();
  SaverWake saver_wake;

  // A copy of a viewer's profile.
  [[nodiscard]] std::optional<Profile> get_profile(std::string_view key) const;
  // Calls `read` with the index and the profile of each key of `keys` that has one, in order, in
  // one pass under the lock: `read` must be short and not call back into the registry.
  void visit_profiles(std::span<const std::string> keys,
                      const std::function<void(std::size_t, const Profile&)>& read) const;
  // The viewer's watch time with what their open visit would credit now.
  [[nodiscard]] std::uint64_t watch_time_now(std::string_view key) const;
  // A copy of a viewer's profile whose watch time counts what their open visit would credit now.
  [[nodiscard]] std::optional<Profile> profile_now(std::string_view key) const;
  // (first seen, last seen) of every profile.
  [[nodiscard]] std::vector<std::pair<std::uint64_t, std::uint64_t>> seen_spans() const;
  // The current live's number (0 before the first live).
  [[nodiscard]] std::uint64_t zeza_id() const;

  // When a save appends to the change log rather than rewriting the file (tests lower the size);
  // set before the registry is shared.
  change_log::FoldPolicy fold_policy;

  // For the tests, a file's text read as a start reads it (in one pass where that reader takes it,
  // else the long way) or the long way only, and in one pass only (none where that reader leaves
  // the text to the long way).
  [[nodiscard]] static std::expected<ProfilesFile, std::string> parse_for_testing(std::string_view text,
                                                                                  bool long_way_only);
  [[nodiscard]] static std::optional<ProfilesFile> read_in_one_pass_for_testing(std::string_view text);

 private:
  // A profile as the registry keeps it: its team's texts shared.
  struct Stored {
    std::uint64_t first_seen_ms = 0;
    std::uint64_t last_seen_ms = 0;
    std::uint64_t last_zeza = 0;
    std::uint64_t follow_since_ms = 0;
    std::uint64_t watch_ms = 0;
    std::uint32_t lives = 0;
    std::uint8_t team_level = 0;
    bool has_team_level = false;
    bool has_team_badge = false;
    bool has_team_name = false;
    SharedText team_badge;
    SharedText team_name;
    [[nodiscard]] static Stored of(const Profile& profile);
    [[nodiscard]] Profile profile() const;
  };
  using Viewers = boost::unordered_flat_map<SharedText, Stored, SharedTextContentHash, SharedTextContentEqual>;
  struct Visit {
    std::uint64_t since_ms = 0;
    std::uint64_t last_ms = 0;
  };
  // The open visits side by side, found by key: a save walks them by position a slice at a time,
  // letting the lock go between slices, which a hash table's iterators would not survive.
  class OpenVisits {
   public:
    struct Entry {
      SharedText key;
      Visit visit;
    };
    [[nodiscard]] Visit* find(std::string_view key);
    [[nodiscard]] const Visit* find(std::string_view key) const;
    void add(const SharedText& key, Visit visit);
    void erase(std::string_view key);
    // Removes the entry at `at`; the last entry takes its place.
    void erase_at(std::size_t at);
    void clear();
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] Entry& at(std::size_t i) { return entries_[i]; }
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

   private:
    std::vector<Entry> entries_;
    boost::unordered_flat_map<SharedText, std::uint32_t, SharedTextContentHash, SharedTextContentEqual> position_;
  };
  // The registry as its file and log hold it, and, at load only, the visits its log replays.
  struct Registry {
    std::uint64_t zeza_id = 0;
    std::optional<std::string> owner;
    std::optional<std::uint64_t> last_activity_ms;
    Viewers viewers;
    OpenVisits visits;
  };
  struct Data {
    Registry file;                                                       // its `visits` are the open visits
    boost::unordered_flat_set<SharedText, SharedTextHash> changed_keys;  // changed (or removed) since the last save
    // Of the changed keys, those whose profile changed only in its last seen time since the last
    // save (a viewer the log already holds, seen again): their record gives that time alone.
    boost::unordered_flat_set<SharedText, SharedTextHash> seen_only_keys;
    // A save is crediting the open visits: what an event changes meanwhile may differ from what
    // the crediting record gives a start, so it is written whole at the next save.
    bool crediting = false;
    std::uint64_t last_save_ms = 0;
    bool decided_this_run = false;
    bool dirty = false;
    std::optional<change_log::LoggedFile> log;
  };

  static void credit(Registry& registry, const SharedText& key, const Visit& visit, std::uint64_t now);
  void credit_locked(Data& data, const SharedText& key, const Visit& visit, std::uint64_t now);
  void close_visits_locked(Data& data, std::uint64_t now);
  void prune_locked(Data& data, std::vector<SharedText>* removed);
  // The save's crediting of one open visit, the same on the registry and on its log's replay;
  // whether the visit stays open.
  static bool flush_visit(Registry& registry, OpenVisits::Entry& entry, std::uint64_t now, bool& credited);
  static Registry registry_of(ProfilesFile file);
  static ProfilesFile file_of(const Registry& registry);
  // The file's text read in one pass where it holds the form a save writes, else the long way.
  static std::expected<Registry, std::string> parse_registry(std::string_view text);
  // The long way: the text as a document, then each profile mapped from it.
  static std::expected<Registry, std::string> parse_registry_through_document(std::string_view text);
  // The one-pass reader (profiles_reader.cpp): none for any text but the form a save writes.
  class RegistryReader;
  static std::optional<Registry> read_registry_in_one_pass(std::string_view text);
  static std::expected<void, std::string> apply_record(Registry& registry, std::string_view record);
  // The registry's file, laid out into a compact writer.
  static void lay_out_registry(json::Writer& out, const Registry& registry);

  const std::filesystem::path path_;
  std::shared_ptr<const Clock> clock_;

  std::mutex save_mutex_;  // one save at a time; taken before the data lock

  mutable std::mutex mutex_;
  Data data_;
};

}  // namespace trovalen::stats
