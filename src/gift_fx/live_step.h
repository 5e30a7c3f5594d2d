// The gift animations' reaction to the live: the animation of a finished gift (or one that does
// not streak), unless it is switched off, shown by a screen, or worth less than the minimum. The
// step sees the player through the few operations it calls, so that its tests need no player.
#pragma once

#include "base/clock.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

namespace trovalen {
class LiveConsumers;
}

namespace trovalen::gift_fx {

// The gift animations, as the live step uses them.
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

// Registers the gift animations' step at live_position::gift_animation (simulated events reach it).
void add_gift_animation_step(LiveConsumers& live, std::shared_ptr<GiftAnimations> animations,
                             std::shared_ptr<const Clock> clock);

}  // namespace trovalen::gift_fx
