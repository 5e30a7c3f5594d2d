#include "mods/launch.h"

#include "base/logging.h"
#include "base/text.h"
#include "mods/game_mod.h"
#include "mods/steam.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
constexpr auto launch_log = logging::logger<"trovalen_app::mods">;
using GameEntry = std::shared_ptr<const catalog::GameCatalog>;

constexpr std::string_view kSeparator = " \xC2\xB7 ";

// The game's place in the launching set while it lives; nothing when a launch of that game is
// already under way.
class LaunchSlot {
 public:
  static std::optional<LaunchSlot> take(ModsState& mods, const std::string& game) {
    const bool taken = mods.launching().with([&](std::set<std::string>& set) { return set.insert(game).second; });
    if (!taken) return std::nullopt;
    return LaunchSlot(mods, game);
  }
  LaunchSlot(LaunchSlot&& other) noexcept : mods_(std::exchange(other.mods_, nullptr)), game_(std::move(other.game_)) {}
  LaunchSlot(const LaunchSlot&) = delete;
  LaunchSlot& operator=(const LaunchSlot&) = delete;
  LaunchSlot& operator=(LaunchSlot&&) = delete;
  ~LaunchSlot() {
    if (mods_ != nullptr) mods_->launching().with([&](std::set<std::string>& set) { set.erase(game_); });
  }

 private:
  LaunchSlot(ModsState& mods, std::string game) : mods_(&mods), game_(std::move(game)) {}
  ModsState* mods_;
  std::string game_;
};

std::string busy_text(ModsState& mods, const std::string& game) {
  const auto entry = mods.find_game(game);
  return (entry ? entry->label : game) + " : un lancement est déjà en cours";
}

