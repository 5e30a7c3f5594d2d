#include "gift_fx/playback.h"

#include "async/channel.h"
#include "base/logging.h"
#include "base/text.h"
#include "gift_fx/effect_store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <variant>

namespace trovalen::gift_fx {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;

constexpr auto playback_log = logging::logger<"trovalen_app::gift_fx">;
constexpr std::int64_t kRecentFailureMs = 120'000;

boost::json::array rect_json(const std::array<std::uint32_t, 4>& rect) {
  return boost::json::array{rect[0], rect[1], rect[2], rect[3]};
}

play_queue::QueueOptions fx_queue_options(std::shared_ptr<const play_queue::PlayClock> clock) {
  play_queue::QueueOptions options;
  options.limit = kMaxQueueLimit;
  // Gifts wait for a page however long it takes, and every refusal is logged.
  options.max_wait = std::chrono::duration_cast<milliseconds>(std::chrono::hours(24 * 365 * 50));
  options.warning_interval = milliseconds(0);
  options.clock = std::move(clock);
  return options;
}

std::size_t queue_limit_of(const FxSettings& settings) {
  return settings.queue_limit == 0 || settings.queue_limit >= kMaxQueueLimit ? kMaxQueueLimit : settings.queue_limit;
}

}  // namespace

boost::json::object vap_config_json(const VapConfig& config) {
  return boost::json::object{{"video_w", config.video_w},
                             {"video_h", config.video_h},
                             {"w", config.w},
                             {"h", config.h},
                             {"rgb", rect_json(config.rgb)},
                             {"alpha", rect_json(config.alpha)},
                             {"frames", config.frames},
                             {"has_audio", config.has_audio}};
}

boost::json::object fx_play_json(const FxPlay& play) {
  boost::json::object out;
  out["seq"] = play.seq;
  out["gift_id"] = play.gift_id;
  out["gift_name"] = play.gift_name;
  out["coins"] = play.coins;
  out["count"] = play.count;
  out["user"] = play.user ? boost::json::value(*play.user) : boost::json::value(nullptr);
  out["effect_id"] = play.effect_id;
  if (play.config) {
    out["video"] = "/o/fx/v/" + std::to_string(play.effect_id) + ".mp4";
    out["config"] = vap_config_json(*play.config);
  } else {
    out["video"] = nullptr;
    out["config"] = nullptr;
  }
  out["test"] = play.test;
  return out;
}

