// One play of one screen item as the screen pages receive it, and what a screen's play queue
// holds and remembers.
#pragma once

#include "play_queue/play_queue.h"
#include "screens/gift_animations.h"
#include "screens/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::screens {

struct ScreenPlay {
  std::uint64_t seq = 0;  // 0 until published, then unique across screens
  std::string screen;
  std::string item;
  MediaKind kind = MediaKind::image;
  std::string src;
  std::uint64_t duration_ms = 0;
  Display display;
  std::optional<std::string> user;
  bool test = false;
  std::optional<AnimationLayout> config;   // a gift animation's layout
  std::optional<std::uint64_t> gift;       // a sticker's gift
  std::optional<std::uint64_t> effect_id;  // present exactly for a gift animation (not written)
  std::uint32_t count = 1;                 // entries the firing queued (written from 2 on)
  friend bool operator==(const ScreenPlay&, const ScreenPlay&) = default;
};

// The compact JSON of a play, as the `play` event carries it.
[[nodiscard]] std::string play_json(const ScreenPlay& play);
// The `config` object of a layout.
[[nodiscard]] json::Json layout_json(const AnimationLayout& layout);

// A queued media: the play, its 1-based place among the entries of its firing and their number.
struct QueuedMedia {
  ScreenPlay play;
  std::uint32_t part = 1;
  std::uint32_t count = 1;
};

// What a screen's queue holds: a media of the screen, or a gift animation routed to it.
using ScreenQueueItem = std::variant<QueuedMedia, GiftRequest>;
// What its player shows: a media play as sent (with its part and count), or a gift animation.
using ScreenCurrent = std::variant<QueuedMedia, GiftPlay>;
using ScreenQueue = play_queue::PlayQueue<ScreenQueueItem, ScreenCurrent>;

}  // namespace trovalen::screens
