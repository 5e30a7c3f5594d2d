#include "gifts/gift_commands.h"

#include "base/json_mapping.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "gifts/refresh.h"
#include "settings/settings.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

namespace trovalen::gifts {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::Json;

constexpr std::string_view kAlreadyRunning = "Rafraîchissement des cadeaux déjà en cours.";
constexpr std::string_view kStarted = "Rafraîchissement des cadeaux lancé.";

// Trimmed, one leading "@" removed, trimmed again.
std::optional<std::string> bare_name(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view name = trim_white_space(*text);
  if (name.starts_with('@')) name.remove_prefix(1);
  name = trim_white_space(name);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

const std::shared_ptr<GiftCatalogue>& catalogue_of(const GiftCommandDeps& deps) {
  if (!deps.catalogue) throw commands::CommandError("Catalogue des cadeaux indisponible.");
  return deps.catalogue;
}

// An image pass's progress, as gifts_progress carries it.
struct GiftsProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
BOOST_DESCRIBE_STRUCT(GiftsProgress, (), (done, total))

}  // namespace

// The answers and events, members in the order the pages read them (an update's reason first).
BOOST_DESCRIBE_STRUCT(GiftsStatus, (), (count, images_cached, images_total, updated_at_ms, updating))
BOOST_DESCRIBE_STRUCT(GiftsUpdated, (), (reason, ok, message, count, partial, new_gifts))
BOOST_DESCRIBE_STRUCT(RefreshStart, (), (started, message))

Json to_json_value(json::MapTag, GiftReason reason) { return Json(gift_reason_name(reason)); }

std::vector<commands::GiftListItem> gift_list_snapshot(const GiftCatalogue& catalogue) {
  std::vector<commands::GiftListItem> items = catalogue.entries.with([](const GiftEntries& entries) {
    std::vector<commands::GiftListItem> out;
    out.reserve(entries.size());
    for (const auto& [id, entry] : entries) {
      commands::GiftListItem item;
      item.id = entry.id;
      item.name = entry.name;
      item.diamonds = entry.diamonds;
      item.image = entry.image;
      item.streakable = entry.streakable;
      item.source = std::string(gift_source_name(entry.source));
      item.effect_id = entry.effect_id;
      item.audio = entry.audio;
      out.push_back(std::move(item));
    }
    return out;
  });
  commands::sort_gift_list(items);
  return items;
}

boost::json::value gift_list_json(const GiftCatalogue& catalogue) {
  return json::to_json(gift_list_snapshot(catalogue));
}

GiftsStatus gifts_status(const GiftCatalogue& catalogue) {
  GiftsStatus status;
  catalogue.entries.with([&](const GiftEntries& entries) {
    status.count = entries.size();
    for (const auto& [id, entry] : entries) {
      if (entry.image) ++status.images_cached;
      if (entry.image || entry.image_url) ++status.images_total;
    }
  });
  status.updated_at_ms = catalogue.updated_at_ms.snapshot();
  auto permit = catalogue.refresh_guard.try_acquire();
  status.updating = !permit.has_value();
  return status;
}

boost::json::value gifts_status_json(const GiftsStatus& status) { return json::to_json(status); }

std::optional<std::string> resolve_refresh_user(const std::optional<std::string>& argument,
                                                const std::optional<std::string>& setting) {
  if (auto name = bare_name(argument)) return name;
  return bare_name(setting);
}

RefreshStart start_gift_refresh(const std::shared_ptr<GiftCatalogue>& catalogue, std::optional<std::string> user_name,
                                const asio::any_io_executor& executor) {
  auto permit = catalogue->refresh_guard.try_acquire();
  if (!permit) return RefreshStart{false, std::string(kAlreadyRunning)};
  asio::co_spawn(executor, refresh_gift_catalogue(catalogue, std::move(user_name), std::move(*permit)), asio::detached);
  return RefreshStart{true, std::string(kStarted)};
}

boost::json::value gifts_updated_payload(const GiftsUpdated& update) { return json::to_json(update); }

boost::json::value gifts_progress_payload(std::uint64_t done, std::uint64_t total) {
  return json::to_json(GiftsProgress{done, total});
}

void emit_gifts_updated(UiEvents& ui, const GiftsUpdated& update) {
  emit_or_log(ui, "gifts_updated", gifts_updated_payload(update));
}

void emit_gifts_progress(UiEvents& ui, std::uint64_t done, std::uint64_t total) {
  emit_or_log(ui, "gifts_progress", gifts_progress_payload(done, total));
}

void register_gift_commands(commands::CommandTable& table, GiftCommandDeps deps) {
  table.add("get_gifts", [deps](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return gift_list_json(*catalogue_of(deps));
  });
  table.add("refresh_gifts", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    std::optional<std::string> argument = commands::opt_arg<std::string>(args, "username");
    auto catalogue = catalogue_of(deps);
    std::optional<std::string> setting;
    if (deps.settings) setting = deps.settings->snapshot().tiktok_username;
    RefreshStart start = start_gift_refresh(catalogue, resolve_refresh_user(argument, setting), ctx.executor);
    co_return json::to_json(start);
  });
  table.add("get_gifts_status", [deps](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return gifts_status_json(gifts_status(*catalogue_of(deps)));
  });
}

}  // namespace trovalen::gifts