milliseconds fx_play_duration(const FxPlay& play) {
  if (!play.config) return milliseconds(6'300);
  const std::uint64_t frames = std::max<std::uint32_t>(play.config->frames, 1);
  return milliseconds(std::min<std::uint64_t>(frames * 1000 / 24, 58'000) + 300);
}

std::optional<std::string> non_blank_text(std::optional<std::string> text) {
  if (!text || trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

GiftFxPlayer::GiftFxPlayer(Parts parts)
    : parts_(std::move(parts)),
      queue_(std::make_shared<FxQueue>(std::string(kFxQueueName), fx_queue_options(parts_.clock))) {}

// Nothing is woken here: the player goes only when its last holder does, at the program's end,
// often while the runtime is destroying its pending operations (an overlay page's session
// holding the stream), when waking a waiter reaches an operation already torn down. The queue's
// runner holds the player weakly and ends at its next wake, or with the runtime.
GiftFxPlayer::~GiftFxPlayer() = default;

void GiftFxPlayer::start(const asio::any_io_executor& executor) {
  asio::co_spawn(executor, run_queue(weak_from_this(), queue_), asio::detached);
}

std::int64_t GiftFxPlayer::now_ms() const {
  if (parts_.now_ms) return parts_.now_ms();
  return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const GiftFxPlayer::Settings> GiftFxPlayer::gift_fx_settings() const {
  std::shared_ptr<const FxSettings> now = parts_.settings->snapshot();
  std::lock_guard lock(settings_mutex_);
  // The live asks for every gift: the view is built again only after a saved change.
  if (now != settings_source_ || !settings_view_) {
    auto view = std::make_shared<Settings>();
    view->enabled = now->enabled;
    view->min_coins = now->min_coins;
    view->disabled_gifts.insert(now->disabled.begin(), now->disabled.end());
    settings_view_ = std::move(view);
    settings_source_ = std::move(now);
  }
  return settings_view_;
}

bool GiftFxPlayer::screen_plays_gift(std::uint64_t gift_id) const {
  return parts_.screen_plays_gift && parts_.screen_plays_gift(gift_id);
}

std::optional<GiftFxPlayer::Entry> GiftFxPlayer::gift_effect_lookup(std::uint64_t gift_id) const {
  if (!parts_.find_gift) return std::nullopt;
  std::optional<FxGift> gift = parts_.find_gift(gift_id);
  if (!gift) return std::nullopt;
  Entry entry;
  entry.name = gift->name;
  if (gift->effect_id != 0) entry.effect_id = gift->effect_id;
  boost::json::object details{{"id", gift->id}, {"diamonds", gift->diamonds}, {"audio", gift->audio}};
  details["image"] = gift->image ? boost::json::value(*gift->image) : boost::json::value(nullptr);
  entry.details = std::move(details);
  return entry;
}

GiftFxPlayer::AssetLookup GiftFxPlayer::effect_asset(std::uint64_t effect_id, std::uint64_t now) const {
  const CachedEffect cached = parts_.cache->cached_effect(effect_id, static_cast<std::int64_t>(now));
  if (std::holds_alternative<NoAnimation>(cached)) return NoPlayableAsset{};
  if (const auto* asset = std::get_if<EffectAsset>(&cached)) {
    boost::json::object out{{"id", asset->id}, {"url", asset->url}, {"size", asset->size}};
    out["md5"] = asset->md5 ? boost::json::value(*asset->md5) : boost::json::value(nullptr);
    return Asset{std::move(out)};
  }
  return NothingUsable{};
}

void GiftFxPlayer::queue_gift_animation(Request request) { (void)queue_request(fx_request_of(std::move(request))); }

FxRequest GiftFxPlayer::fx_request_of(Request request) {
  FxRequest fx;
  fx.gift.name = std::move(request.entry.name);
  fx.gift.effect_id = request.entry.effect_id.value_or(0);
  if (const auto* details = request.entry.details.if_object()) {
    if (const auto* id = details->if_contains("id"); id && id->is_uint64()) fx.gift.id = id->as_uint64();
    if (const auto* id = details->if_contains("id"); id && id->is_int64() && id->as_int64() >= 0) {
      fx.gift.id = static_cast<std::uint64_t>(id->as_int64());
    }
    if (const auto* d = details->if_contains("diamonds"); d && d->is_int64() && d->as_int64() >= 0) {
      fx.gift.diamonds = static_cast<std::uint32_t>(d->as_int64());
    }
    if (const auto* image = details->if_contains("image"); image && image->is_string()) {
      fx.gift.image = std::string(image->as_string());
    }
    if (const auto* audio = details->if_contains("audio"); audio && audio->is_bool()) fx.gift.audio = audio->as_bool();
  }
  fx.user = non_blank_text(std::move(request.nick));
  fx.coins = request.value;
  fx.count = std::max<std::uint32_t>(request.count, 1);
  return fx;
}

bool GiftFxPlayer::queue_request(FxRequest request) {
  queue_->set_limit(queue_limit_of(*parts_.settings->snapshot()));
  return queue_->push(std::move(request));
}

FxPlay GiftFxPlayer::build_fx_play(const FxRequest& request, bool test) {
  std::optional<StoredFx> stored = gift_animation_asset(parts_.fx_dir, request.gift.effect_id);
  FxPlay play;
  play.seq = ++play_seq_;
  play.gift_id = request.gift.id;
  play.gift_name = request.gift.name;
  play.coins = request.coins;
  play.count = request.count;
  play.user = request.user;
  play.effect_id = request.gift.effect_id;
  if (stored) play.config = stored->config;
  play.test = test;
  return play;
}

bool GiftFxPlayer::failed_recently(std::uint64_t effect_id) const {
  const std::map<std::uint64_t, std::int64_t> failed = parts_.installer->failed_installs();
  const auto found = failed.find(effect_id);
  if (found == failed.end()) return false;
  const std::int64_t age = now_ms() - found->second;
  return age >= 0 && age < kRecentFailureMs;
}

void GiftFxPlayer::send_play(const FxPlay& play) const { (void)plays_.send(std::make_shared<const FxPlay>(play)); }

asio::awaitable<FxPlay> GiftFxPlayer::play_on_screen(FxRequest request, std::string screen_id) {
  const std::uint64_t effect_id = request.gift.effect_id;
  if (effect_id != 0 && !gift_animation_asset(parts_.fx_dir, effect_id) && !failed_recently(effect_id)) {
    (void)co_await parts_.installer->ensure_effect_installed(effect_id, true);
  }
  FxPlay play = build_fx_play(request, false);
  play.screen = std::move(screen_id);
  send_play(play);
  co_return play;
}

asio::awaitable<FxPlay> GiftFxPlayer::play_gift_request(FxRequest request) {
  const std::uint64_t effect_id = request.gift.effect_id;
  if (effect_id != 0 && !gift_animation_asset(parts_.fx_dir, effect_id) && !failed_recently(effect_id)) {
    // The installation goes on by itself when the play stops waiting for it.
    auto done = std::make_shared<async::Channel<std::monostate>>(1);
    auto install = [](std::shared_ptr<EffectInstaller> installer, std::uint64_t id,
                      std::shared_ptr<async::Channel<std::monostate>> out) -> asio::awaitable<void> {
      try {
        (void)co_await installer->ensure_effect_installed(id, true);
      } catch (const std::exception& error) {
        playback_log().warn("animation {} : installation interrompue ({})", id, error.what());
      }
      (void)out->try_send(std::monostate{});
    };
    asio::co_spawn(co_await asio::this_coro::executor, install(parts_.installer, effect_id, done), asio::detached);
    (void)co_await done->receive_until(std::chrono::steady_clock::now() + parts_.install_wait);
  }
  FxPlay play = build_fx_play(request, false);
  send_play(play);
  co_return play;
}

asio::awaitable<void> GiftFxPlayer::run_queue(std::weak_ptr<GiftFxPlayer> weak, std::shared_ptr<FxQueue> queue) {
  for (;;) {
    std::optional<play_queue::QueuedEntry<FxRequest>> entry = co_await queue->next();
    if (!entry) co_return;
    milliseconds duration{0};
    {
      std::shared_ptr<GiftFxPlayer> player = weak.lock();
      if (!player) co_return;
      FxPlay play = co_await player->play_gift_request(std::move(entry->item));
      duration = fx_play_duration(play);
      queue->set_current(std::move(play), duration);
    }
    if (!co_await queue->clock().sleep_for(queue->closing(), duration)) co_return;
  }
}

}  // namespace trovalen::gift_fx
