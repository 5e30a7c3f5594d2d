#include "gift_fx/gift_fx_commands.h"

#include "base/json_mapping.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "gift_fx/effect_store.h"
#include "gift_fx/gift_fx_setup.h"

#include <boost/json.hpp>
#include <fmt/format.h>

namespace trovalen::gift_fx {

namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::ArgumentError;
using commands::CommandContext;
using commands::CommandError;

bj::value view_or_throw(const FxSettingsStore::Result& result) {
  if (!result) throw CommandError(result.error());
  return fx_settings_view(*result);
}

std::uint32_t global_u32(const bj::value& value, std::string_view key) {
  if (value.is_uint64() && value.get_uint64() <= 0xffffffffULL) return static_cast<std::uint32_t>(value.get_uint64());
  if (value.is_int64() && value.get_int64() >= 0 && value.get_int64() <= 0xffffffffLL) {
    return static_cast<std::uint32_t>(value.get_int64());
  }
  throw ArgumentError("settings",
                      fmt::format("il faut un nombre entier entre 0 et 4294967295, pas {}", json::to_compact(value)),
                      std::string(key));
}

bool global_bool(const bj::value& value, std::string_view key) {
  if (!value.is_bool()) throw ArgumentError("settings", json::kind_mismatch("vrai ou faux", value).in_key(key));
  return value.get_bool();
}

std::optional<std::string> global_sound(const bj::value& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) {
    throw ArgumentError("settings", json::kind_mismatch("un texte ou une valeur vide", value).in_key("silent_sound"));
  }
  return std::string(value.get_string());
}

// The gift animation list: the catalogue's gifts, their effects' list brought up to date.
asio::awaitable<GiftFxList> list_gift_animations(const GiftFxState& state) {
  const auto gifts = state.list_gifts();
  std::vector<std::uint64_t> ids;
  for (const auto& gift : gifts) {
    if (gift.effect_id != 0) ids.push_back(gift.effect_id);
  }
  auto refreshed = co_await state.cache->refresh(std::move(ids));
  std::optional<std::string> error;
  if (!refreshed) error = refreshed.error();
  co_return build_gift_fx_list(gifts, *state.cache, state.fx_dir, *state.settings->snapshot(), error);
}

// The gift a test plays: the one named (whatever the settings say), or the list's first line
// that is installed and on, else the first that is on, else the first.
asio::awaitable<FxGift> test_gift(const GiftFxState& state, std::optional<std::uint64_t> gift_id) {
  if (gift_id) {
    for (FxGift& gift : state.list_gifts()) {
      if (gift.id == *gift_id && gift.effect_id != 0) co_return std::move(gift);
    }
    throw CommandError("Ce cadeau n'a pas d'animation.");
  }
  const GiftFxList list = co_await list_gift_animations(state);
  const GiftFxRow* chosen = nullptr;
  for (const GiftFxRow& row : list.gifts) {
    if (row.downloaded && row.enabled) {
      chosen = &row;
      break;
    }
  }
  for (const GiftFxRow& row : list.gifts) {
    if (chosen) break;
    if (row.enabled) chosen = &row;
  }
  if (!chosen && !list.gifts.empty()) chosen = &list.gifts.front();
  if (!chosen) throw CommandError("Aucune animation TikTok disponible pour le moment.");
  co_return FxGift{.name = chosen->name,
                   .id = chosen->id,
                   .image = chosen->image,
                   .effect_id = chosen->effect_id,
                   .diamonds = chosen->diamonds,
                   .audio = chosen->audio};
}

}  // namespace

// The eight global settings, as an object or as an array of six to eight values in their order.
FxGlobal read_fx_global(const bj::value& settings) {
  static constexpr std::string_view kKeys[] = {"enabled",     "min_coins", "sound",        "volume",
                                               "queue_limit", "caption",   "silent_sound", "silent_volume"};
  std::array<const bj::value*, 8> values{};
  if (const auto* array = settings.if_array()) {
    if (array->size() < 6 || array->size() > 8) {
      throw ArgumentError("settings", fmt::format("il faut une liste de 6 à 8 valeurs, pas {}", array->size()));
    }
    for (std::size_t i = 0; i < array->size(); ++i) values[i] = &(*array)[i];
  } else if (const auto* object = settings.if_object()) {
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = object->if_contains(kKeys[i]);
  } else {
    throw ArgumentError("settings", json::kind_mismatch("un objet ou une liste", settings));
  }
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u}) {
    if (values[i] == nullptr)
      throw ArgumentError("settings", json::MapError{std::string(json::kMissingKeyText), std::string(kKeys[i])});
  }
  FxGlobal g;
  g.enabled = global_bool(*values[0], kKeys[0]);
  g.min_coins = global_u32(*values[1], kKeys[1]);
  g.sound = global_bool(*values[2], kKeys[2]);
  g.volume = global_u32(*values[3], kKeys[3]);
  g.queue_limit = values[4] != nullptr ? global_u32(*values[4], kKeys[4]) : 0;
  g.caption = global_bool(*values[5], kKeys[5]);
  g.silent_sound = values[6] != nullptr ? global_sound(*values[6]) : std::nullopt;
  g.silent_volume = values[7] != nullptr ? global_u32(*values[7], kKeys[7]) : 80;
  return g;
}

