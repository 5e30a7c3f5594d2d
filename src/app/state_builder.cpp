#include "app/state_builder.h"

#include "app/startup_parts.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/logging.h"
#include "dock_float/dock_float_setup.h"
#include "irl_display/irl_display_setup.h"
#include "overlay/overlay_setup.h"
#include "overlay/route_registry.h"
#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/secret_store.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "startup/startup_warnings.h"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace trovalen {
namespace {

namespace fs = std::filesystem;

constexpr auto state_builder_log = logging::logger<"trovalen_app">;

// The ready line says what is served: the overlays' address once their port is bound, which
// comes after the start when another program holds the port (the start says so meanwhile).
void say_ready(const overlay::OverlayServer& server) {
  struct Said {
    std::mutex mutex;
    bool served = false;
  };
  auto said = std::make_shared<Said>();
  const auto served = [said, addr = server.addr] {
    if (!std::exchange(said->served, true)) state_builder_log().info("Trovalen ZEZA ready; overlays on {}", addr);
  };
  server.status->on_change([said, served](const overlay::OverlayServerStatus& status) {
    if (status.state != overlay::ServerState::serving) return;
    std::lock_guard lock(said->mutex);
    served();
  });
  std::lock_guard lock(said->mutex);
  const overlay::OverlayServerStatus now = server.status->snapshot();
  switch (now.state) {
    case overlay::ServerState::port_held:
      state_builder_log().info(
          "Trovalen ZEZA prêt ; overlays non servis : port {} occupé par un autre programme, nouvel essai en cours",
          server.addr);
      return;
    case overlay::ServerState::stopped:
      state_builder_log().info("Trovalen ZEZA prêt ; overlays non servis : {}", now.error.value_or(std::string()));
      return;
    // Without a runtime no server task runs (the live path's benchmarks): nothing to wait for.
    case overlay::ServerState::starting:
    case overlay::ServerState::serving: served(); return;
  }
}

}  // namespace

SetupEnv SetupEnv::from_system(async::Runtime& runtime, UiEvents& ui) {
  SetupEnv env;
  env.app_data_dir = platform::app_data_dir();
  env.app_local_data_dir = platform::app_local_data_dir();
  env.local_data_dir = platform::local_data_dir();
  env.documents_dir = platform::documents_dir();
  env.config_dir = platform::config_dir();
  env.secrets = std::shared_ptr<platform::SecretStore>(platform::default_secret_store());
  auto clock = std::make_shared<SystemClock>();
  env.clock = clock;
  env.day_clock = clock;
  env.runtime = &runtime;
  env.ui = &ui;
  env.gift_network = true;
  env.resource_dir = locate_resource_dir(platform::executable_path());
  return env;
}

std::expected<fs::path, std::string> locate_resource_dir(const std::optional<fs::path>& executable) {
  if (!executable) {
    return std::unexpected(std::string("dossier des ressources introuvable (emplacement du programme inconnu)"));
  }
  fs::path beside = executable->parent_path() / "resources";
  std::error_code ec;
  if (fs::is_directory(beside, ec)) return beside;
  return std::unexpected(fmt::format("dossier des ressources introuvable ({})", beside.string()));
}

namespace {

// The application state, with the live consumers its features registered.
struct BuiltState {
  std::shared_ptr<AppState> state;
  std::shared_ptr<LiveConsumers> live;
};

// Makes the data folder when it is missing; why the program cannot use it, if it cannot: made,
// entered (to reach what it holds) and listed.
std::optional<std::string> data_folder_fault(const fs::path& folder) {
  std::error_code error;
  files::make_folders(folder, error);
  if (error) return files::cause_text(error);
  const fs::file_status status = fs::status(folder, error);
  if (error) return files::cause_text(error);
  if (!fs::is_directory(status)) return std::string("un fichier occupe sa place");
  fs::directory_iterator listing(folder, error);
  if (error) return files::cause_text(error);
  (void)fs::symlink_status(folder / "logs", error);
  if (error && error != std::errc::no_such_file_or_directory) return files::cause_text(error);
  return std::nullopt;
}

// The name of the small file that tells at the start whether the data folder takes writes; it is
// removed at once.
constexpr std::string_view kWriteCheckName = ".trovalen-write-check";

// What the start says of a data folder it can read but not write (its rights, a read-only disk, a
// full one): the live and the overlays need no writes, so the start goes on, but the streamer must
// know before changing anything that none of it will be kept.
std::optional<std::string> unwritable_data_folder_warning(const fs::path& folder) {
  const auto writable = files::check_folder_writable(folder, kWriteCheckName);
  if (writable) return std::nullopt;
  const std::error_code code = writable.error().code;
  std::string_view advice = "Vérifie le disque qui le porte.";
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    advice = "Donne à ton compte le droit d'écrire dans ce dossier.";
  } else if (code == std::errc::read_only_file_system) {
    advice = "Rends le disque qui le porte accessible en écriture.";
  } else if (code == std::errc::no_space_on_device) {
    advice = "Libère de la place sur le disque qui le porte.";
  }
  return fmt::format(
      "Le dossier de données {} ne peut pas être écrit ({}) : rien de ce que tu changes ne sera enregistré tant "
      "que Trovalen ZEZA ne pourra pas y écrire. Le live et les overlays marchent quand même. {}",
      folder.string(), writable.error().detail, advice);
}

