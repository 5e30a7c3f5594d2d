#include "desktop/desktop_commands.h"

#include "async/spawn_blocking.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

#include <memory>
#include <string>

namespace trovalen::desktop {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::Json;

// The cause of a failed change of the start at log-on, as the streamer reads it.
std::string autostart_error_text(const platform::PlatformError& error) {
  switch (error.kind) {
    case platform::PlatformErrorKind::no_config_folder: return "dossier de configuration introuvable";
    case platform::PlatformErrorKind::program_path_unknown:
      return error.detail.empty() ? "chemin du programme inconnu" : error.detail;
    case platform::PlatformErrorKind::program_path_invalid:
      return "le chemin du programme contient un retour à la ligne";
    case platform::PlatformErrorKind::unsupported: return "non pris en charge sur ce système";
    default: return error.detail;
  }
}

}  // namespace

std::string_view autostart_error_prefix(platform::SystemKind system) {
  // Linux starts the program when the user's session opens, not with the system.
  return system == platform::SystemKind::windows ? "Démarrage avec Windows non modifié : "
                                                 : "Démarrage à l'ouverture de la session non modifié : ";
}

void register_desktop_commands(commands::CommandTable& table, DesktopCommandOptions options) {
  if (!options.watches) options.watches = std::make_shared<StartupWatches>();
  auto shared = std::make_shared<const DesktopCommandOptions>(std::move(options));

  // Synchronous: it only looks the game up and starts the watch's thread.
  table.add_sync("watch_game_startup", [shared](CommandContext& ctx, const boost::json::object& args) -> Json {
    auto game = commands::arg<std::string>(args, "game");
    std::vector<StartupWatchGame> catalog;
    if (shared->startup_catalog) catalog = shared->startup_catalog();
    static NoUiEvents no_windows;
    UiEvents& ui = ctx.ui ? *ctx.ui : no_windows;
    return watch_game_startup(catalog, game, ui, shared->watches, shared->startup_runner);
  });

  table.add("get_autostart", [shared](CommandContext& ctx, const boost::json::object&) -> asio::awaitable<Json> {
    auto read = [shared] { return platform::autostart_enabled(shared->autostart); };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(read));
  });

  table.add("set_autostart", [shared](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    bool on = commands::arg<bool>(args, "on");
    auto change = [shared, on]() -> std::expected<bool, std::string> {
      if (auto changed = platform::set_autostart_entry(shared->autostart, on); !changed) {
        return std::unexpected(std::string(autostart_error_prefix()) + autostart_error_text(changed.error()));
      }
      return platform::autostart_enabled(shared->autostart);
    };
    auto result = co_await async::spawn_blocking(ctx.blocking, std::move(change));
    if (!result) throw commands::CommandError(result.error());
    co_return *result;
  });
}

std::shared_ptr<StartupCatalogSlot> setup_desktop(StartupContext& ctx) {
  // Until the slot is filled every game answers false.
  auto catalog = std::make_shared<StartupCatalogSlot>();
  DesktopCommandOptions options;
  options.startup_catalog = [catalog] { return catalog->call().value_or(std::vector<StartupWatchGame>{}); };
  options.watches = std::make_shared<StartupWatches>();
  // The watches report to the windows' events, which go after the exit: they stop reporting
  // with the other background work.
  ctx.exit.add_step(ExitPass::stop_servers, 0, [watches = options.watches] { watches->close(); });
  register_desktop_commands(ctx.commands, std::move(options));
  return catalog;
}

}  // namespace trovalen::desktop
