// Stand-ins for the live task's surroundings in tests: a sink that records every call in order,
// a scripted connection source whose runs a test plans one by one, a rules engine that answers
// with planned actions, and an orchestrator that records what it is given. Header-only: only
// the live task's tests include it.
#pragma once

#include "async/channel.h"
#include "live_records/zeza_status.h"
#include "tiktok/castwell_adapter.h"
#include "zeza/app_event_sink.h"
#include "zeza/live_links.h"

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::zeza::testing {

// One line per call, in order: "status idle", "status connecting alice 1", "status reconnecting
// alice 1000 E" (or "-" for no error), "status waiting alice 10000 false", "event gift sid",
// "overlay <id>", "result <id> <status> <message>", "warning <text>", "new alice".
class RecordingSink final : public AppEventSink {
 public:
  void on_zeza_event(const ZezaEvent& event) override {
    add(fmt::format("event {} {}", zeza_event_kind_tag(event.kind), event.source_id.value_or("-")));
  }
  void emit_overlay_event(const DispatchJob& job) override { add("overlay " + job.dispatch_id); }
  void emit_dispatch_result(const DispatchReport& report) override {
    add(fmt::format("result {} {} {}", report.dispatch_id, dispatch_status_text(report.status), report.message));
  }
  void on_zeza_status(const ZezaStatus& status) override {
    if (auto* s = std::get_if<ZezaReconnecting>(&status)) {
      std::lock_guard lock(mutex_);
      reconnections_.push_back(*s);
    }
    add("status " + describe(status));
  }
  void emit_zeza_warning(std::string_view message) override { add(fmt::format("warning {}", message)); }
  void on_new_zeza_session(const std::string& username) override { add("new " + username); }

  static std::string describe(const ZezaStatus& status) {
    if (auto* s = std::get_if<ZezaIdle>(&status)) return s->simulating ? "idle simulating" : "idle";
    if (auto* s = std::get_if<ZezaConnecting>(&status)) return fmt::format("connecting {} {}", s->username, s->attempt);
    if (auto* s = std::get_if<ZezaConnected>(&status)) return fmt::format("connected {}", s->username);
    if (auto* s = std::get_if<ZezaReconnecting>(&status)) {
      return fmt::format("reconnecting {} {} {}", s->username, s->retry_in_ms, s->error.value_or("-"));
    }
    const auto& w = std::get<ZezaWaiting>(status);
    return fmt::format("waiting {} {} {}", w.username, w.retry_in_ms, w.ended);
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Every reconnecting status whole, in order.
  std::vector<ZezaReconnecting> reconnections() const {
    std::lock_guard lock(mutex_);
    return reconnections_;
  }
  // The lines that start with `prefix`.
  std::vector<std::string> lines(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& line : lines()) {
      if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
  }
  // Waits until `count` lines start with `prefix`; false on time-out.
  bool wait_for(std::string_view prefix, std::size_t count,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      std::size_t n = 0;
      for (auto& line : lines_) n += line.starts_with(prefix) ? 1 : 0;
      return n >= count;
    });
  }

 private:
  void add(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<ZezaReconnecting> reconnections_;
};

// What one run of a scripted source does: sends what arrives on `feed` until the feed is closed
// (a test closes it, or plans a closed one), then ends with `result`.
struct SourcePlan {
  async::Channel<ZezaItem> feed{4096};
  tiktok::ConnectResult result;

  // A run that sends these items and ends at once with `result`.
  static std::shared_ptr<SourcePlan> ending(std::vector<ZezaItem> items, tiktok::ConnectResult result = {}) {
    auto plan = std::make_shared<SourcePlan>();
    for (auto& item : items) (void)plan->feed.try_send(std::move(item));
    plan->feed.close();
    plan->result = std::move(result);
    return plan;
  }
  // A run that stays open until the test closes its feed.
  static std::shared_ptr<SourcePlan> open(std::vector<ZezaItem> items = {}, tiktok::ConnectResult result = {}) {
    auto plan = std::make_shared<SourcePlan>();
    for (auto& item : items) (void)plan->feed.try_send(std::move(item));
    plan->result = std::move(result);
    return plan;
  }
};

// Hands out scripted sources; each connection attempt takes the next plan (or, when none is
// left, a run that fails at once with `fallback_error`).
class ScriptedSources : public std::enable_shared_from_this<ScriptedSources> {
 public:
  void plan(std::shared_ptr<SourcePlan> next) {
    std::lock_guard lock(mutex_);
    plans_.push_back(std::move(next));
  }
  void set_fallback_error(std::string text) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(text);
  }
  std::shared_ptr<tiktok::ZezaSource> make();

  std::shared_ptr<SourcePlan> take(const std::string& user) {
    std::shared_ptr<SourcePlan> next;
    {
      std::lock_guard lock(mutex_);
      connects_.push_back(user);
      if (plans_.empty()) {
        next = SourcePlan::ending({}, std::unexpected(tiktok::AdapterError(fallback_)));
      } else {
        next = std::move(plans_.front());
        plans_.pop_front();
      }
    }
    changed_.notify_all();
    return next;
  }
  // Waits until `count` runs started; false on time-out.
  bool wait_until_connects(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return connects_.size() >= count; });
  }
  std::vector<std::string> connects() const {
    std::lock_guard lock(mutex_);
    return connects_;
  }
  std::size_t resets() const { return resets_.load(); }
  std::size_t sources_made() const { return made_.load(); }
  std::atomic<std::uint64_t> lost{0};
  std::atomic<std::size_t> resets_{0};
  std::atomic<std::size_t> made_{0};

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::shared_ptr<SourcePlan>> plans_;
  std::vector<std::string> connects_;
  std::string fallback_ = "E";
};

