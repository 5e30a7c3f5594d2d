#include "gift_fx/gift_fx_setup.h"

#include "async/runtime.h"
#include "audio/sound_library.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "gift_fx/effect_store.h"
#include "gift_fx/fx_stream.h"
#include "gift_fx/gift_fx_commands.h"
#include "gift_fx/gift_fx_routes.h"
#include "gift_fx/live_step.h"
#include "gifts/catalogue.h"
#include "overlay/route_registry.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

namespace trovalen::gift_fx {

namespace {

constexpr auto setup_log = logging::logger<"trovalen_app::gift_fx">;

std::vector<FxGift> catalogue_gifts(const gifts::GiftCatalogue& catalogue) {
  return catalogue.entries.with([](const gifts::GiftEntries& entries) {
    std::vector<FxGift> out;
    out.reserve(entries.size());
    for (const auto& [id, entry] : entries) {
      out.push_back(FxGift{.name = entry.name,
                           .id = id,
                           .image = entry.image ? entry.image : entry.image_url,
                           .effect_id = entry.effect_id,
                           .diamonds = entry.diamonds,
                           .audio = entry.audio});
    }
    return out;
  });
}

std::optional<FxGift> catalogue_gift(const gifts::GiftCatalogue& catalogue, std::uint64_t id) {
  return catalogue.entries.with([id](const gifts::GiftEntries& entries) -> std::optional<FxGift> {
    const auto found = entries.find(id);
    if (found == entries.end()) return std::nullopt;
    const auto& entry = found->second;
    return FxGift{.name = entry.name,
                  .id = id,
                  .image = entry.image ? entry.image : entry.image_url,
                  .effect_id = entry.effect_id,
                  .diamonds = entry.diamonds,
                  .audio = entry.audio};
  });
}

}  // namespace

FxProgress GiftFxState::progress_snapshot() const {
  return fx_progress_snapshot(cache->entries(), fx_dir, installer->failed_installs(),
                              refresher && refresher->running());
}

std::shared_ptr<GiftFxState> setup_gift_fx(StartupContext& ctx, GiftFxDeps deps) {
  auto state = std::make_shared<GiftFxState>();
  state->fx_dir = ctx.data_folder / "gift-fx";

  std::optional<std::string> warning;
  state->settings = FxSettingsStore::load(
      ctx.data_folder / "gift-fx.json",
      [sounds = deps.sounds](std::string_view name) { return sounds && sounds->resolve(name).has_value(); }, warning);
  if (warning) ctx.warn(std::move(*warning));
  remove_leftover_temporaries(state->fx_dir);

  GiftFxSetupOptions options;
  const auto given = ctx.test_overrides.find<const GiftFxSetupOptions>(kGiftFxService);
  if (given) options = *given;
  std::shared_ptr<const EffectSource> source;
  std::shared_ptr<const EffectDownloader> downloader;
  boost::asio::any_io_executor pool;
  if (ctx.runtime && (ctx.network || given)) {
    pool = ctx.runtime->blocking_pool();
    auto webcast = WebcastEffectSource::create(options.hosts, pool, options.client);
    if (webcast) {
      source = *webcast;
    } else {
      setup_log().error("animations TikTok désactivées : {}", webcast.error());
    }
    auto cdn = CdnEffectDownloader::create(options.hosts, pool, options.downloads, options.client);
    if (cdn) {
      downloader = *cdn;
    } else {
      setup_log().error("téléchargement des animations désactivé : {}", cdn.error());
    }
  }
  if (!source) source = std::make_shared<UnavailableEffectSource>();
  if (!downloader) downloader = std::make_shared<UnavailableEffectDownloader>();
  state->cache = std::make_shared<EffectCache>(ctx.data_folder / "effects.json", source, pool);
  EffectInstaller::NotifyDownloaded notify;
  if (UiEvents* ui = ctx.ui) {
    notify = [ui](std::uint64_t effect_id) {
      emit_or_log(*ui, "gift_fx_downloaded", boost::json::object{{"effect_id", effect_id}});
    };
  }
  state->installer =
      std::make_shared<EffectInstaller>(state->fx_dir, state->cache, downloader, pool, std::move(notify));
  state->list_gifts = [gifts = deps.gifts] { return gifts ? catalogue_gifts(*gifts) : std::vector<FxGift>{}; };
  ProgressReporter::Sink sink;
  if (UiEvents* ui = ctx.ui) {
    sink = [ui](const FxProgress& progress) { emit_or_log(*ui, "gift_fx_progress", fx_progress_json(progress)); };
  }
  state->progress = std::make_shared<ProgressReporter>(
      [weak = std::weak_ptr<GiftFxState>(state)] {
        const auto strong = weak.lock();
        return strong ? strong->progress_snapshot() : FxProgress{};
      },
      std::move(sink));
  state->installer->on_attempt([progress = state->progress] { progress->report(false); });
  state->screens = deps.screens;
  if (UiEvents* ui = ctx.ui) {
    state->diag->set_hook([ui](const FxDiag& diag) { emit_or_log(*ui, "gift_fx_diag", fx_diag_json(diag)); });
  }
  GiftFxPlayer::FindGift find_gift;
  if (deps.gifts) {
    find_gift = [gifts = deps.gifts](std::uint64_t id) { return catalogue_gift(*gifts, id); };
  }
  state->player =
      std::make_shared<GiftFxPlayer>(GiftFxPlayer::Parts{.fx_dir = state->fx_dir,
                                                         .settings = state->settings,
                                                         .cache = state->cache,
                                                         .installer = state->installer,
                                                         .find_gift = std::move(find_gift),
                                                         .screen_plays_gift = std::move(deps.screen_plays_gift)});
  if (ctx.runtime) state->player->start(ctx.runtime->executor());
  state->refresher = std::make_shared<EffectRefresher>(
      EffectRefresher::Parts{.fx_dir = state->fx_dir,
                             .settings = state->settings,
                             .cache = state->cache,
                             .installer = state->installer,
                             .list_gifts = state->list_gifts,
                             .report = [progress = state->progress](bool forced) { progress->report(forced); },
                             .timings = options.refresher,
                             .wall_clock = {}});
  if (ctx.runtime) state->refresher->start(ctx.runtime->executor(), ctx.token);
  // A new gift list may bring new animations: the refresher looks at once, after the push the
  // catalogue already makes.
  if (deps.gifts) {
    auto before = deps.gifts->on_updated.get();
    deps.gifts->on_updated.set(
        [before, refresher = std::weak_ptr(state->refresher)](const gifts::GiftsUpdated& update) {
          if (before) (*before)(update);
          if (const auto strong = refresher.lock()) strong->wake();
        });
  }
  if (ctx.live) add_gift_animation_step(*ctx.live, state->player, ctx.clock);
  register_gift_fx_commands(ctx.commands, state);
  state->settings->on_changed([signal = state->settings_changed, refresher = std::weak_ptr(state->refresher)] {
    signal.notify();
    if (const auto strong = refresher.lock()) strong->wake();
  });
  if (ctx.overlay_routes) {
    FxRouteParts parts{
        .fx_dir = state->fx_dir,
        .stream = std::make_shared<const FxStreamSource>(FxStreamSource{.player = state->player,
                                                                        .settings = state->settings,
                                                                        .settings_changed = state->settings_changed,
                                                                        .fx_dir = state->fx_dir,
                                                                        .list_gifts = state->list_gifts}),
        .diag = state->diag};
    boost::asio::any_io_executor executor;
    if (ctx.runtime) executor = ctx.runtime->executor();
    parts.gift_animation = [gifts = deps.gifts, weak = std::weak_ptr<GiftFxState>(state),
                            executor](std::uint64_t gift_id) -> std::optional<boost::json::object> {
      const auto strong = weak.lock();
      if (!gifts || !strong) return std::nullopt;
      const std::optional<FxGift> gift = catalogue_gift(*gifts, gift_id);
      if (!gift || gift->effect_id == 0) return std::nullopt;
      if (const auto stored = gift_animation_asset(strong->fx_dir, gift->effect_id)) {
        return boost::json::object{{"video", fmt::format("/o/fx/v/{}.mp4", gift->effect_id)},
                                   {"config", vap_config_json(stored->config)}};
      }
      // Not on the PC yet: fetched in the background when the animations are on and no recent
      // attempt failed, so that the page's next ask finds it.
      if (executor && strong->settings->snapshot()->enabled && !strong->player->failed_recently(gift->effect_id)) {
        auto install = [](std::shared_ptr<EffectInstaller> installer,
                          std::uint64_t id) -> boost::asio::awaitable<void> {
          try {
            (void)co_await installer->ensure_effect_installed(id, false);
          } catch (const std::exception& error) {
            setup_log().warn("animation {} : installation interrompue ({})", id, error.what());
          }
        };
        boost::asio::co_spawn(executor, install(strong->installer, gift->effect_id), boost::asio::detached);
      }
      return std::nullopt;
    };
    parts.silent_sound = [settings = state->settings, sounds = deps.sounds](
                             std::string_view name) -> std::optional<std::pair<std::filesystem::path, std::string>> {
      const auto current = settings->snapshot();
      if (!sounds || !current->silent_sound || *current->silent_sound != name) return std::nullopt;
      auto found = sounds->resolve(name);
      if (!found) return std::nullopt;
      return std::pair{std::move(found->path), std::string(found->mime_type)};
    };
    register_gift_fx_routes(*ctx.overlay_routes, std::move(parts));
  }
  return state;
}

}  // namespace trovalen::gift_fx
