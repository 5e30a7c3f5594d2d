// The screens' triggers as rules: every enabled screen item's trigger becomes rules of the kind
// that scenes use, evaluated by a rules engine of the screens' own. The screen records here are
// only what the rules need of them; the screens feature owns the full records.
#pragma once

#include "base/locked.h"
#include "engine/rules_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trovalen::engine {

// What sets a screen item off; the JSON tags are French ("manuel", "cadeaux", ...).
struct ScreenTrigger {
  struct Manual {  // "manuel": only by hand
    friend bool operator==(const Manual&, const Manual&) = default;
  };
  struct Gifts {  // "cadeaux": any of these gifts
    std::vector<std::uint64_t> gift_ids;
    friend bool operator==(const Gifts&, const Gifts&) = default;
  };
  struct MinGift {  // "cadeau_min": a gift worth at least this many diamonds
    std::uint32_t coins = 0;
    friend bool operator==(const MinGift&, const MinGift&) = default;
  };
  struct Follow {  // "follow"
    friend bool operator==(const Follow&, const Follow&) = default;
  };
  struct Share {  // "partage"
    friend bool operator==(const Share&, const Share&) = default;
  };
  struct Subscribe {  // "abonnement"
    friend bool operator==(const Subscribe&, const Subscribe&) = default;
  };
  struct Likes {  // "likes": every so many likes
    std::uint32_t every = 0;
    friend bool operator==(const Likes&, const Likes&) = default;
  };
  struct Command {  // "commande": a chat line "!word"
    std::string word;
    friend bool operator==(const Command&, const Command&) = default;
  };
  struct Arrival {  // "arrivee": a viewer entering (handled by the screens themselves)
    std::optional<std::string> pseudo;
    friend bool operator==(const Arrival&, const Arrival&) = default;
  };
  using Variant = std::variant<Manual, Gifts, MinGift, Follow, Share, Subscribe, Likes, Command, Arrival>;

  Variant value;
  friend bool operator==(const ScreenTrigger&, const ScreenTrigger&) = default;
};

enum class ItemKind { image, video, audio, tiktok, sticker };

// One media item of a screen, as far as its trigger rules read it.
struct Item {
  std::string id;
  std::string name;
  bool enabled = true;
  ItemKind kind = ItemKind::image;
  bool repeat = false;  // the `repeat` flag of the item's display settings
  ScreenTrigger trigger;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Screen {
  std::string id;
  std::vector<Item> items;
  friend bool operator==(const Screen&, const Screen&) = default;
};

// The game named by the screens' rule actions; their action id is "<screen id>/<item id>".
inline constexpr std::string_view kScreenGame = "ecran";

// The chat pattern of a "commande" trigger: "!" and the word as literal text at the start of the
// line (after white space, any letter case), followed by white space or the end.
[[nodiscard]] std::string screen_command_pattern(std::string_view word);

// The rules of the enabled items, screen by screen and item by item.
[[nodiscard]] std::vector<presets::Rule> screen_trigger_rules(const std::vector<Screen>& screens);

// Builds the rules from the screens (under their lock) and loads them into the screens' engine
// (under its own lock); the two locks are never held together.
void rebuild_screen_rules(const Locked<std::vector<Screen>>& screens, Locked<RulesEngine>& engine);

}  // namespace trovalen::engine