bool regular_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The extension of a file name written with either separator, lower-cased; empty without one.
std::string extension_of(const fs::path& path) {
  std::string name = path.string();
  if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

// Files a command interpreter would read rather than the system start: this system never hands
// them to one.
bool is_script(const std::string& extension) {
  static constexpr std::string_view kScripts[] = {"bat", "cmd", "ps1", "vbs", "sh", "command"};
  return std::find(std::begin(kScripts), std::end(kScripts), extension) != std::end(kScripts);
}

std::string system_text(const platform::PlatformError& error) { return error.detail; }

LaunchResult launch_game_now(ModsState& mods, const std::string& game) {
  auto found = mods.find_mod_game(game);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto& [entry, install] = *found;
  const std::string& label = entry->label;
  if (entry->steam_app_id) {
    if (auto started = mods.runner()->start_steam_game(*entry->steam_app_id); !started) {
      return std::unexpected("lancement via Steam impossible : " + system_text(started.error()));
    }
    return label + " : lancement demandé à Steam";
  }
  const auto file = entry->launch_relative_path ? join_game_relative_path(*install.folder, *entry->launch_relative_path)
                                                : std::nullopt;
  if (!file) return std::unexpected(label + " : lancement non pris en charge");
  if (!regular_file_at(*file)) return std::unexpected(label + " : fichier de lancement introuvable");
  const fs::path folder = file->parent_path();
  if (folder.empty()) return std::unexpected(std::string("dossier de lancement introuvable"));
  const ProcessSnapshot processes = mods.list_processes_now();
  if (mods.started_here_alive(mods.servers_started(), game) ||
      game_is_running(*entry, install.folder, processes) == RunCheck::running) {
    return std::unexpected(label + " : déjà lancé");
  }
  const std::string extension = extension_of(*file);
  if (is_script(extension)) return std::unexpected(label + " : les scripts de lancement ne sont pas lancés sous Linux");
  if (extension != "exe") return std::unexpected(label + " : type de lancement non pris en charge");
  auto child = mods.runner()->spawn_hidden(*file, folder);
  if (!child) return std::unexpected("lancement impossible : " + system_text(child.error()));
  const bool server = entry->transport == catalog::GameTransport::rcon;
  // A server is remembered so that it can be stopped, from its page or at exit.
  if (server) mods.servers_started().with([&](auto& map) { map[game] = std::move(*child); });
  return label + (server ? " : serveur en cours de démarrage" : " : lancé");
}

LaunchResult launch_companion_now(ModsState& mods, const std::string& game, bool launch_game_too) {
  auto found = mods.find_mod_game(game);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto& [entry, install] = *found;
  const std::string& label = entry->label;
  const auto file =
      entry->companion_exe ? join_game_relative_path(*install.folder, *entry->companion_exe) : std::nullopt;
  if (!file) return std::unexpected(label + " : pas de compagnon");
  if (!regular_file_at(*file)) return std::unexpected(label + " : compagnon introuvable");
  if (is_script(extension_of(*file)))
    return std::unexpected(label + " : le compagnon doit être un programme, pas un script");
  if (mods.started_here_alive(mods.companions_started(), game))
    return std::unexpected(label + " : compagnon déjà lancé");
  if (process_running_at_path(mods.list_processes_now(), *file) == RunCheck::running) {
    return std::unexpected(label + " : compagnon déjà lancé (hors Trovalen ZEZA)");
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> child;
  if (!entry->companion_args.empty()) {
    child = mods.runner()->spawn_hidden_with_args(
        *file, companion_arguments(entry->companion_args, install.folder->string(), launch_game_too), *install.folder);
  } else {
    const fs::path folder = file->parent_path();
    if (folder.empty()) return std::unexpected(std::string("dossier du compagnon introuvable"));
    child = mods.runner()->spawn_hidden(*file, folder);
  }
  if (!child) return std::unexpected("lancement du compagnon impossible : " + system_text(child.error()));
  // A companion that cannot open its port, or that an antivirus stops, ends at once.
  const auto watch_end = SteadyClock::now() + mods.timings().companion_watch;
  while (true) {
    if (!(*child)->is_running()) {
      return std::unexpected(label +
                             " : le compagnon s'est fermé juste après son démarrage. Un autre logiciel utilise "
                             "peut-être son port, ou l'antivirus le bloque.");
    }
    const auto now = SteadyClock::now();
    if (now >= watch_end) break;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(std::chrono::milliseconds(100), watch_end - now));
  }
  const std::uint32_t pid = (*child)->id();
  mods.companions_started().with([&](auto& map) { map[game] = std::move(*child); });
  return fmt::format("{} : compagnon lancé (PID {})", label, pid);
}

bool companion_runs(ModsState& mods, const std::string& game, const fs::path& companion,
                    const ProcessSnapshot& processes) {
  return mods.started_here_alive(mods.companions_started(), game) ||
         process_running_at_path(processes, companion) == RunCheck::running;
}

std::string missing_companion(const catalog::GameCatalog& entry) {
  return fmt::format("{} : logiciel compagnon introuvable dans le dossier du jeu ({})", entry.label,
                     entry.companion_exe.value_or(""));
}

// The pack's mod files put into the Steam game before it starts (and the game's program recorded
// in the own game's settings): the note of what was copied, none when nothing was to copy or the
// Steam game is not found, or the failure.
std::expected<std::optional<std::string>, std::string> copy_payload_into_steam_game(const ModsState& mods,
                                                                                    const catalog::GameCatalog& entry,
                                                                                    const fs::path& folder) {
  std::error_code ec;
  const fs::path payload = folder / "mod-payload";
  if (!fs::is_directory(fs::symlink_status(payload, ec))) return std::nullopt;
  const auto steam_folder = steam_game_folder(mods, entry);
  if (!steam_folder) return std::nullopt;
  if (!entry.game_process_names.empty()) {
    const auto exe = join_game_relative_path(*steam_folder, trim_white_space(entry.game_process_names.front()));
    if (exe && fs::is_regular_file(*exe, ec)) {
      if (auto written = write_game_exe_setting(folder / "data" / "config.json", *exe); !written) {
        launch_log().warn("{} : {}", entry.label, written.error());
      }
    }
  }
  auto copied = install_mod_into_game(payload, *steam_folder, entry.label, folder / kPayloadRecordName);
  if (!copied) return std::unexpected(std::move(copied.error()));
  if (!*copied) return std::nullopt;
  return fmt::format("{} : mod installé dans le jeu ({} fichier(s))", entry.label, **copied);
}

LaunchResult start_own_game_now(ModsState& mods, const std::string& game) {
  const GameEntry entry = mods.find_game(game);
  if (!entry) return std::unexpected("Jeu inconnu : « " + text_excerpt(game) + " ».");
  const std::string& label = entry->label;
  if (!entry->own_game) return std::unexpected(label + " : ce n'est pas un jeu de Trovalen ZEZA");
  auto found = mods.find_mod_game(game);
  if (!found) {
    return std::unexpected(label + " : jeu introuvable — choisissez son dossier (« Dossier du jeu ») dans sa fiche");
  }
  const fs::path folder = *found->second.folder;
  const ProcessSnapshot processes = mods.list_processes_now();
  const auto companion = entry->companion_exe ? join_game_relative_path(folder, *entry->companion_exe) : std::nullopt;
  auto copied = copy_payload_into_steam_game(mods, *entry, folder);
  if (!copied) return std::unexpected("lancement du jeu impossible : " + copied.error());

  if (entry->launch_relative_path) {
    std::optional<std::string> messages = *copied;
    if (companion && !companion_runs(mods, game, *companion, processes)) {
      if (!regular_file_at(*companion)) return std::unexpected(missing_companion(*entry));
      auto started = launch_companion_now(mods, game, false);
      if (!started) return started;
      messages = join_messages(messages, *started);
    }
    if (game_is_running(*entry, folder, processes) == RunCheck::running) {
      return join_messages(messages, label + " : jeu déjà lancé");
    }
    auto launched = launch_game_now(mods, game);
    if (!launched) return launched;
    return join_messages(messages, *launched);
  }

  // The companion starts the game.
  if (!companion) return std::unexpected(label + " : pas de logiciel compagnon");
  if (!regular_file_at(*companion)) return std::unexpected(missing_companion(*entry));
  const bool running = companion_runs(mods, game, *companion, processes);
  if (game_is_running(*entry, folder, processes) == RunCheck::running) {
    std::optional<std::string> messages = *copied;
    if (!running) {
      auto started = launch_companion_now(mods, game, false);
      if (!started) return started;
      messages = join_messages(messages, *started);
    }
    return join_messages(messages, label + " : jeu déjà lancé");
  }
  if (running) {
    auto asked = mods.runner()->spawn_hidden_with_args(
        *companion, companion_arguments(entry->companion_args, folder.string(), true), folder);
    if (!asked) return std::unexpected("lancement du jeu impossible : " + system_text(asked.error()));
    return join_messages(*copied, label + " : lancement du jeu demandé au logiciel");
  }
  auto started = launch_companion_now(mods, game, true);
  if (!started) return started;
  return join_messages(*copied, *started + std::string(kSeparator) + "il lance le jeu");
}

}  // namespace

