#include "desktop/companion_watchdog.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/ui_events.h"

#include <boost/json/object.hpp>

#include <utility>

namespace trovalen::desktop {
namespace {

namespace asio = boost::asio;

constexpr auto companion_watchdog_log = logging::logger<"trovalen_app::desktop">;

constexpr std::uint32_t kMaxConsecutiveFailures = 3;

void record_outcome(CompanionWatch& watch, const std::string& game, bool ok) {
  watch.companion_failures.with([&](auto& failures) {
    if (ok) {
      failures.erase(game);
      return;
    }
    std::uint32_t& count = failures[game];
    ++count;
    if (count >= kMaxConsecutiveFailures) {
      watch.watched_companions.with([&](auto& watched) { watched.erase(game); });
    }
  });
}

void report(UiEvents& ui, const CompanionOutcome& outcome) {
  if (outcome.result) {
    companion_watchdog_log().info("compagnon relancé automatiquement : {}", *outcome.result);
    emit_or_log(
        ui, "mod_companion",
        boost::json::object{{"ok", true}, {"message", outcome.label + " : compagnon relancé automatiquement."}});
  } else {
    companion_watchdog_log().warn("{} : relance automatique du compagnon impossible : {}", outcome.label,
                                  outcome.result.error());
    emit_or_log(ui, "mod_companion", boost::json::object{{"ok", false}, {"message", outcome.result.error()}});
  }
}

}  // namespace

void arm_companion_watch(CompanionWatch& watch, const std::string& game) {
  watch.watched_companions.with([&](auto& watched) { watched.insert(game); });
  watch.companion_failures.with([&](auto& failures) { failures.erase(game); });
  watch.armed.notify();
}

std::vector<CompanionOutcome> companion_check(CompanionMods& mods) {
  CompanionWatch& watch = mods.companion_watch();
  std::set<std::string> watched = watch.watched_companions.snapshot();
  std::vector<CompanionOutcome> outcomes;
  if (watched.empty()) return outcomes;

  const std::optional<ProcessList> processes = mods.process_snapshot();
  for (const std::string& id : watched) {
    auto game = mods.find_mod_game(id);
    if (!game || !game->companion_required || !game->companion_exe) continue;
    if (mods.game_is_running(*game, processes) != Presence::Yes) continue;
    if (mods.companion_is_running(*game, processes) != Presence::No) continue;
    CompanionOutcome outcome{game->label, mods.launch_companion(id)};
    record_outcome(watch, id, outcome.result.has_value());
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

asio::awaitable<void> companion_watchdog_task(UiEvents& ui, async::CancellationToken token,
                                              std::shared_ptr<CompanionMods> mods, asio::any_io_executor blocking,
                                              std::chrono::steady_clock::duration period) {
  // Subscribed before each look at the watched set: a game armed in between wakes the wait.
  auto armed = mods->companion_watch().armed.subscribe();
  for (;;) {
    if (mods->companion_watch().watched_companions.snapshot().empty()) {
      // No check could restart anything: the program sleeps until a game is watched instead of
      // looking every period.
      const std::optional<bool> woken = co_await async::run_until_cancelled(token, armed.changed());
      if (!woken || !*woken) co_return;
      continue;
    }
    if (!co_await async::sleep_for(token, period)) co_return;
    std::vector<CompanionOutcome> outcomes;
    try {
      auto check = [mods] { return companion_check(*mods); };
      outcomes = co_await async::spawn_blocking(blocking, std::move(check));
    } catch (...) {
      // A fault inside one check loses that check only; the next one comes after the wait.
      continue;
    }
    for (const CompanionOutcome& outcome : outcomes) report(ui, outcome);
  }
}

}  // namespace trovalen::desktop
