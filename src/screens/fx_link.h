// The one seam between the screens and the gift animations, owned by the screens: what the screens
// reach of the gift animations (their settings, the installed animations and TikTok's list, and a
// play on the animation page inside one screen's page), and what the gift animations ask of the
// screens (whether a screen shows a gift's animation itself, which screen exists, the chosen one).
#pragma once

#include "gift_fx/gift_fx_setup.h"
#include "screens/gift_animations.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace trovalen::screens {

class ScreensStore;

class ScreensFxLink final : public GiftAnimations {
 public:
  explicit ScreensFxLink(std::weak_ptr<gift_fx::GiftFxState> animations) : animations_(std::move(animations)) {}

  [[nodiscard]] Settings settings() const override;
  [[nodiscard]] std::expected<void, std::string> set_animation_screen(std::optional<std::string> screen) override;
  [[nodiscard]] std::optional<AnimationLayout> cached_animation(std::uint64_t effect_id) const override;
  boost::asio::awaitable<std::optional<AnimationLayout>> ensure_animation(std::uint64_t effect_id) override;
  [[nodiscard]] bool listed_animation(std::uint64_t effect_id, std::uint64_t now_ms) const override;
  boost::asio::awaitable<std::optional<GiftPlay>> play_on_screen(GiftRequest request, std::string screen_id) override;

 private:
  std::weak_ptr<gift_fx::GiftFxState> animations_;
};

// What the gift animations ask of the screens, holding the store weakly: whether an enabled screen
// item shows a gift's animation itself, and the animation screen's existence and choice.
[[nodiscard]] std::function<bool(std::uint64_t gift_id)> gift_fx_screen_plays_gift(std::weak_ptr<ScreensStore> store);
[[nodiscard]] gift_fx::ScreenLink gift_fx_screen_link(std::weak_ptr<ScreensStore> store);

// Gives the screens the gift animations (held weakly) and takes their chosen animation screen
// when that screen still exists.
void link_gift_animations(ScreensStore& store, const std::shared_ptr<gift_fx::GiftFxState>& animations);

}  // namespace trovalen::screens
