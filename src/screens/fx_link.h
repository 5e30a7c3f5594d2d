// What the screens reach of the gift animations: their settings, the installed animations and
// TikTok's list, and a play on the animation page inside one screen's page.
#pragma once

#include "gift_fx/gift_fx_setup.h"
#include "screens/gift_animations.h"

#include <memory>

namespace trovalen {

class ScreensFxLink final : public screens::GiftAnimations {
 public:
  explicit ScreensFxLink(std::weak_ptr<gift_fx::GiftFxState> animations) : animations_(std::move(animations)) {}

  [[nodiscard]] Settings settings() const override;
  [[nodiscard]] std::expected<void, std::string> set_animation_screen(std::optional<std::string> screen) override;
  [[nodiscard]] std::optional<screens::AnimationLayout> cached_animation(std::uint64_t effect_id) const override;
  boost::asio::awaitable<std::optional<screens::AnimationLayout>> ensure_animation(std::uint64_t effect_id) override;
  [[nodiscard]] bool listed_animation(std::uint64_t effect_id, std::uint64_t now_ms) const override;
  boost::asio::awaitable<std::optional<screens::GiftPlay>> play_on_screen(screens::GiftRequest request,
                                                                          std::string screen_id) override;

 private:
  std::weak_ptr<gift_fx::GiftFxState> animations_;
};

}  // namespace trovalen
