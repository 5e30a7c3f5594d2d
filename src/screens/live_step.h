// The screens' reaction to the live: what their rules match plays the matched items (the largest
// count per item), and a viewer's first arrival in a live plays the arrival items meant for
// everyone or for that viewer; a new live starts the rules' per-live state and the arrivals again.
// The step sees the screens through the few operations it calls, so that its tests need no store.
#pragma once

#include "live_records/zeza_event.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen {
class LiveConsumers;
}

namespace trovalen::screens {

// The screens' triggers, as the live step uses them.
class ScreenTriggers {
 public:
  // An action the screens' rules matched: game "ecran" and action "<screen id>/<item id>".
  struct Match {
    std::string game;
    std::string action_id;
    std::uint32_t count = 1;
  };
  struct Evaluation {
    std::vector<Match> matches;
    std::optional<std::uint32_t> count_override;  // replaces the event's count when present
  };
  struct Item {
    std::string id;
    bool enabled = true;
    bool arrival = false;               // triggered by a viewer's arrival
    std::optional<std::string> pseudo;  // arrival items: only this viewer
    bool repeat = false;                // plays as many times as the trigger counts
  };
  struct Screen {
    std::string id;
    std::vector<Item> items;
  };

  virtual ~ScreenTriggers() = default;
  // The screens' rules on the event, with the engine's count override (under its lock).
  virtual Evaluation evaluate(const ZezaEvent& event) = 0;
  // Records the viewer's arrival; true the first time.
  virtual bool note_arrival(const std::string& viewer_id) = 0;
  virtual std::vector<Screen> list_screens() const = 0;
  // Whether the item plays as many times as its trigger counts; nothing when the screen or the
  // item is gone. Read in place: a gift can fire items of many screens.
  virtual std::optional<bool> item_repeats(const std::string& screen_id, const std::string& item_id) const = 0;
  virtual void play_screen_item(const std::string& screen_id, const std::string& item_id, std::uint32_t plays,
                                const std::optional<std::string>& nick, std::optional<std::uint64_t> gift_id,
                                std::uint32_t count) = 0;
  // A new live begins: the rules' per-live state and the arrivals start again.
  virtual void new_live() = 0;
};

// Registers the screens' step at live_position::screens (simulated events reach it).
void add_screens_step(LiveConsumers& live, std::shared_ptr<ScreenTriggers> screens);

}  // namespace trovalen::screens
