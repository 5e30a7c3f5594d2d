#include "stats/store_saver.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/logging.h"

#include <algorithm>
#include <exception>

namespace trovalen::stats {
namespace {

constexpr auto store_saver_log = logging::logger<"trovalen_app::stats::saver">;

}  // namespace

void report_save_result(bool& failing, const SaverResult& result, const std::string& name) {
  if (!result) {
    if (!failing) store_saver_log().warn("enregistrement {} impossible : {}", name, result.error());
    failing = true;
    return;
  }
  if (failing) store_saver_log().info("enregistrement {} rétabli", name);
  failing = false;
}

std::chrono::milliseconds until_next_day(const Clock& clock, const DayClock* days, std::chrono::milliseconds longest) {
  if (days == nullptr) return longest;
  const auto now = static_cast<std::int64_t>(clock.now_ms());
  const std::int64_t left = next_local_day_start_ms(days->zone(), now) - now;
  return std::clamp(std::chrono::milliseconds(left), std::chrono::milliseconds(0), longest);
}

std::chrono::steady_clock::time_point next_pass(std::chrono::steady_clock::time_point started,
                                                std::chrono::steady_clock::duration period) {
  return started + period;
}

void PeriodicSaver::add(SavedStore store) {
  std::lock_guard lock(mutex_);
  auto place = std::upper_bound(stores_.begin(), stores_.end(), store.position,
                                [](int position, const SavedStore& kept) { return position < kept.position; });
  stores_.insert(place, std::move(store));
}

std::vector<SaverOutcome> PeriodicSaver::flush() const {
  std::vector<SavedStore> stores;
  {
    std::lock_guard lock(mutex_);
    stores = stores_;
  }
  std::vector<SaverOutcome> outcomes;
  for (const SavedStore& store : stores) {
    if (store.check_day) store.check_day();
    if (store.save) outcomes.push_back({store.name, store.save()});
  }
  return outcomes;
}

void PeriodicSaver::report(const std::vector<SaverOutcome>& outcomes) {
  for (const SaverOutcome& outcome : outcomes) {
    auto flag = std::find_if(failing_.begin(), failing_.end(), [&](const auto& f) { return f.first == outcome.name; });
    if (flag == failing_.end()) flag = failing_.insert(failing_.end(), {outcome.name, false});
    report_save_result(flag->second, outcome.result, outcome.name);
  }
}

bool PeriodicSaver::idle() const {
  std::lock_guard lock(mutex_);
  return std::all_of(stores_.begin(), stores_.end(),
                     [](const SavedStore& store) { return store.pending && !store.pending(); });
}

boost::asio::awaitable<void> PeriodicSaver::run(boost::asio::any_io_executor blocking, std::chrono::milliseconds period,
                                                async::CancellationToken token,
                                                std::function<std::chrono::milliseconds()> longest_rest) {
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (due > now) {
      if (!co_await async::sleep_for(token, due - now)) co_return;
    } else if (token.is_cancelled()) {
      co_return;
    }
    // Subscribed before the pass: a store that gets something during it wakes the rest below.
    auto woken = woken_.subscribe();
    const auto started = std::chrono::steady_clock::now();
    due = next_pass(started, period);
    std::vector<SaverOutcome> outcomes;
    try {
      auto pass = [this] { return flush(); };
      outcomes = co_await async::spawn_blocking(blocking, std::move(pass));
    } catch (const std::exception& error) {
      store_saver_log().warn("{}{}", failure_prefix_, error.what());
      continue;
    } catch (...) {
      store_saver_log().warn("{}exception inconnue", failure_prefix_);
      continue;
    }
    report(outcomes);
    if (!idle()) continue;
    // Nothing to write: sleep until a store wakes the saver (or the next day check is due).
    if (longest_rest) {
      auto wait = async::with_deadline(woken.changed(), longest_rest());
      std::optional<std::expected<bool, async::Timeout>> rested =
          co_await async::run_until_cancelled(token, std::move(wait));
      if (!rested) co_return;
    } else {
      std::optional<bool> rested = co_await async::run_until_cancelled(token, woken.changed());
      if (!rested) co_return;
    }
  }
}

}  // namespace trovalen::stats
