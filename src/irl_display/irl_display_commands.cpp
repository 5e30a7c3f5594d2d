#include "irl_display/irl_display_commands.h"

#include "async/spawn_blocking.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "irl_display/catalog.h"
#include "irl_display/irl_display.h"
#include "screens/editing.h"
#include "screens/import.h"
#include "screens/store.h"

#include <boost/json/array.hpp>

#include <algorithm>
#include <tuple>

namespace trovalen::irl_display {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

// The work waits for the shell's window calls and writes the preferences: on the blocking pool.
template <class F>
asio::awaitable<Json> on_pool(CommandContext& ctx, std::shared_ptr<IrlDisplay> irl, F work) {
  auto job = [irl = std::move(irl), work = std::move(work)]() -> std::expected<IrlStatus, std::string> {
    return work(*irl);
  };
  std::expected<IrlStatus, std::string> done = co_await async::spawn_blocking(ctx.blocking, std::move(job));
  if (!done) throw CommandError(done.error());
  co_return status_to_json(*done);
}

}  // namespace

// One catalogue animation as a new item at the end of the screen: a sticker by its name, a
// video imported, then given the catalogue's name and placement.
screens::ScreensResult add_irl_animation(screens::ScreensStore& store, const std::filesystem::path& folder,
                                         const std::string& screen, const std::string& anim) {
  const std::string unavailable = "Cette animation n'est pas disponible.";
  if (!is_catalog_id(anim)) return std::unexpected(unavailable);
  const Catalog catalog = load_irl_catalog(folder);
  auto found = std::find_if(catalog.items.begin(), catalog.items.end(), [&](const CatalogItem& item) {
    return item.id == anim && irl_anim_available(folder, item);
  });
  if (found == catalog.items.end()) return std::unexpected(unavailable);
  if (found->sticker()) return screens::add_sticker_item(store, screen, found->name);
  auto added = screens::add_files_to_screen(store, screen, {(folder / (found->id + ".webm")).string()});
  if (!added) return std::unexpected(added.error());
  if (!added->refused.empty()) return std::unexpected(added->refused.front());
  auto target = std::find_if(added->screens.begin(), added->screens.end(),
                             [&](const screens::Screen& s) { return s.id == screen; });
  if (target == added->screens.end() || target->items.empty())
    return std::unexpected(std::string("Média introuvable."));
  screens::Item item = target->items.back();
  item.name = found->name;
  std::tie(item.display.place, item.display.size) = irl_placement(*found);
  item.display.hue_random = found->hue_random;
  return screens::update_screen_item(store, screen, item);
}

void register_irl_display_commands(commands::CommandTable& table, std::shared_ptr<IrlDisplay> irl,
                                   std::expected<std::filesystem::path, std::string> resource_dir,
                                   std::shared_ptr<screens::ScreensStore> screens) {
  table.add("irl_catalog", [resource_dir](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    auto folder = irl_catalog_dir(resource_dir);
    if (!folder) throw CommandError(folder.error());
    auto work = [folder = *folder]() -> Json { return irl_catalog_answer(folder); };
    Json answer = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    co_return answer;
  });
  table.add("screens_add_irl",
            [resource_dir, screens](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
              auto screen = commands::arg<std::string>(args, "screen");
              auto anim = commands::arg<std::string>(args, "anim");
              auto folder = irl_catalog_dir(resource_dir);
              if (!folder) throw CommandError(folder.error());
              auto work = [screens, folder = *folder, screen, anim] {
                return add_irl_animation(*screens, folder, screen, anim);
              };
              screens::ScreensResult done = co_await async::spawn_blocking(ctx.blocking, std::move(work));
              if (!done) throw CommandError(done.error());
              co_return screens::screens_json(*done);
            });
  table.add("irl_status", [irl](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    co_return co_await on_pool(ctx, irl,
                               [](IrlDisplay& d) -> std::expected<IrlStatus, std::string> { return d.build_status(); });
  });
  table.add("irl_set_on", [irl](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const bool on = commands::arg<bool>(args, "on");
    co_return co_await on_pool(ctx, irl, [on](IrlDisplay& d) { return d.open(on); });
  });
  table.add("irl_set_monitor", [irl](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const auto monitor = commands::arg<std::uint64_t>(args, "monitor");
    co_return co_await on_pool(ctx, irl, [monitor](IrlDisplay& d) { return d.set_monitor(monitor); });
  });
  table.add("irl_wipe", [irl](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    co_return co_await on_pool(ctx, irl, [](IrlDisplay& d) { return d.wipe(); });
  });
  table.add("irl_monitors", [irl](CommandContext& ctx, const bj::object&) -> asio::awaitable<Json> {
    auto job = [irl] {
      bj::array out;
      for (const MonitorInfo& m : irl->monitors()) out.push_back(monitor_to_json(m));
      return out;
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(job));
  });
}

}  // namespace trovalen::irl_display
