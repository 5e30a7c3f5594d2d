#include "screens/fx_link.h"

#include "gift_fx/effect_store.h"
#include "screens/store.h"
#include "screens/triggers.h"

#include <variant>

namespace trovalen::screens {

namespace {

AnimationLayout layout_of(const gift_fx::VapConfig& config) {
  return AnimationLayout{.video_w = config.video_w,
                         .video_h = config.video_h,
                         .w = config.w,
                         .h = config.h,
                         .rgb = config.rgb,
                         .alpha = config.alpha,
                         .frames = config.frames,
                         .has_audio = config.has_audio};
}

}  // namespace

ScreensFxLink::Settings ScreensFxLink::settings() const {
  const auto animations = animations_.lock();
  if (!animations) return {};
  const auto current = animations->settings->snapshot();
  return Settings{.screen = current->screen,
                  .queue_limit = current->queue_limit,
                  .sound = current->sound,
                  .volume = current->volume};
}

std::expected<void, std::string> ScreensFxLink::set_animation_screen(std::optional<std::string> screen) {
  const auto animations = animations_.lock();
  if (!animations) return std::unexpected(std::string("Animations cadeaux indisponibles."));
  auto saved = animations->settings->set_animation_screen(std::move(screen));
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

std::optional<AnimationLayout> ScreensFxLink::cached_animation(std::uint64_t effect_id) const {
  const auto animations = animations_.lock();
  if (!animations || effect_id == 0) return std::nullopt;
  const auto stored = gift_fx::gift_animation_asset(animations->fx_dir, effect_id);
  if (!stored) return std::nullopt;
  return layout_of(stored->config);
}

boost::asio::awaitable<std::optional<AnimationLayout>> ScreensFxLink::ensure_animation(std::uint64_t effect_id) {
  const auto animations = animations_.lock();
  if (!animations || effect_id == 0) co_return std::nullopt;
  const auto installed = co_await animations->installer->ensure_effect_installed(effect_id, true);
  if (!installed) co_return std::nullopt;
  co_return layout_of(*installed);
}

bool ScreensFxLink::listed_animation(std::uint64_t effect_id, std::uint64_t now_ms) const {
  const auto animations = animations_.lock();
  if (!animations || effect_id == 0) return false;
  return std::holds_alternative<gift_fx::EffectAsset>(
      animations->cache->cached_effect(effect_id, static_cast<std::int64_t>(now_ms)));
}

boost::asio::awaitable<std::optional<GiftPlay>> ScreensFxLink::play_on_screen(GiftRequest request,
                                                                              std::string screen_id) {
  const auto animations = animations_.lock();
  if (!animations || screen_id.empty()) co_return std::nullopt;
  const gift_fx::FxPlay play = co_await animations->player->play_on_screen(
      gift_fx::GiftFxPlayer::fx_request_of(std::move(request)), std::move(screen_id));
  GiftPlay shown{.gift_name = play.gift_name, .user = play.user, .count = play.count, .layout = std::nullopt};
  if (play.config) shown.layout = layout_of(*play.config);
  co_return shown;
}

std::function<bool(std::uint64_t)> gift_fx_screen_plays_gift(std::weak_ptr<ScreensStore> store) {
  return [weak = std::move(store)](std::uint64_t id) {
    const std::shared_ptr<ScreensStore> screens = weak.lock();
    return screens && screen_plays_gift(*screens, id);
  };
}

gift_fx::ScreenLink gift_fx_screen_link(std::weak_ptr<ScreensStore> store) {
  return gift_fx::ScreenLink{.exists =
                                 [weak = store](const std::string& id) {
                                   const std::shared_ptr<ScreensStore> screens = weak.lock();
                                   return screens && screens->find(id).has_value();
                                 },
                             .chosen =
                                 [weak = store](const std::optional<std::string>& id) {
                                   if (const std::shared_ptr<ScreensStore> screens = weak.lock())
                                     screens->set_animation_screen(id);
                                 }};
}

void link_gift_animations(ScreensStore& store, const std::shared_ptr<gift_fx::GiftFxState>& animations) {
  store.set_gift_animations(std::make_shared<ScreensFxLink>(animations));
  const std::optional<std::string> chosen = animations->settings->snapshot()->screen;
  store.set_animation_screen(chosen && store.find(*chosen) ? chosen : std::nullopt);
}

}  // namespace trovalen::screens
