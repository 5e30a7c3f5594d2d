// The effect list cache (effects.json): per effect id, what TikTok's list answered and when, used
// without a request while the answer is less than 7 days old. Ids it lacks are asked for in one
// batched call; bulk refreshes run one at a time, while a play's one-id refresh passes them.
#pragma once

#include "async/semaphore.h"
#include "gift_fx/effect_list.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trovalen::gift_fx {

inline constexpr std::int64_t kEffectFreshMs = 604'800'000;

// What is known of one effect id; no asset: known without animation.
struct MetaEntry {
  std::int64_t at_ms = 0;
  std::optional<EffectAsset> asset;
  friend bool operator==(const MetaEntry&, const MetaEntry&) = default;
};

using MetaMap = std::map<std::uint64_t, MetaEntry>;

// The text of effects.json, and its reading (a listed key twice is unreadable; a repeated id:
// the later entry wins).
[[nodiscard]] std::string effect_list_text(const MetaMap& effects);
[[nodiscard]] std::expected<MetaMap, std::string> parse_effect_list(std::string_view text);

// The result of a look-up.
struct NotCached {};
struct NoAnimation {};
using CachedEffect = std::variant<NotCached, NoAnimation, EffectAsset>;

// Whether the refresh is a play's or a person's wait for one effect (it passes a running bulk
// refresh) or background work (one at a time).
enum class RefreshKind { background, interactive };

// The cache in memory, written to effects.json after every refresh that fetched something.
class EffectCache {
 public:
  using NowMs = std::function<std::int64_t()>;

  // Reads effects.json (its backup when damaged, written back); an unreadable file only logs.
  EffectCache(std::filesystem::path path, std::shared_ptr<const EffectSource> source, boost::asio::any_io_executor pool,
              NowMs now_ms = {});

  // What is known of the id now: nothing (no entry, or one 7 days old or from the future), no
  // animation, or its archive.
  [[nodiscard]] CachedEffect cached_effect(std::uint64_t id, std::int64_t now_ms) const;
  [[nodiscard]] CachedEffect cached_effect(std::uint64_t id) const { return cached_effect(id, now_ms_()); }

  // Asks the source for the ids that have no fresh entry, records its answer (an id it did not
  // describe: known without animation) and writes effects.json. The source's error unchanged.
  boost::asio::awaitable<std::expected<void, std::string>> refresh(std::vector<std::uint64_t> ids,
                                                                   RefreshKind kind = RefreshKind::background);

  // Forgets an id in memory (its address failed: the next attempt asks TikTok again).
  void forget(std::uint64_t id);

  // A copy of every entry, stale ones included.
  [[nodiscard]] MetaMap entries() const;
  [[nodiscard]] std::int64_t now_ms() const { return now_ms_(); }

 private:
  void save(const MetaMap& copy);

  std::filesystem::path path_;
  std::shared_ptr<const EffectSource> source_;
  boost::asio::any_io_executor pool_;
  NowMs now_ms_;
  mutable std::mutex mutex_;  // the cache lock: never held across a wait
  MetaMap effects_;
  async::Semaphore refresh_lock_{1};
  std::mutex save_mutex_;  // one write of the file at a time
  std::uint64_t saved_generation_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace trovalen::gift_fx