class ScriptedSource final : public tiktok::ZezaSource {
 public:
  explicit ScriptedSource(std::shared_ptr<ScriptedSources> owner) : owner_(std::move(owner)) {}

  boost::asio::awaitable<tiktok::ConnectResult> connect(std::string user_name, tiktok::ZezaChannel events) override {
    std::shared_ptr<SourcePlan> plan = owner_->take(user_name);
    while (std::optional<ZezaItem> item = co_await plan->feed.receive()) {
      if (!co_await events.send(std::move(*item))) co_return tiktok::ConnectResult();
    }
    co_return plan->result;
  }
  std::uint64_t lost_events() const override { return owner_->lost.load(); }
  void reset_zeza() override { ++owner_->resets_; }

 private:
  std::shared_ptr<ScriptedSources> owner_;
};

inline std::shared_ptr<tiktok::ZezaSource> ScriptedSources::make() {
  ++made_;
  return std::make_shared<ScriptedSource>(shared_from_this());
}

// Answers each evaluation with the actions planned for the event's source id, or its kind when it
// has none (no action otherwise).
class FakeRules final : public ZezaRulesEngine {
 public:
  void reload_rules() override { ++reloads; }
  RulesVerdict evaluate_rules(RulesZezaState& state, const ZezaEvent& event, std::uint64_t combo_key) override {
    std::lock_guard lock(mutex);
    evaluated.push_back(
        fmt::format("{}:{}:{}", zeza_event_kind_tag(event.kind), event.source_id.value_or("-"), combo_key));
    live_keys.push_back(state.live_key.value_or("-"));
    // Planned by source id, or by kind for events without one.
    const std::string key = event.source_id.value_or(std::string(zeza_event_kind_tag(event.kind)));
    if (auto found = verdicts.find(key); found != verdicts.end()) return found->second;
    return {};
  }
  std::atomic<int> reloads{0};
  std::mutex mutex;
  std::map<std::string, RulesVerdict> verdicts;
  std::vector<std::string> evaluated;
  std::vector<std::string> live_keys;
};

// Records what it is given; reports every submitted job as queued through the reporter.
class FakeOrchestrator final : public ZezaOrchestrator {
 public:
  explicit FakeOrchestrator(DispatchReporter reporter) : reporter_(std::move(reporter)) {}
  void submit_dispatch(DispatchJob job) override {
    {
      std::lock_guard lock(mutex);
      submitted.push_back(job);
    }
    DispatchReport report;
    report.ok = true;
    report.dispatch_id = job.dispatch_id;
    report.status = DispatchStatus::Queued;
    report.message = "en file";
    report.game = job.action.game;
    report.action = job.action.action_id;
    reporter_(report);
  }
  void stop_zeza_dispatches() override { ++stops; }
  void record_last_dispatch(const std::string& game, const DispatchReport& report) override {
    std::lock_guard lock(mutex);
    last.push_back(game + " " + report.dispatch_id);
  }
  std::mutex mutex;
  std::vector<DispatchJob> submitted;
  std::vector<std::string> last;
  std::atomic<int> stops{0};

 private:
  DispatchReporter reporter_;
};

// An item of one kind, with an optional source id and user id.
inline ZezaItem item_of(ZezaEventKind kind, std::optional<std::string> source_id = std::nullopt,
                        std::optional<std::string> user_id = std::nullopt, std::uint64_t group_id = 0) {
  ZezaItem item;
  item.event.ts = 1'700'000'000;
  item.event.kind = std::move(kind);
  item.event.source_id = std::move(source_id);
  if (user_id) {
    item.event.user = ZezaUser{};
    item.event.user->id = *user_id;
    item.event.user->nick = "nick-" + *user_id;
  }
  item.group_id = group_id;
  return item;
}

}  // namespace trovalen::zeza::testing
