// What the screens need of the gift animations service: its settings, the animation cache and
// list, and the play of one animation on the animation page shown inside a screen's page. The
// service implements it when it is built; until then the screens run without it (TikTok items
// play nothing, gift animations routed to a screen are dropped).
#pragma once

#include "gift_fx/live_step.h"

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace trovalen::screens {

// The layout of a downloaded gift animation: the video's size, the animation's size, the
// rectangles of its colour and transparency pictures inside the video frame, its frames and
// whether it has sound. Written as a play's `config`.
struct AnimationLayout {
  std::uint32_t video_w = 0;
  std::uint32_t video_h = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::array<std::uint32_t, 4> rgb{};
  std::array<std::uint32_t, 4> alpha{};
  std::uint32_t frames = 0;
  bool has_audio = false;
  friend bool operator==(const AnimationLayout&, const AnimationLayout&) = default;
};

// One gift animation as its page plays it, as far as the screens read it.
struct GiftPlay {
  std::string gift_name;
  std::optional<std::string> user;
  std::uint32_t count = 1;
  std::optional<AnimationLayout> layout;  // none: the animation's layout is not known
  friend bool operator==(const GiftPlay&, const GiftPlay&) = default;
};

// A request to show one gift's animation (what the live builds for a gift that earns one).
using GiftRequest = gift_fx::GiftAnimations::Request;

class GiftAnimations {
 public:
  // The global settings the screens read.
  struct Settings {
    std::optional<std::string> screen;  // the screen gift animations play on
    std::uint32_t queue_limit = 0;      // 0: no limit of its own
    bool sound = true;                  // animations play their sound
    std::uint32_t volume = 100;         // percent
  };

  virtual ~GiftAnimations() = default;
  [[nodiscard]] virtual Settings settings() const = 0;
  // Stores the animation screen; the French error when the settings could not be written.
  [[nodiscard]] virtual std::expected<void, std::string> set_animation_screen(std::optional<std::string> screen) = 0;
  // The layout of the effect's downloaded animation, when it is in the cache.
  [[nodiscard]] virtual std::optional<AnimationLayout> cached_animation(std::uint64_t effect_id) const = 0;
  // Puts the effect's animation into the cache (downloading it when needed); its layout, or none.
  virtual boost::asio::awaitable<std::optional<AnimationLayout>> ensure_animation(std::uint64_t effect_id) = 0;
  // Whether the fetched animation list holds the effect, dated less than 7 days before `now_ms`.
  [[nodiscard]] virtual bool listed_animation(std::uint64_t effect_id, std::uint64_t now_ms) const = 0;
  // Shows the request's animation on the animation page inside the screen's page; what it
  // played, or none when it cannot be shown.
  virtual boost::asio::awaitable<std::optional<GiftPlay>> play_on_screen(GiftRequest request,
                                                                         std::string screen_id) = 0;
};

}  // namespace trovalen::screens