std::vector<std::string> companion_arguments(const std::vector<std::string>& arguments, const std::string& folder,
                                             bool launch_game_too) {
  std::vector<std::string> out;
  out.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    std::string text;
    std::string_view rest = argument;
    constexpr std::string_view kPlaceholder = "{dossier}";
    for (auto at = rest.find(kPlaceholder); at != std::string_view::npos; at = rest.find(kPlaceholder)) {
      text.append(rest.substr(0, at)).append(folder);
      rest.remove_prefix(at + kPlaceholder.size());
    }
    text.append(rest);
    out.push_back(std::move(text));
  }
  if (launch_game_too) out.emplace_back("--lancer-jeu");
  return out;
}

std::string join_messages(const std::optional<std::string>& first, const std::string& second) {
  return first ? *first + std::string(kSeparator) + second : second;
}

LaunchResult launch_game(ModsState& mods, const std::string& game) {
  auto slot = LaunchSlot::take(mods, game);
  if (!slot) return std::unexpected(busy_text(mods, game));
  return launch_game_now(mods, game);
}

LaunchResult launch_companion(ModsState& mods, const std::string& game, bool launch_game_too) {
  auto slot = LaunchSlot::take(mods, game);
  if (!slot) return std::unexpected(busy_text(mods, game));
  return launch_companion_now(mods, game, launch_game_too);
}

LaunchResult start_own_game(ModsState& mods, const std::string& game) {
  auto slot = LaunchSlot::take(mods, game);
  if (!slot) return std::unexpected(busy_text(mods, game));
  auto result = start_own_game_now(mods, game);
  // The watchdog keeps the companion of a game that was launched, not of one that failed to.
  if (result) desktop::arm_companion_watch(mods.companion_watch(), game);
  return result;
}

LaunchResult stop_companion(ModsState& mods, const std::string& game) {
  const GameEntry entry = mods.find_game(game);
  if (!entry) return std::unexpected("Mod inconnu : « " + text_excerpt(game) + " ».");
  std::unique_ptr<platform::ChildProcess> child = mods.companions_started().with([&](auto& map) {
    std::unique_ptr<platform::ChildProcess> taken;
    if (auto it = map.find(game); it != map.end()) {
      taken = std::move(it->second);
      map.erase(it);
    }
    return taken;
  });
  if (!child) return std::unexpected(entry->label + " : aucun compagnon lancé par Trovalen ZEZA");
  if (!child->is_running()) return entry->label + " : compagnon déjà arrêté";
  const std::uint32_t pid = child->id();
  if (auto stopped = child->kill(); !stopped) {
    const std::string text = stopped.error().detail;
    // Put back unless a new companion was started meanwhile: the streamer may try again.
    mods.companions_started().with([&](auto& map) { map.try_emplace(game, std::move(child)); });
    return std::unexpected(entry->label + " : arrêt du compagnon impossible : " + text);
  }
  return fmt::format("{} : compagnon arrêté (PID {})", entry->label, pid);
}

std::optional<fs::path> steam_game_folder(const ModsState& mods, const catalog::GameCatalog& entry) {
  const auto app = entry.game_steam_app_id ? entry.game_steam_app_id : entry.steam_app_id;
  if (!app) return std::nullopt;
  const auto steam = steam_install_path(mods.registry(), mods.steam_home_roots());
  if (!steam) return std::nullopt;
  return find_in_steam_libraries(steam_library_folders(*steam), *app);
}

std::expected<std::optional<std::string>, std::string> remove_game_payload(ModsState& mods, const std::string& game) {
  const GameEntry entry = mods.find_game(game);
  if (!entry || !entry->own_game) return std::nullopt;
  const auto install = mods.detect_game_install(game, false);
  if (!install || !install->folder) return std::nullopt;
  const auto steam_folder = steam_game_folder(mods, *entry);
  if (!steam_folder) return std::nullopt;
  auto removed = remove_mod_from_game(*install->folder / kPayloadRecordName, *steam_folder, entry->label);
  if (!removed) return std::unexpected(std::move(removed.error()));
  if (!*removed) return std::nullopt;
  return fmt::format("mod retiré du jeu Steam ({} élément(s))", **removed);
}

}  // namespace trovalen::mods
