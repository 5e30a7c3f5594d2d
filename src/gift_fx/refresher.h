// The gift animations' background task: every few minutes it brings TikTok's effect list up to
// date for the catalogue's gifts; with every animation asked for ahead, it installs the missing
// or outdated ones two at a time, cheapest gift first, giving way to a play or a preview;
// otherwise it removes, at most every six hours, the animations not shown for 60 days.
#pragma once

#include "async/cancellation_token.h"
#include "async/channel.h"
#include "gift_fx/effect_cache.h"
#include "gift_fx/gift_list.h"
#include "gift_fx/installer.h"
#include "gift_fx/progress.h"
#include "gift_fx/settings.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace trovalen::gift_fx {

inline constexpr std::chrono::seconds kUnusedEffectAge{5'184'000};  // 60 days

// What the clean-up removed.
struct UnusedCleanup {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const UnusedCleanup&, const UnusedCleanup&) = default;
};

// Removes the installed effects whose record was last touched more than 60 days before `now`
// (one from the future, or unreadable, stays).
UnusedCleanup remove_unused_effects(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// The effect ids a batch installs, in order: those with a downloadable archive in `entries` that
// are not installed current (`current`) nor refused again (the same MD5 still announced), by the
// lowest price of a gift using them (none: last), then by id.
[[nodiscard]] std::vector<std::uint64_t> effects_to_install(const MetaMap& entries, const std::vector<FxGift>& gifts,
                                                            const std::function<bool(std::uint64_t)>& current,
                                                            const std::map<std::uint64_t, std::string>& refused,
                                                            std::int64_t now_ms);

struct RefresherTimings {
  std::chrono::milliseconds first_wait{30'000};
  std::chrono::milliseconds pass_wait{300'000};
  std::chrono::milliseconds failure_wait{600'000};
  std::chrono::milliseconds cleanup_every{21'600'000};
};

class EffectRefresher final : public std::enable_shared_from_this<EffectRefresher> {
 public:
  struct Parts {
    std::filesystem::path fx_dir;
    std::shared_ptr<FxSettingsStore> settings;
    std::shared_ptr<EffectCache> cache;
    std::shared_ptr<EffectInstaller> installer;
    std::function<std::vector<FxGift>()> list_gifts;
    std::function<void(bool forced)> report;  // a progress report
    RefresherTimings timings;
    std::function<std::chrono::system_clock::time_point()> wall_clock;  // none: the system's
  };
  explicit EffectRefresher(Parts parts);

  // Runs until `token` is cancelled.
  void start(const boost::asio::any_io_executor& executor, async::CancellationToken token);
  // Starts the next pass at once (a change of the settings, the retry command); one wake-up
  // given during a pass or the first wait is kept for the wait after it.
  void wake() const;
  // Whether a batch is installing.
  [[nodiscard]] bool running() const { return running_.load(); }

  // One pass; how long to wait before the next.
  boost::asio::awaitable<std::chrono::milliseconds> run_pass();

 private:
  static boost::asio::awaitable<void> run(std::shared_ptr<EffectRefresher> self, async::CancellationToken token);
  boost::asio::awaitable<bool> install_one(std::uint64_t id);
  void cleanup_if_due();

  Parts parts_;
  async::Channel<std::monostate> wake_{1};
  std::atomic<bool> running_{false};
  std::optional<std::chrono::steady_clock::time_point> last_cleanup_;
};

}  // namespace trovalen::gift_fx
