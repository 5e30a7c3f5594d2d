#include "valorant/poller.h"

#include "async/deadline.h"
#include "base/logging.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/overlay_store_setup.h"

#include <exception>

namespace trovalen::valorant {
namespace {

constexpr auto poller_log = logging::logger<"trovalen_app::overlays_v2::valorant">;

}  // namespace

PollPass StatsPoller::pass() {
  const std::uint64_t now_ms = links_.clock->now_ms();
  const overlay_store::InstanceSnapshot instances = links_.stores->instances->snapshot();
  const WantedAccounts wanted = wanted_accounts(*instances);
  std::vector<FetchJob> jobs = links_.cache->plan(wanted, now_ms, *links_.stores->valorant);
  PollPass pass{.wanted = wanted.size(), .started = jobs.size(), .key = false};
  pass.key = links_.stores->valorant->with([](const auto& key) { return key && !key->empty(); });
  for (FetchJob& job : jobs) links_.spawn(run_fetch(shared_from_this(), std::move(job)));
  return pass;
}

boost::asio::awaitable<void> valorant_poller(std::shared_ptr<StatsPoller> poller, async::CancellationToken token) {
  const PollerTimings timings = poller->links().timings;
  auto changes = poller->links().overlays->changed.subscribe();
  while (!token.is_cancelled()) {
    const PollPass done = poller->pass();
    if (done.wanted > 0 && done.key) {
      if (!co_await async::sleep_for(token, timings.tick)) co_return;
      continue;
    }
    // Nothing to fetch: a change of the overlays (a new overlay, a key) or the longest rest
    // brings the next tick.
    auto woken = co_await async::run_until_cancelled(token, async::with_deadline(changes.changed(), timings.idle_rest));
    if (!woken) co_return;
    if (woken->has_value() && !woken->value()) {
      // The signal closed (the program ends): only the rest remains.
      if (!co_await async::sleep_for(token, timings.idle_rest)) co_return;
    }
  }
}

boost::asio::awaitable<void> run_fetch(std::shared_ptr<StatsPoller> poller, FetchJob job) {
  const PollerLinks& links = poller->links();
  StatsOutcome outcome = StatsFailure{StatsProblem::upstream, std::nullopt};
  try {
    StatsOutcome fetched = co_await links.fetch(job);
    outcome = std::move(fetched);
  } catch (const std::exception& error) {
    poller_log().warn("valorant : lecture de {}#{} interrompue : {}", job.name, job.tag, error.what());
  }
  if (const auto* failure = std::get_if<StatsFailure>(&outcome)) {
    poller_log().info("valorant : lecture de {}#{} : {}", job.name, job.tag, problem_name(failure->problem));
  }
  links.cache->store(job, outcome, links.clock->now_ms());
  links.overlays->changed.notify();
}

}  // namespace trovalen::valorant