// What the start says of a data folder it found open to other accounts' writes: any of them could
// have changed or replaced what it holds, the overlay links' secret code included, and the streamer
// cannot know whether one did. Closed, it is the user's alone from now on; one the start cannot
// close (another account's, a file system that keeps no rights) stays open, and the streamer must
// know it. One found open to reads only is closed without a word but a line of the log.
std::optional<std::string> open_data_folder_warning(const fs::path& folder, const platform::DataFolderAccess& access) {
  if (!access.open_to_writes && !access.open_to_reads) return std::nullopt;
  if (!access.open_to_writes) {
    if (access.closed) {
      state_builder_log().info("le dossier de données {} était lisible par d'autres comptes : il leur est fermé",
                               folder.string());
    } else {
      state_builder_log().warn(
          "le dossier de données {} est lisible par d'autres comptes et ne peut pas leur être "
          "fermé ({})",
          folder.string(),
          access.owner ? fmt::format("il est au compte « {} »", access.owner_name)
                       : files::cause_text(access.close_error));
    }
    return std::nullopt;
  }
  const std::string to_whom = access.writable_by_all ? std::string("à tous les comptes de ce PC")
                                                     : fmt::format("aux comptes du groupe « {} »", access.group);
  if (access.closed) {
    return fmt::format(
        "Le dossier de données {} était ouvert en écriture {} : chacun d'eux pouvait y changer ou y remplacer tes "
        "réglages, tes overlays et le code secret de tes liens d'overlay. Trovalen ZEZA le leur a fermé : il n'est "
        "plus "
        "qu'à toi. Si un autre compte a pu y toucher, fais « Nouveau code » sur la page Overlay et copie à nouveau tes "
        "liens d'overlay.",
        folder.string(), to_whom);
  }
  if (access.owner) {
    return fmt::format(
        "Le dossier de données {} est au compte « {} » et ouvert en écriture {} : chacun d'eux peut y changer ou y "
        "remplacer tes réglages, tes overlays et le code secret de tes liens d'overlay. Demande à l'administrateur de "
        "ce PC de te le donner et de le fermer aux autres comptes, puis relance Trovalen ZEZA.",
        folder.string(), access.owner_name, to_whom);
  }
  return fmt::format(
      "Le dossier de données {} est ouvert en écriture {} et Trovalen ZEZA ne peut pas le leur fermer ({}) : chacun "
      "d'eux peut y changer ou y remplacer tes réglages, tes overlays et le code secret de tes liens d'overlay. "
      "Ferme-le aux autres comptes (chmod go-rwx sur ce dossier) ou choisis-en un sur un disque qui garde les droits, "
      "puis relance Trovalen ZEZA.",
      folder.string(), to_whom, files::cause_text(access.close_error));
}

// Whether the folder holds one of the program's stores (a JSON file, or its backup), as found before
// the start writes any.
bool holds_stores(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code kind_error;
    if ((name.ends_with(".json") || name.ends_with(".json.bak")) && entry.is_regular_file(kind_error)) return true;
  }
  return false;
}

