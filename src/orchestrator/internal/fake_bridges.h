// Game bridges and a report sink for the orchestrator's tests: a bridge that records its calls
// and answers as told (at once, when released, never, or by throwing), a scripted readiness
// hook, and a sink that keeps every report.
#pragma once

#include "async/channel.h"
#include "orchestrator/game_router.h"

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::orchestrator::internal {

// How a fake bridge answers a dispatch.
enum class Answer {
  Applied,     // at once: ok, applied, "fait"
  OnRelease,   // once release() lets it go; then as Applied
  Never,       // never answers
  Throws,      // throws std::runtime_error("pont en panne")
  NotApplied,  // at once: not ok, unsupported, "action inconnue"
};

class FakeBridge final : public GameBridge {
 public:
  explicit FakeBridge(std::string game, Answer answer = Answer::Applied) : game_(std::move(game)), answer_(answer) {}

  boost::asio::awaitable<DispatchOutcome> dispatch(const BridgeCall& call) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      ++in_flight_;
      max_in_flight_ = std::max(max_in_flight_, in_flight_);
    }
    const Answer answer = this->answer();
    struct Leave {
      FakeBridge* self;
      ~Leave() {
        std::lock_guard lock(self->mutex_);
        --self->in_flight_;
      }
    } leave{this};
    switch (answer) {
      case Answer::Applied: break;
      case Answer::OnRelease: co_await gate_.receive(); break;
      case Answer::Never: co_await never_.receive(); break;
      case Answer::Throws: throw std::runtime_error("pont en panne");
      case Answer::NotApplied:
        co_return DispatchOutcome{call.dispatch_id, "action inconnue", false, DispatchStatus::Unsupported};
    }
    co_return DispatchOutcome{call.dispatch_id, "fait", true, DispatchStatus::Applied};
  }

  std::string game_id() const override { return game_; }
  Reachability reachable() const override { return Reachability::Unknown; }
  void on_zeza_generation(std::uint64_t generation) override {
    std::lock_guard lock(mutex_);
    generations_.push_back(generation);
  }
  void shutdown() override {}

  boost::asio::awaitable<std::optional<std::string>> check_ready() override {
    std::lock_guard lock(mutex_);
    ++ready_checks_;
    co_return refusal_;
  }

  // Lets `n` waiting (or future) OnRelease dispatches answer.
  void release(std::size_t n = 1) {
    for (std::size_t i = 0; i < n; ++i) (void)gate_.try_send(0);
  }
  void set_answer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
  }
  Answer answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
  }
  void set_refusal(std::optional<std::string> refusal) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(refusal);
  }

  std::vector<BridgeCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> called_ids() const {
    std::vector<std::string> ids;
    for (const BridgeCall& call : calls()) ids.push_back(call.dispatch_id);
    return ids;
  }
  std::size_t max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
  }
  std::vector<std::uint64_t> generations() const {
    std::lock_guard lock(mutex_);
    return generations_;
  }
  std::size_t ready_checks() const {
    std::lock_guard lock(mutex_);
    return ready_checks_;
  }

 private:
  std::string game_;
  Answer answer_;
  async::Channel<int> gate_{100000};
  async::Channel<int> never_{1};
  mutable std::mutex mutex_;
  std::vector<BridgeCall> calls_;
  std::size_t in_flight_ = 0;
  std::size_t max_in_flight_ = 0;
  std::vector<std::uint64_t> generations_;
  std::size_t ready_checks_ = 0;
  std::optional<std::string> refusal_;
};

// A readiness hook that refuses the games it was told to and counts the questions.
class ScriptedReadiness final : public ModReadinessCheck {
 public:
  boost::asio::awaitable<std::optional<std::string>> check(std::string game_id) override {
    std::lock_guard lock(mutex_);
    asked_.push_back(game_id);
    auto found = refusals_.find(game_id);
    co_return found == refusals_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  void refuse(const std::string& game, std::string text) {
    std::lock_guard lock(mutex_);
    refusals_[game] = std::move(text);
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> refusals_;
  std::vector<std::string> asked_;
};

// Keeps every report in arrival order.
class RecordingSink {
 public:
  void operator()(const DispatchReport& report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
    changed_.notify_all();
  }
  std::vector<DispatchReport> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> ids;
    for (const DispatchReport& report : reports()) ids.push_back(report.dispatch_id);
    return ids;
  }
  // Waits until `n` reports arrived (for tests whose workers run on other threads); false when
  // they did not come within a generous bound, so a fault fails the test instead of hanging it.
  bool wait_for(std::size_t n) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reports_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DispatchReport> reports_;
};

}  // namespace trovalen::orchestrator::internal
