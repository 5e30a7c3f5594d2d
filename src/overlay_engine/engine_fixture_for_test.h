// The overlays state over in-memory stores and a manual clock, for the engine's tests; nothing is
// written.
#pragma once

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "overlay_engine/engine.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"

#include <memory>
#include <string>

namespace trovalen::overlay_engine {

inline constexpr std::uint64_t kEngineT0 = 1'700'000'000'000;

inline overlay_store::OverlayInstance engine_overlay(std::string id, overlay_store::OverlayKind kind) {
  overlay_store::OverlayInstance overlay;
  overlay.id = std::move(id);
  overlay.name = "Mon " + overlay.id;
  overlay.design = 4;
  overlay.settings = overlay_store::default_overlay_settings(kind);
  overlay.created_ms = 5;
  return overlay;
}

struct EngineFixture {
  explicit EngineFixture(overlay_store::InstanceList list) {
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
    state = std::make_shared<overlay_live::OverlaysState>(made, clock, 7);
  }

  void put_coins(const std::string& id, std::uint64_t count) {
    state->stores->state.jars->change([&](overlay_store::JarStates& jars) {
      overlay_store::JarState& jar = jars[id];
      for (std::uint64_t n = 1; n <= count; ++n) jar.coins.push_back({n, 5655});
      jar.next = count;
      jar.total_diamonds = count;
      jar.total_gifts = count;
      jar.empty_seq = 2;
    });
  }
  template <class F>
  void edit_live(F&& edit) {
    state->live.with([&](overlay_live::LiveData& live) { edit(live); });
  }
  overlay::EngineOutput run(std::string_view id, overlay::PreviewMode mode = overlay::PreviewMode::none) {
    return overlay_engine(*state, id, mode);
  }

  testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kEngineT0);
  std::shared_ptr<overlay_live::OverlaysState> state;
};

}  // namespace trovalen::overlay_engine