std::expected<BuiltState, std::string> build_state(const SetupEnv& env, async::CancellationToken token) {
  // The data folder: one the program cannot make, enter or list stops the start here, naming it
  // and why (its rights, a disk gone); one it can read but not write is said, and the start goes on.
  if (!env.app_data_dir) return std::unexpected(std::string("le dossier de données est introuvable."));
  const fs::path& data_folder = *env.app_data_dir;
  if (auto fault = data_folder_fault(data_folder)) {
    return std::unexpected(
        fmt::format("le dossier de données {} est inaccessible ({}). Vérifie que ton compte peut y lire et y écrire, "
                    "ou que le disque qui le porte est bien là, puis relance Trovalen ZEZA.",
                    data_folder.string(), *fault));
  }
  std::optional<std::string> unwritable = unwritable_data_folder_warning(data_folder);
  std::optional<std::string> opened = open_data_folder_warning(data_folder, env.data_folder_access);

  // What the folder held before this start wrote in it: a first install has nothing to lose.
  const bool held_stores = holds_stores(data_folder);
  auto state = std::make_shared<AppState>();
  auto warnings = std::make_shared<StartupWarnings>();
  // Where the warnings a window showed are noted when the data folder takes no such note.
  const fs::path elsewhere = env.config_dir.value_or(fs::path());
  StartupContext ctx{.data_folder = data_folder,
                     .app_local_data_dir = env.app_local_data_dir,
                     .local_data_dir = env.local_data_dir,
                     .documents_dir = env.documents_dir,
                     .secrets = env.secrets,
                     .clock = env.clock,
                     .day_clock = env.day_clock,
                     .runtime = env.runtime,
                     .ui = env.ui,
                     .token = token,
                     .network = env.gift_network,
                     .commands = state->commands,
                     .exit = state->exit_entries,
                     .live = std::make_shared<LiveConsumers>(),
                     .warnings = warnings,
                     .warnings_keeper = std::make_shared<StartupWarningsKeeper>(data_folder / kStartupWarningsFileName,
                                                                                warnings, elsewhere),
                     .overlay_routes = std::make_shared<overlay::RouteRegistry>(),
                     .owners = state->owners,
                     .test_overrides = env.test_overrides,
                     .data_folder_held_stores = held_stores};
  // The registries the features fill are kept with their handles.
  ctx.keep(ctx.live);
  ctx.keep(ctx.warnings);
  ctx.keep(ctx.warnings_keeper);
  state->warnings = ctx.warnings;
  // The warnings an earlier start could not show come first.
  if (auto notice = ctx.warnings_keeper->take_back_unseen()) ctx.warn(std::move(*notice));
  // Before what the features say: it tells why their saves will fail.
  if (unwritable) ctx.warn(std::move(*unwritable));
  // And whether what the folder holds may have been changed by another account.
  if (opened) ctx.warn(std::move(*opened));
  // The link code's files before any feature writes a store: a first install stopped between the two
  // would otherwise leave a folder with stores and no key file, the very sign of a folder whose links
  // changed, for a streamer who never copied one. Its warning keeps its place, with the overlay
  // server's.
  overlay::StartLinkCode link_code = overlay::read_link_code_first(ctx);
  ctx.exit.add_store_save(exit_slots::startup_warnings,
                          [keeper = ctx.warnings_keeper] { return keeper->keep_unseen(); });
  const startup_parts::LiveControl live{.status = state->zeza_state};

  // The features in their start-up order, part by part.
  const startup_parts::Kits kits = startup_parts::setup_kits(ctx);
  state->settings = kits.settings;
  // The viewer stores depend on none of the features set up before theirs: they load meanwhile.
  startup_parts::start_store_loads(ctx);
  // The features that only read installed files take the folder or nothing; the IRL catalogue
  // also tells the streamer which folder is missing.
  if (!env.resource_dir) state_builder_log().warn("{}", env.resource_dir.error());
  const std::optional<fs::path> resources =
      env.resource_dir ? std::optional(*env.resource_dir) : std::optional<fs::path>();
  const startup_parts::Games games = startup_parts::setup_games(ctx, resources, live, kits);
  const startup_parts::Overlays overlays = startup_parts::setup_overlays(ctx, kits, games, live);
  startup_parts::setup_live_features(ctx, kits, games, overlays, live, resources);
  // Every store's load is taken by now: the file texts and parse buffers they freed on the
  // pool's threads go back to the system, off the start-up's path.
  if (ctx.runtime) boost::asio::post(ctx.runtime->blocking_pool(), [] { platform::return_free_memory(); });
  // What must see every feature's registrations (every game, whichever feature added it).
  ctx.run_after_setup_steps();
  // Every warning collected while the stores loaded is also written once to the log.
  for (const std::string& warning : ctx.warnings->snapshot()) state_builder_log().warn("{}", warning);

  const auto overlay_server = startup_parts::setup_overlay_server(ctx, env, kits, std::move(link_code));
  state->dock_float = dock_float::setup_dock_float(ctx, *overlay_server);
  state->irl_display = irl_display::setup_irl_display(ctx, *overlay_server, overlays.screens, env.resource_dir);
  startup_parts::start_live(ctx, kits, games, overlays, live);
  // Every feature has said what it had to: until a window shows them, they are on disk too, so
  // that a stop before that (the session ends with the program in the tray) loses none.
  if (auto kept = ctx.warnings_keeper->keep_unseen(); !kept) {
    state_builder_log().warn("enregistrement des messages du démarrage impossible : {}", kept.error());
  }
  say_ready(*overlay_server);
  return BuiltState{std::move(state), std::move(ctx.live)};
}

}  // namespace

std::expected<std::shared_ptr<AppState>, std::string> setup_state(const SetupEnv& env, async::CancellationToken token) {
  auto built = build_state(env, token);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->state);
}

std::expected<ProgramLive, std::string> program_live_consumers(SetupEnv env) {
  env.runtime = nullptr;
  env.gift_network = false;
  env.on_overlay_bound = nullptr;
  auto built = build_state(env, async::CancellationToken());
  if (!built) return std::unexpected(std::move(built.error()));
  return ProgramLive{std::move(built->state), std::move(built->live)};
}

}  // namespace trovalen
