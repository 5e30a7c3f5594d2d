// The poller that keeps the Valorant cache fresh: a tick every 5 seconds decides which accounts
// the stored Valorant overlays name and which of them are due, and starts one fetch per due
// account; each fetch stores its outcome into its own entry and tells the overlay pages. While no
// overlay names an account, or no key is stored, the poller rests until the overlays change (at
// most a minute), so an idle program wakes for nothing.
#pragma once

#include "async/cancellation_token.h"
#include "base/clock.h"
#include "valorant/stats_cache.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace trovalen::overlay_live {
struct OverlaysState;
}
namespace trovalen::overlay_store {
struct OverlayStores;
}

namespace trovalen::valorant {

// Fetches one account's statistics (the statistics client, or a test's script).
using StatsFetch = std::function<boost::asio::awaitable<StatsOutcome>(const FetchJob& job)>;
// Starts a task of its own (the runtime's spawn).
using SpawnTask = std::function<void(boost::asio::awaitable<void>)>;

struct PollerTimings {
  std::chrono::milliseconds tick{5'000};
  std::chrono::milliseconds idle_rest{60'000};  // the longest rest while nothing is fetched
};

struct PollerLinks {
  std::shared_ptr<StatsCache> cache;
  std::shared_ptr<const overlay_store::OverlayStores> stores;  // the instances and the key
  std::shared_ptr<overlay_live::OverlaysState> overlays;       // told after each stored outcome
  std::shared_ptr<const Clock> clock;
  StatsFetch fetch;
  SpawnTask spawn;
  PollerTimings timings;
};

// What one tick did.
struct PollPass {
  std::size_t wanted = 0;   // accounts the overlays name
  std::size_t started = 0;  // fetches started
  bool key = false;         // a key is stored
};

class StatsPoller : public std::enable_shared_from_this<StatsPoller> {
 public:
  explicit StatsPoller(PollerLinks links) : links_(std::move(links)) {}

  // One tick: the wanted accounts, the cache's section, then a task per job.
  PollPass pass();

  [[nodiscard]] const PollerLinks& links() const { return links_; }

 private:
  PollerLinks links_;
};

// Runs ticks until the token is cancelled.
boost::asio::awaitable<void> valorant_poller(std::shared_ptr<StatsPoller> poller, async::CancellationToken token);

// One fetch to its end: logged when it failed, stored into its entry, the pages told.
boost::asio::awaitable<void> run_fetch(std::shared_ptr<StatsPoller> poller, FetchJob job);

}  // namespace trovalen::valorant
