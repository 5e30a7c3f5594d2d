// A screen's player: it takes its queue's entries one at a time while a page follows the queue,
// shows each on the screen's pages, records it as the queue's current play and waits for its
// length plus the screen's pause (at most 3 s) before the next. It ends when its queue closes
// (the screen was deleted) or when it finds the store or the screen gone.
#pragma once

#include "screens/play.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::screens {

class ScreensStore;

// The player's task; it holds the store weakly.
[[nodiscard]] boost::asio::awaitable<void> screen_player(std::string screen_id, std::weak_ptr<ScreensStore> store,
                                                         std::shared_ptr<ScreenQueue> queue);

// The play completed with its gift animation's layout (downloading it when needed, waiting at
// most `wait`); the play unchanged when it shows no gift animation; none when the animation
// cannot be had in time.
[[nodiscard]] boost::asio::awaitable<std::optional<ScreenPlay>> await_gift_animation(
    ScreenPlay play, std::shared_ptr<GiftAnimations> animations, std::chrono::milliseconds wait);

// The play with `layout` as its config and, without a duration of its own, the animation's
// length and 2 s more (at most 60 s).
void complete_gift_play(ScreenPlay& play, const AnimationLayout& layout);

// How long a gift animation of `frames` frames plays (24 per second), at most 58 s.
[[nodiscard]] std::chrono::milliseconds animation_length(std::uint32_t frames);

}  // namespace trovalen::screens
