// The statistics of the accounts that Valorant overlays name, kept in memory only: one entry per
// account (overlays naming the same account share it), with the last good statistics, when the
// next fetch may start, the failures since the last success and the last fetch's problem. The
// poller plans fetches from it and stores their outcomes in it; the overlay pages read it.
#pragma once

#include "base/locked.h"
#include "base/secret_text.h"
#include "overlay_engine/valorant_view.h"
#include "overlay_store/settings_feeds.h"
#include "overlay_store/store.h"
#include "overlay_store/valorant_key.h"
#include "valorant/stats_reading.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::valorant {

// An account of the cache: the overlay's name and tag in full Unicode lower case, and its region.
struct AccountKey {
  std::string name;
  std::string tag;
  overlay_store::ValorantRegion region = overlay_store::ValorantRegion::eu;
  friend auto operator<=>(const AccountKey&, const AccountKey&) = default;
  friend bool operator==(const AccountKey&, const AccountKey&) = default;
};

// The account an overlay names; none without a name or a tag.
[[nodiscard]] std::optional<AccountKey> valorant_cache_key(const overlay_store::ValorantSettings& settings);

// The shortest refresh interval the poller keeps, whatever the settings hold: a shorter one would
// spend the streamer's key on the service's rate limit for nothing.
inline constexpr std::uint64_t kMinRefreshMs = 60'000;

// An account some overlay wants: its name and tag as the first overlay naming it types them, and
// the shortest interval among the overlays naming it.
struct WantedAccount {
  std::string name;
  std::string tag;
  std::uint64_t interval_ms = 0;
};
using WantedAccounts = std::map<AccountKey, WantedAccount>;

// The accounts the Valorant overlays of the list name, in list order.
[[nodiscard]] WantedAccounts wanted_accounts(const overlay_store::InstanceList& instances);

// The statistics of a success, and what the overlay pages draw of them.
struct CachedStats {
  ValorantStats stats;
  overlay_engine::ValorantStatsView shown;
};
[[nodiscard]] std::shared_ptr<const CachedStats> cached_stats(ValorantStats stats);

struct StatsEntry {
  std::shared_ptr<const CachedStats> stats;  // the last success; none before the first
  std::uint64_t fetched_ms = 0;              // Unix ms of the last success
  std::uint64_t next_due_ms = 0;             // no fetch starts before
  std::uint32_t failures = 0;                // since the last success
  bool in_flight = false;                    // a fetch for this entry runs
  std::uint8_t status = kNoProblem;          // the last fetch's StatsProblem, or kNoProblem
  // Which life of the entry a fetch belongs to: a new one for every entry made and at every new
  // key, so that a fetch only ever stores into the entry (and with the key) it was started for.
  std::uint64_t generation = 0;
};

// One fetch to run: the account, its texts as typed, its interval, the entry's life it belongs
// to and the key it is made with.
struct FetchJob {
  AccountKey key;
  std::string name;
  std::string tag;
  std::uint64_t interval_ms = 0;
  std::uint64_t generation = 0;
  SecretText api_key;
};

class StatsCache {
 public:
  // One tick's section: the entries of accounts no overlay wants go; then, when a key is stored,
  // the wanted accounts get an entry and every due entry not in flight is marked in flight and
  // given a job. The key is read inside the cache's lock (the one lock order: cache, then key).
  [[nodiscard]] std::vector<FetchJob> plan(const WantedAccounts& wanted, std::uint64_t now_ms,
                                           const overlay_store::ValorantKey& key);

  // Stores a fetch's outcome into its own entry (the same account and life); false when the
  // entry went or began another life meanwhile, and the outcome is dropped.
  bool store(const FetchJob& job, const StatsOutcome& outcome, std::uint64_t now_ms);

  // A copy of an account's entry.
  [[nodiscard]] std::optional<StatsEntry> lookup(const AccountKey& key) const;

  // After a new key: every entry begins a new life, due at once with no failure counted; the
  // statistics stay until a fetch replaces them.
  void renew_all();

  [[nodiscard]] std::size_t size() const;

 private:
  struct Entries {
    std::map<AccountKey, StatsEntry> map;
    std::uint64_t last_generation = 0;
  };
  Locked<Entries> entries_;
};

}  // namespace trovalen::valorant
