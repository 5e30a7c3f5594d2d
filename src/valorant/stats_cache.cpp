#include "valorant/stats_cache.h"

#include "base/text.h"

#include <algorithm>
#include <utility>

namespace trovalen::valorant {

std::optional<AccountKey> valorant_cache_key(const overlay_store::ValorantSettings& settings) {
  if (settings.name.empty() || settings.tag.empty()) return std::nullopt;
  return AccountKey{to_lower_unicode(settings.name), to_lower_unicode(settings.tag), settings.region};
}

WantedAccounts wanted_accounts(const overlay_store::InstanceList& instances) {
  WantedAccounts wanted;
  for (const overlay_store::OverlayInstance& instance : instances) {
    const auto* settings = instance.settings.get_if<overlay_store::ValorantSettings>();
    if (!settings) continue;
    auto key = valorant_cache_key(*settings);
    if (!key) continue;
    const std::uint64_t interval_ms =
        std::max<std::uint64_t>(std::uint64_t{settings->refresh_s} * 1'000, kMinRefreshMs);
    auto [it, added] = wanted.try_emplace(std::move(*key), WantedAccount{settings->name, settings->tag, interval_ms});
    if (!added) it->second.interval_ms = std::min(it->second.interval_ms, interval_ms);
  }
  return wanted;
}

std::shared_ptr<const CachedStats> cached_stats(ValorantStats stats) {
  auto cached = std::make_shared<CachedStats>();
  overlay_engine::ValorantStatsView& shown = cached->shown;
  if (stats.current) {
    shown.rank = overlay_engine::ValorantRank{stats.current->tier, stats.current->name,
                                              static_cast<std::int64_t>(stats.current->rr), stats.current->last_change};
  }
  shown.history.reserve(stats.history.size());
  for (const RrEntry& change : stats.history) shown.history.push_back({change.date_s, change.last_change});
  shown.matches = stats.matches;
  cached->stats = std::move(stats);
  return cached;
}

std::vector<FetchJob> StatsCache::plan(const WantedAccounts& wanted, std::uint64_t now_ms,
                                       const overlay_store::ValorantKey& key) {
  std::vector<FetchJob> jobs;
  entries_.with([&](Entries& entries) {
    std::erase_if(entries.map, [&](const auto& entry) { return !wanted.contains(entry.first); });
    const std::optional<SecretText> api_key = key.snapshot();
    if (!api_key || api_key->empty()) return;
    for (const auto& [account, want] : wanted) {
      auto [it, created] = entries.map.try_emplace(account);
      StatsEntry& entry = it->second;
      if (created) entry.generation = ++entries.last_generation;
      if (entry.in_flight || now_ms < entry.next_due_ms) continue;
      entry.in_flight = true;
      jobs.push_back(FetchJob{account, want.name, want.tag, want.interval_ms, entry.generation, *api_key});
    }
  });
  return jobs;
}

bool StatsCache::store(const FetchJob& job, const StatsOutcome& outcome, std::uint64_t now_ms) {
  // The statistics are laid out before the lock is taken.
  std::shared_ptr<const CachedStats> fresh;
  if (const auto* stats = std::get_if<ValorantStats>(&outcome)) fresh = cached_stats(*stats);
  return entries_.with([&](Entries& entries) {
    auto it = entries.map.find(job.key);
    if (it == entries.map.end() || it->second.generation != job.generation) return false;
    StatsEntry& entry = it->second;
    entry.in_flight = false;
    if (fresh) {
      entry.stats = std::move(fresh);
      entry.fetched_ms = now_ms;
      entry.status = kNoProblem;
      entry.failures = 0;
      entry.next_due_ms = now_ms + job.interval_ms;
    } else {
      const auto& failure = std::get<StatsFailure>(outcome);
      entry.status = static_cast<std::uint8_t>(failure.problem);
      if (entry.failures < UINT32_MAX) ++entry.failures;
      entry.next_due_ms = now_ms + retry_delay(failure.problem, failure.retry_after_s, entry.failures, job.interval_ms);
    }
    return true;
  });
}

std::optional<StatsEntry> StatsCache::lookup(const AccountKey& key) const {
  return entries_.with([&](const Entries& entries) -> std::optional<StatsEntry> {
    auto it = entries.map.find(key);
    if (it == entries.map.end()) return std::nullopt;
    return it->second;
  });
}

void StatsCache::renew_all() {
  entries_.with([](Entries& entries) {
    for (auto& [account, entry] : entries.map) {
      entry.generation = ++entries.last_generation;
      entry.in_flight = false;
      entry.next_due_ms = 0;
      entry.failures = 0;
      entry.status = kNoProblem;
    }
  });
}

std::size_t StatsCache::size() const {
  return entries_.with([](const Entries& entries) { return entries.map.size(); });
}

}  // namespace trovalen::valorant
