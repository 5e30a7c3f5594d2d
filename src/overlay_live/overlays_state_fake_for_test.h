// For tests only: an overlays state over in-memory stores and a manual clock, with helpers to
// make overlays of a kind.
#pragma once

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tick.h"
#include "overlay_store/games_store.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace trovalen::overlay_live {

inline constexpr std::uint64_t kTickT0 = 1'700'000'000'000;  // 2023-11-14, UTC

inline OverlayInstance tick_overlay(std::string id, overlay_store::OverlayKind kind) {
  OverlayInstance overlay;
  overlay.id = std::move(id);
  overlay.name = "Overlay " + overlay.id;
  overlay.settings = overlay_store::default_overlay_settings(kind);
  return overlay;
}

template <class S, class F>
OverlayInstance tick_overlay_with(std::string id, overlay_store::OverlayKind kind, F&& edit) {
  auto overlay = tick_overlay(std::move(id), kind);
  edit(*overlay.settings.template get_if<S>());
  return overlay;
}

// The overlays state over in-memory stores and a manual clock; nothing is written.
struct TickFixture {
  explicit TickFixture(overlay_store::InstanceList list) {
    auto made = std::make_shared<overlay_store::OverlayStores>();
    made->instances =
        std::make_shared<overlay_store::OverlayInstanceStore>(dir.path() / "overlays.json", std::move(list), false);
    made->state.goals = std::make_shared<overlay_store::GoalsStore>(dir.path() / "goals.json", overlay_store::Goals{});
    made->state.games =
        std::make_shared<overlay_store::GamesStore>(dir.path() / "games.json", overlay_store::GameStates{});
    made->state.word_boards =
        std::make_shared<overlay_store::WordBoardStore>(dir.path() / "words.json", overlay_store::WordBoards{});
    made->deletions = std::make_shared<overlay_store::OverlayDeletionListeners>();
    stores = made;
    state = std::make_shared<OverlaysState>(stores, clock, 7);
  }

  std::optional<std::uint64_t> tick() { return tick_overlays(*state, clock.get()); }
  std::uint64_t signal() const { return state->changed.version(); }

  testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kTickT0);
  std::shared_ptr<overlay_store::OverlayStores> stores;
  std::shared_ptr<OverlaysState> state;
};

}  // namespace trovalen::overlay_live
