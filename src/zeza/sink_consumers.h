// The features that the application event sink feeds with each live event and status, each seen
// through the few operations the sink calls. Every feature keeps its own data behind its own lock
// and takes it inside these calls; the sink never holds two of them at once. A feature that is
// not installed is simply left out of the fan-out.
#pragma once

#include "zeza_event.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::zeza {

// A viewer as the boards keep it.
struct Viewer {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  friend bool operator==(const Viewer&, const Viewer&) = default;
};

// The gift animations.
class GiftAnimations {
 public:
  struct Settings {
    bool enabled = true;
    std::uint64_t min_coins = 0;
    std::unordered_set<std::uint64_t> disabled_gifts;  // gifts whose animation is switched off
  };
  // A gift's entry: its display name, its animation effect, and what the play queue needs.
  struct Entry {
    std::string name;
    std::optional<std::uint64_t> effect_id;
    boost::json::value details;
  };
  // What is recorded for an effect.
  struct Asset {
    boost::json::value asset;
  };
  struct NoPlayableAsset {};
  struct NothingUsable {};
  using AssetLookup = std::variant<Asset, NoPlayableAsset, NothingUsable>;
  // One animation to play.
  struct Request {
    Entry entry;
    std::optional<boost::json::value> asset;
    std::optional<std::string> nick;
    std::uint64_t value = 0;
    std::uint32_t count = 1;
  };

  virtual ~GiftAnimations() = default;
  // The current settings: one shared snapshot, rebuilt only when they change.
  virtual std::shared_ptr<const Settings> gift_fx_settings() const = 0;
  // Whether an enabled screen item shows this gift's platform animation itself (false when the
  // screens are gone).
  virtual bool screen_plays_gift(std::uint64_t gift_id) const = 0;
  virtual std::optional<Entry> gift_effect_lookup(std::uint64_t gift_id) const = 0;
  virtual AssetLookup effect_asset(std::uint64_t effect_id, std::uint64_t now_ms) const = 0;
  // Queues it for the animation screen, or drops it when that queue is full.
  virtual void queue_gift_animation(Request request) = 0;
};

// The screens' triggers.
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
  virtual std::optional<Screen> find_screen(const std::string& screen_id) const = 0;
  virtual void play_screen_item(const std::string& screen_id, const std::string& item_id, std::uint32_t plays,
                                const std::optional<std::string>& nick, std::optional<std::uint64_t> gift_id,
                                std::uint32_t count) = 0;
  // A new live begins: the rules' per-live state and the arrivals start again.
  virtual void new_live() = 0;
};

// Anonymous copies of gifts, follows, shares and subscriptions for those who listen.
class AnonymousFeed {
 public:
  virtual ~AnonymousFeed() = default;
  virtual bool has_receivers() const = 0;
  virtual void send(std::shared_ptr<const ZezaEvent> event) = 0;
};

}  // namespace trovalen::zeza
