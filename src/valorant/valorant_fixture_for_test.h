// What the Valorant tests build on: the overlays' stores and live state over a temporary folder,
// with a manual clock, a stored key and Valorant overlays, and a statistics fetch that the test
// scripts (answered at once, or held until the test lets it end).
#pragma once

#include "async/channel.h"
#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"
#include "overlay_store/overlay_store_setup.h"
#include "overlay_store/store.h"
#include "valorant/poller.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::valorant::test_fixture {

// 2024-05-01T12:00:00Z.
inline constexpr std::uint64_t kT0 = 1'714'564'800'000;
inline constexpr std::string_view kTestKey = "KRVD-0123456789abcdef-test";
// The public ids of three agents.
inline constexpr std::string_view kJett = "add6443a-41bd-e414-f6ad-e58d267f4e95";
inline constexpr std::string_view kReyna = "a3bfb853-43b2-7238-a4f1-ad90e9e46bcc";
inline constexpr std::string_view kSage = "569fdd95-4d10-43ab-ca70-79becc718b46";

inline overlay_store::OverlayInstance valorant_overlay(
    std::string id, std::string name, std::string tag, std::uint32_t refresh_s = 120,
    overlay_store::ValorantRegion region = overlay_store::ValorantRegion::eu) {
  overlay_store::OverlayInstance overlay;
  overlay.id = std::move(id);
  overlay.name = "Valorant " + overlay.id;
  overlay.settings = overlay_store::default_overlay_settings(overlay_store::OverlayKind::valorant);
  auto& settings = *overlay.settings.get_if<overlay_store::ValorantSettings>();
  settings.name = std::move(name);
  settings.tag = std::move(tag);
  settings.refresh_s = refresh_s;
  settings.region = region;
  return overlay;
}

// Statistics whose name tells which fetch made them.
inline ValorantStats stats_named(std::string name) {
  ValorantStats stats;
  stats.name = std::move(name);
  stats.tag = "EUW";
  stats.current = RankInfo{22, "Ascendant 2", 78, 16};
  return stats;
}

struct ValorantFixture {
  explicit ValorantFixture(overlay_store::InstanceList list = {},
                           std::optional<std::string> key = std::string(kTestKey)) {
    auto made = std::make_shared<overlay_store::OverlayStores>();
    made->instances =
        std::make_shared<overlay_store::OverlayInstanceStore>(dir.path() / "overlays.json", std::move(list), false);
    made->state.goals = std::make_shared<overlay_store::GoalsStore>(dir.path() / "goals.json", overlay_store::Goals{});
    made->state.jars = std::make_shared<overlay_store::JarsStore>(dir.path() / "jars.json", overlay_store::JarStates{});
    made->state.games =
        std::make_shared<overlay_store::GamesStore>(dir.path() / "games.json", overlay_store::GameStates{});
    made->state.word_boards =
        std::make_shared<overlay_store::WordBoardStore>(dir.path() / "words.json", overlay_store::WordBoards{});
    made->deletions = std::make_shared<overlay_store::OverlayDeletionListeners>();
    made->valorant = std::make_shared<overlay_store::ValorantKey>();
    if (key) made->valorant->replace(SecretText(std::move(*key)));
    stores = made;
    overlays = std::make_shared<overlay_live::OverlaysState>(made, clock, 7);
  }

  void set_key(std::optional<std::string> key) {
    stores->valorant->replace(key ? std::optional(SecretText(std::move(*key))) : std::nullopt);
  }
  void set_instances(overlay_store::InstanceList list) {
    auto changed = stores->instances->change<bool>([&](overlay_store::InstanceList) {
      return std::expected<overlay_store::OverlayInstanceStore::Changed<bool>, std::string>(
          overlay_store::OverlayInstanceStore::Changed<bool>{std::move(list), true});
    });
    (void)changed;
  }

  trovalen::testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kT0);
  std::shared_ptr<overlay_store::OverlayStores> stores;
  std::shared_ptr<overlay_live::OverlaysState> overlays;
};

// A fetch that records its jobs and answers from a script: the outcome set for the job's name
// (else statistics named after it), at once, or, while `hold` is set, once the test releases it.
class ScriptedStats {
 public:
  StatsFetch fetch() {
    return [this](const FetchJob& job) { return respond(job); };
  }

  void answer(const std::string& name, StatsOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_.insert_or_assign(name, std::move(outcome));
  }
  void hold(bool on) {
    std::lock_guard lock(mutex_);
    hold_ = on;
  }
  // Ends the held fetch number `index` (in call order) with `outcome`.
  void release(std::size_t index, StatsOutcome outcome) {
    std::optional<async::Channel<StatsOutcome>> gate;
    {
      std::lock_guard lock(mutex_);
      gate = held_.at(index);
    }
    (void)gate->try_send(std::move(outcome));
  }
  std::vector<FetchJob> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t count() const { return calls().size(); }

 private:
  boost::asio::awaitable<StatsOutcome> respond(FetchJob job) {
    std::optional<async::Channel<StatsOutcome>> gate;
    StatsOutcome outcome = stats_named(job.name);
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(job);
      if (hold_) {
        gate.emplace(1);
        held_.insert_or_assign(calls_.size() - 1, *gate);
      } else if (auto it = outcomes_.find(job.name); it != outcomes_.end()) {
        outcome = it->second;
      }
    }
    if (gate) {
      auto released = co_await gate->receive();
      if (released) outcome = std::move(*released);
    }
    co_return outcome;
  }

  mutable std::mutex mutex_;
  std::vector<FetchJob> calls_;
  std::map<std::string, StatsOutcome> outcomes_;
  std::map<std::size_t, async::Channel<StatsOutcome>> held_;
  bool hold_ = false;
};

}  // namespace trovalen::valorant::test_fixture
