#include "gift_fx/live_step.h"

#include "live_records/gift_value.h"
#include "startup/live_consumers.h"

#include <algorithm>

namespace trovalen::gift_fx {
namespace {

class GiftAnimationStep final : public LiveEventConsumer {
 public:
  GiftAnimationStep(std::shared_ptr<GiftAnimations> animations, std::shared_ptr<const Clock> clock)
      : animations_(std::move(animations)), clock_(std::move(clock)) {}

  void on_live_event(const ZezaEvent& event) override {
    const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
    if (!gift || mid_streak(*gift)) return;
    GiftAnimations& animations = *animations_;
    const std::shared_ptr<const GiftAnimations::Settings> settings = animations.gift_fx_settings();
    if (!settings || !settings->enabled || settings->disabled_gifts.contains(gift->gift_id)) return;
    // A screen that shows this gift's animation itself replaces the default one.
    if (gift->gift_id != 0 && animations.screen_plays_gift(gift->gift_id)) return;
    const std::uint64_t value = gift_value(*gift);
    if (value < settings->min_coins) return;
    std::optional<GiftAnimations::Entry> entry = animations.gift_effect_lookup(gift->gift_id);
    if (!entry || !entry->effect_id) return;
    if (entry->name.empty()) entry->name = gift->gift_name;
    GiftAnimations::Request request;
    GiftAnimations::AssetLookup asset = animations.effect_asset(*entry->effect_id, clock_->now_ms());
    if (std::holds_alternative<GiftAnimations::NoPlayableAsset>(asset)) return;
    if (auto* found = std::get_if<GiftAnimations::Asset>(&asset)) request.asset = std::move(found->asset);
    request.entry = std::move(*entry);
    if (event.user) request.nick = event.user->nick;
    request.value = value;
    request.count = std::max<std::uint32_t>(gift->count, 1);
    animations.queue_gift_animation(std::move(request));
  }

 private:
  std::shared_ptr<GiftAnimations> animations_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace

void add_gift_animation_step(LiveConsumers& live, std::shared_ptr<GiftAnimations> animations,
                             std::shared_ptr<const Clock> clock) {
  if (!animations) return;
  live.add(live_position::gift_animation, std::make_shared<GiftAnimationStep>(std::move(animations), std::move(clock)),
           SimulatedEvents::reach);
}

}  // namespace trovalen::gift_fx
