#include "overlay/instance_stream.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "overlay/pages.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <variant>

namespace trovalen::overlay {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

// Waits for a change of either signal: true on a change, false once one of them is closed.
asio::awaitable<bool> either_changed(async::ChangeSignal::Subscriber& a, async::ChangeSignal::Subscriber& b) {
  auto first = a.changed();
  auto second = b.changed();
  std::variant<bool, bool> which = co_await (std::move(first) || std::move(second));
  co_return std::visit([](bool changed) { return changed; }, which);
}

}  // namespace

asio::awaitable<void> instance_stream_task(InstanceStreamSetup setup, std::shared_ptr<EventQueue> queue,
                                           async::CancellationToken token) {
  PreviewMode mode = !setup.apercu ? PreviewMode::none : setup.fige ? PreviewMode::frozen : PreviewMode::preview;
  std::string instance_id;
  std::optional<async::ChangeSignal> overlay_signal;
  std::optional<async::ChangeSignal> stats_signal;
  std::optional<async::ChangeSignal::Subscriber> overlay_sub;
  std::optional<async::ChangeSignal::Subscriber> stats_sub;
  if (setup.engine && is_instance_id(setup.page_id)) {
    if (auto found = setup.engine->find_instance(setup.page_id, setup.apercu)) {
      instance_id = found->id;
      overlay_signal = setup.engine->overlay_changes();
      stats_signal = setup.engine->stats_changes();
      overlay_sub = overlay_signal->subscribe();
      stats_sub = stats_signal->subscribe();
    }
  }
  bool subscribed = overlay_sub.has_value();

  bool first_event = true;
  std::string last_json;
  bool sent_snapshot = false;
  std::optional<std::chrono::steady_clock::time_point> last_run;
  std::optional<std::uint64_t> next_wake_ms;
  auto emit = [&](std::string name, std::string data) {
    queue->push(StreamEvent{std::move(name), std::move(data), first_event});
    first_event = false;
  };

  for (;;) {
    if (token.is_cancelled() || queue->closed()) co_return;
    if (last_run) {
      if (mode == PreviewMode::frozen || !subscribed) co_return;
      // Wait for a change, or for the time the engine asked to be woken at.
      auto wait = either_changed(*overlay_sub, *stats_sub);
      std::optional<bool> outcome;
      if (next_wake_ms) {
        std::uint64_t now = setup.engine->now_ms();
        auto delay = std::chrono::milliseconds(*next_wake_ms > now ? *next_wake_ms - now : 1);
        auto timed = async::with_deadline(std::move(wait), delay);
        auto raced = co_await async::run_until_cancelled(token, std::move(timed));
        if (!raced) co_return;
        outcome = raced->has_value() ? **raced : true;
      } else {
        auto raced = co_await async::run_until_cancelled(token, std::move(wait));
        if (!raced) co_return;
        outcome = *raced;
      }
      if (!*outcome) co_return;  // a change counter's owner is gone
      auto ready = *last_run + setup.pacing;
      auto now = std::chrono::steady_clock::now();
      if (ready > now) {
        bool slept = co_await async::sleep_for(token, ready - now);
        if (!slept) co_return;
      }
      // Changes from here on start another cycle.
      overlay_sub = overlay_signal->subscribe();
      stats_sub = stats_signal->subscribe();
    }

    if (instance_id.empty()) {
      emit("gone", "{}");
      co_return;
    }
    EngineOutput output;
    try {
      auto work = [engine = setup.engine, id = instance_id, mode] { return engine->run(id, mode); };
      output = co_await async::spawn_blocking(setup.blocking, std::move(work));
    } catch (...) {
      co_return;
    }
    last_run = std::chrono::steady_clock::now();
    if (output.gone) {
      emit("gone", "{}");
      co_return;
    }
    next_wake_ms = output.next_wake_ms;
    if (sent_snapshot && output.snapshot_json == last_json) continue;
    last_json = output.snapshot_json;
    sent_snapshot = true;
    emit("snapshot", output.snapshot_json);
  }
}

}  // namespace trovalen::overlay
