#include "game_packs/game_packs_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "game_packs/collab_games.h"
#include "game_packs/game_pack_commands.h"
#include "game_packs/pack_files.h"
#include "game_packs/pack_ids.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "startup/startup_context.h"

#include <boost/json/value.hpp>
#include <fmt/format.h>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto game_packs_setup_log = logging::logger<"trovalen_app::mods::collab">;

fs::path games_root(const StartupContext& ctx) {
  if (auto root = game_packs_root()) return *root;
  if (ctx.app_local_data_dir) return *ctx.app_local_data_dir / "jeux";
  game_packs_setup_log().warn("jeux : dossier local introuvable, les jeux vont à côté du dossier de données");
  return ctx.data_folder.parent_path() / "jeux";
}

std::vector<fs::path> kept_folders(const StartupContext& ctx, const fs::path& root) {
  std::vector<fs::path> kept{ctx.data_folder, root};
  if (ctx.documents_dir) kept.push_back(*ctx.documents_dir / "Trovalen ZEZA" / "Sauvegardes");
  if (ctx.local_data_dir) kept.push_back(*ctx.local_data_dir / "Trovalen ZEZA" / "Sauvegardes");
  return kept;
}

}  // namespace

std::shared_ptr<GamePacks> setup_game_packs(StartupContext& ctx, GamePackSetupDeps deps) {
  auto packs = std::make_shared<GamePacks>();
  const auto testing = ctx.test_overrides.find<const GamePackTestOptions>(kGamePacksService);
  const fs::path root = games_root(ctx);
  (void)repair_games_root(root);

  packs->live_probe = std::make_shared<LiveProbe>();
  ctx.live->add(live_position::game_packs, packs->live_probe, SimulatedEvents::kept_out);
  GamePackConfig config = game_pack_config(root, [probe = packs->live_probe] { return probe->in_progress(); });
  config.shutdown = ctx.token;
  if (testing && testing->adjust_config) testing->adjust_config(config);

  boost::asio::any_io_executor pool;
  if (ctx.runtime) {
    pool = ctx.runtime->blocking_pool();
  } else {
    packs->own_pool = std::make_shared<boost::asio::thread_pool>(1);
    pool = packs->own_pool->get_executor();
  }
  auto installer = GamePackInstaller::build(config, pool);
  if (!installer) {
    game_packs_setup_log().error("jeux : installateur non créé ({})", installer.error());
    ctx.warn(fmt::format("Jeux à télécharger indisponibles : {}.", installer.error()));
    return packs;
  }
  packs->installer = *installer;
  UiEvents* ui = ctx.ui;
  if (ui) {
    packs->installer->status_emitter.set([ui](const GamePackStatus& status) {
      emit_or_log(*ui, "game_pack_progress", to_json(status), "trovalen_app::mods::game_pack");
    });
  }

  const PackCatalogs catalogs{deps.builtin_catalogs, deps.catalog_store};
  const std::vector<fs::path> kept = kept_folders(ctx, root);
  packs->installer->data_folders.set([catalogs, kept](const std::string& game) {
    std::vector<std::string> out;
    for (const fs::path& folder : game_data_folders(catalogs, game, kept).folders) out.push_back(path_text(folder));
    return out;
  });
  packs->hooks = std::make_shared<PackHooks>();

  packs->registry = std::make_shared<CollabRegistry>();
  packs->registry->router = deps.router;
  packs->registry->store = deps.catalog_store;
  packs->registry->emitter =
      std::make_shared<const bridges::SequenceResultEmitter>(ctx.ui, deps.router->last_dispatches_handle());
  packs->registry->token = ctx.token;
  if (ui) {
    packs->registry->on_change = [ui] {
      emit_or_log(*ui, "collab_games_changed", nullptr, "trovalen_app::mods::collab");
    };
  }

  // The installed catalogue's games, registered now; the refresh task keeps them up to date.
  const std::set<std::string, std::less<>> taken(deps.builtin_ids.begin(), deps.builtin_ids.end());
  auto games =
      load_collab_games(root / std::string(kCataloguePackId), taken, deps.builtin_ids, packs->installer->collab());
  if (!games.empty()) {
    std::string ids;
    for (const catalog::GameCatalog& game : games) ids += (ids.empty() ? "" : ", ") + game.game;
    game_packs_setup_log().info("jeux collaborateurs : {}", ids);
  }
  (void)sync_collab_games(*packs->registry, std::move(games));

  register_game_pack_commands(ctx.commands,
                              {packs->installer, catalogs, packs->hooks,
                               [](const fs::path& folder) { return platform::folder_in_use(folder); }, kept});

  if (ctx.runtime && (ctx.network || (testing && testing->catalogue))) {
    CatalogueService service =
        testing && testing->catalogue ? *testing->catalogue : catalogue_service(packs->installer->config());
    ctx.runtime->spawn(
        collab_catalogue_task({packs->installer, packs->registry, deps.builtin_ids}, std::move(service), ctx.token));
  }
  return packs;
}

}  // namespace trovalen::game_packs