void register_gift_fx_commands(commands::CommandTable& table, std::shared_ptr<GiftFxState> state) {
  table.add("gift_fx_list", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    co_return gift_fx_list_json(co_await list_gift_animations(*state));
  });
  table.add("gift_fx_test", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    FxGift gift = co_await test_gift(*state, commands::opt_arg<std::uint64_t>(args, "giftId"));
    auto installed = co_await state->installer->ensure_effect_installed(gift.effect_id, true);
    if (!installed) throw CommandError(installed.error());
    const std::uint64_t coins = gift.diamonds;
    const FxRequest request{.gift = std::move(gift), .user = "Trovalen ZEZA (test)", .coins = coins, .count = 1};
    // Past the queue: every open animation page shows it at once.
    state->player->send_play(state->player->build_fx_play(request, true));
    co_return nullptr;
  });
  table.add("gift_fx_set_screen", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    std::optional<std::string> screen = commands::opt_arg<std::string>(args, "screen");
    if (screen && !(state->screens.exists && state->screens.exists(*screen))) {
      throw CommandError("Écran introuvable.");
    }
    const FxSettingsStore::Result saved = state->settings->set_animation_screen(screen);
    // The screens follow the choice only once it is saved.
    if (saved && state->screens.chosen) state->screens.chosen(saved->screen);
    co_return view_or_throw(saved);
  });
  table.add("gift_fx_queue_status", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    const play_queue::QueueCounts counts = state->player->queue()->counts();
    co_return bj::object{{"pending", counts.pending}, {"dropped", counts.dropped}, {"pages", counts.pages}};
  });
  table.add("gift_fx_clear_queue", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    co_return bj::value(static_cast<std::uint64_t>(state->player->queue()->clear()));
  });
  table.add("gift_fx_preview", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    const auto effect_id = commands::arg<std::uint64_t>(args, "effectId");
    auto installed = co_await state->installer->ensure_effect_installed(effect_id, true);
    if (!installed) throw CommandError(installed.error());
    co_return bj::object{{"path", "/o/fx?apercu=1&effet=" + std::to_string(effect_id)},
                         {"has_audio", installed->has_audio}};
  });
  table.add("gift_fx_set_gift", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    const auto gift_id = commands::arg<std::uint64_t>(args, "giftId");
    const auto on = commands::arg<bool>(args, "on");
    co_return view_or_throw(state->settings->set_gift_enabled(gift_id, on));
  });
  table.add("gift_fx_set_all", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    const auto on = commands::arg<bool>(args, "on");
    std::vector<std::uint64_t> animated;
    if (!on) {
      for (const auto& gift : state->list_gifts()) {
        if (gift.effect_id != 0) animated.push_back(gift.id);
      }
    }
    co_return view_or_throw(state->settings->set_all_gifts_enabled(on, animated));
  });
  table.add("gift_fx_set_settings", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    const auto* settings = args.if_contains("settings");
    if (settings == nullptr) throw ArgumentError::missing_key("settings");
    co_return view_or_throw(state->settings->set_global_settings(read_fx_global(*settings)));
  });
  table.add("gift_fx_set_predownload", [state](CommandContext&, const bj::object& args) -> asio::awaitable<bj::value> {
    co_return view_or_throw(state->settings->set_predownload_all(commands::arg<bool>(args, "on")));
  });
  table.add("gift_fx_cache_info", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    const auto info = effect_cache_info(state->fx_dir);
    co_return bj::object{{"count", info.count}, {"bytes", info.bytes}};
  });
  table.add("gift_fx_clear_cache", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    const auto info = clear_effect_cache(state->fx_dir);
    state->installer->clear_install_failures();
    state->progress->report(true);
    if (state->refresher) state->refresher->wake();
    co_return bj::object{{"count", info.count}, {"bytes", info.bytes}};
  });
  table.add("gift_fx_diag", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    const auto latest = state->diag->latest();
    co_return latest ? bj::value(fx_diag_json(*latest)) : bj::value(nullptr);
  });
  table.add("gift_fx_progress", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    co_return fx_progress_json(state->progress_snapshot());
  });
  table.add("gift_fx_retry", [state](CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    state->installer->clear_install_failures();
    state->installer->clear_refused_archives();
    state->progress->report(true);
    if (state->refresher) state->refresher->wake();
    co_return fx_progress_json(state->progress_snapshot());
  });
}

}  // namespace trovalen::gift_fx
