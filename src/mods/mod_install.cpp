#include "mods/mod_install.h"

#include "async/cancellation_token.h"
#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "mods/launch.h"
#include "mods/mod_list.h"
#include "mods/mod_package.h"
#include "net/token_cancel.h"
#include "packages/folder_tree.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
constexpr auto install_log = logging::logger<"trovalen_app::mods">;

using Answer = std::expected<std::string, std::string>;

constexpr std::string_view kBusy = "Une installation est déjà en cours ({}) : attends qu'elle se termine.";

// 32 lower-case hexadecimal digits of a random version-4 UUID.
std::string random_uuid_hex() {
  std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  for (const std::uint8_t byte : bytes) out += fmt::format("{:02x}", byte);
  return out;
}

// Tells the pages where the game's operation stands; a failed emit is only logged.
class ProgressReporter {
 public:
  ProgressReporter(UiEvents* ui, std::string game) : ui_(ui), game_(std::move(game)) {}
  void operator()(InstallPhase phase, std::optional<int> percent = std::nullopt) const {
    if (ui_ == nullptr) return;
    boost::json::object payload;
    payload["game"] = game_;
    payload["phase"] = name_of(phase);
    payload["percent"] = percent ? boost::json::value(*percent) : boost::json::value(nullptr);
    emit_or_log(*ui_, "mod_install_progress", std::move(payload), "trovalen_app::mods");
  }

 private:
  UiEvents* ui_;
  std::string game_;
};

// The slot, released whatever way the operation ends.
class SlotRelease {
 public:
  explicit SlotRelease(std::shared_ptr<ModsState> mods) : mods_(std::move(mods)) {}
  SlotRelease(const SlotRelease&) = delete;
  SlotRelease& operator=(const SlotRelease&) = delete;
  ~SlotRelease() { mods_->mod_busy_end(); }

 private:
  std::shared_ptr<ModsState> mods_;
};

void remove_temp_folder(const fs::path& folder) {
  if (auto removed = packages::remove_tree(folder); !removed) {
    install_log().warn("dossier temporaire du mod non supprimé : {}", removed.error().message());
  }
}

// The install's private folder, removed on every way out once nothing runs from it.
class TempFolder {
 public:
  explicit TempFolder(fs::path path) : path_(std::move(path)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { remove(); }
  void remove() {
    if (!path_.empty()) remove_temp_folder(path_);
    path_.clear();
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A new folder only the user can enter: the verified installer waits there until it runs, and
// another account must not swap it.
std::expected<fs::path, std::string> make_private_folder(const fs::path& root, const std::string& game) {
  std::error_code error;
  files::make_folders(root, error);
  if (error) return std::unexpected(fmt::format("dossier temporaire impossible : {}", files::cause_text(error)));
  const fs::path folder = root / ("trovalen-mod-" + game + "-" + random_uuid_hex());
  if (!files::make_folders(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return std::unexpected(fmt::format("dossier temporaire impossible : {}", files::cause_text(error)));
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) {
    remove_temp_folder(folder);
    return std::unexpected(fmt::format("dossier temporaire impossible : {}", files::cause_text(error)));
  }
  return folder;
}

std::string last_log_lines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
  }
  const std::size_t from = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (!out.empty()) out += " | ";
    out += lines[i];
  }
  return out;
}

std::string blocking_failure(const std::exception& error) {
  return fmt::format("tâche interrompue : {}", error.what());
}

// Steps 4 to 11 of the install, the slot held and the game closed.
boost::asio::awaitable<Answer> install_package(const InstallDeps& deps, const std::string& game,
                                               const InstallTarget& target, const ProgressReporter& report,
                                               TempFolder& temp) {
  const fs::path package = temp.path() / "paquet.zip";
  const fs::path extraction = temp.path() / "installateur";
  report(InstallPhase::download, 0);

  // The exit stops both requests; the server's own bounds end them when it falls silent.
  const net::TokenCancel cancel(deps.shutdown);
  // Named before they are awaited: GCC 12 frees a lambda's captures twice inside a co_await.
  auto fetch = [&deps, flag = cancel.flag()] { return fetch_mod_versions(*deps.server, deps.mods.get(), flag.get()); };
  auto fetched = co_await async::spawn_blocking(deps.mods->blocking(), std::move(fetch));
  if (!fetched) install_log().warn("{}: version en ligne non lue avant l'installation : {}", game, fetched.error());

  auto download = [&deps, &game, &package, &report, flag = cancel.flag()] {
    return download_mod_package(
        *deps.server, game, package, [&report](int percent) { report(InstallPhase::download, percent); }, flag.get());
  };
  auto downloaded = co_await async::spawn_blocking(deps.mods->blocking(), std::move(download));
  if (!downloaded) co_return std::unexpected(std::move(downloaded.error()));
  install_log().info("{}: paquet du mod téléchargé ({} octets)", game, downloaded->size);
  report(InstallPhase::install);

  const VersionFloor floor{deps.mods->remembered_mod_version(game), deps.mods->latest_mod_version(game)};
  auto verified = co_await async::spawn_blocking(deps.mods->blocking(), [&] {
    return verify_mod_package(package, game, deps.server->signing_key, extraction, downloaded->signature, floor);
  });
  if (!verified) co_return std::unexpected(std::move(verified.error()));
  install_log().info("{}: paquet signé par PEMBLOR (version {})", game, verified->signed_version);

  const fs::path log = extraction / "inno.log";
  const auto arguments = installer_arguments(target.type, target.steam_folder, log);
  install_log().info("{}: lancement de l'installateur ({})", game,
                     target.type == catalog::InstallerType::nsis ? "Nsis" : "Inno");
  auto ran = co_await async::spawn_blocking(deps.mods->blocking(), [&] {
    return deps.installer->run_installer(verified->installer, arguments, extraction, deps.install_limit);
  });
  if (!ran) co_return std::unexpected(std::move(ran.error()));
  if (auto refused = installer_outcome(*ran, "installation")) {
    if (target.type == catalog::InstallerType::inno) {
      std::ifstream in(log, std::ios::binary);
      if (in) {
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        install_log().warn("{}: installateur en échec, fin du rapport Inno : {}", game, last_log_lines(text, 5));
      }
    }
    co_return std::unexpected(std::move(*refused));
  }
  co_return verified->signed_version;
}

boost::asio::awaitable<Answer> install_flow(const InstallDeps& deps, const std::string& game,
                                            const ProgressReporter& report) {
  auto target = mod_install_target(*deps.mods, game);
  if (!target) co_return std::unexpected(std::move(target.error()));
  auto closed = co_await ensure_game_closed(deps.mods, game, deps.rcon_stop);
  if (!closed) co_return std::unexpected(std::move(closed.error()));
  // The folder the installer is given: only a Steam library's (others know their own).
  const auto install = co_await async::spawn_blocking(deps.mods->blocking(),
                                                      [&] { return deps.mods->detect_game_install(game, false); });
  if (install && install->source == InstallSource::steam) target->steam_folder = install->folder;

  auto folder = make_private_folder(deps.temp_root, game);
  if (!folder) co_return std::unexpected(std::move(folder.error()));
  TempFolder temp(std::move(*folder));
  Answer installed;
  try {
    installed = co_await install_package(deps, game, *target, report, temp);
  } catch (const std::exception& error) {
    installed = std::unexpected(blocking_failure(error));
  }
  // The installer ended: nothing runs from the folder any more.
  temp.remove();
  if (!installed) co_return installed;

  report(InstallPhase::check);
  const auto after =
      co_await async::spawn_blocking(deps.mods->blocking(), [&] { return deps.mods->detect_game_install(game, true); });
  if (!after || !after->installed) {
    co_return std::unexpected("L'installation s'est terminée mais le mod est introuvable dans le dossier du jeu.");
  }
  deps.mods->set_installed_mod_version(game, *installed);
  co_return fmt::format("{} : mod installé (version {}).", target->label, *installed);
}

// The game's remembered version copied into the settings file; a failed save is only logged.
void update_mod_settings_record(SettingsStore* settings, const ModsState& mods, const std::string& game) {
  if (settings == nullptr) return;
  const auto version = mods.remembered_mod_version(game);
  auto saved = settings->update([&](AppSettings& next) {
    if (version) {
      next.mod_versions.insert_or_assign(game, *version);
    } else {
      next.mod_versions.erase(game);
    }
  });
  if (!saved) install_log().warn("{}: version du mod non enregistrée : {}", game, saved.error());
}

boost::asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

boost::asio::awaitable<Answer> uninstall_flow(const InstallDeps& deps, const std::string& game,
                                              const ProgressReporter& report) {
  auto target = mod_install_target(*deps.mods, game);
  if (!target) co_return std::unexpected(std::move(target.error()));
  auto closed = co_await ensure_game_closed(deps.mods, game, deps.rcon_stop);
  if (!closed) co_return std::unexpected(std::move(closed.error()));

  struct Plan {
    std::optional<UninstallCommand> uninstaller;
    std::optional<fs::path> marker;
  };
  const Plan plan = co_await async::spawn_blocking(deps.mods->blocking(), [&] {
    Plan planned;
    const auto entry = deps.mods->find_game(game);
    const auto install = deps.mods->detect_game_install(game, true);
    const std::optional<fs::path> folder = install ? install->folder : std::nullopt;
    if (entry) planned.uninstaller = find_uninstall_command(deps.mods->registry(), *entry, folder);
    if (entry && folder && entry->install_check_path) {
      planned.marker = join_game_relative_path(*folder, *entry->install_check_path);
    }
    return planned;
  });
  if (!plan.uninstaller) {
    co_return std::unexpected("Désinstalleur introuvable. Le mod a peut-être déjà été retiré depuis Windows.");
  }
  report(InstallPhase::uninstall);
  const auto arguments = silent_installer_args(target->type, plan.uninstaller->arguments);
  fs::path folder = plan.uninstaller->program.parent_path();
  if (folder.empty()) folder = deps.temp_root;
  auto ran = co_await async::spawn_blocking(deps.mods->blocking(), [&] {
    return deps.installer->run_installer(plan.uninstaller->program, arguments, folder, deps.uninstall_limit);
  });
  if (!ran) co_return std::unexpected(std::move(ran.error()));
  if (auto refused = installer_outcome(*ran, "désinstallation")) co_return std::unexpected(std::move(*refused));
  report(InstallPhase::check);

  if (plan.marker) {
    const auto deadline = SteadyClock::now() + deps.marker_wait;
    for (;;) {
      std::error_code error;
      const bool present = fs::exists(*plan.marker, error);
      // Only a marker known to be missing is gone: a look that failed otherwise (access denied,
      // a folder being rewritten) proves nothing.
      if (!error && !present) break;
      if (SteadyClock::now() >= deadline) {
        co_return std::unexpected("La désinstallation n'a pas abouti : les fichiers du mod sont toujours là.");
      }
      co_await pause(deps.marker_poll);
    }
  }
  deps.mods->set_installed_mod_version(game, "");
  try {
    (void)co_await async::spawn_blocking(deps.mods->blocking(),
                                         [&] { return deps.mods->detect_game_install(game, true); });
  } catch (const std::exception&) {
  }
  co_return fmt::format("{} : mod désinstallé.", target->label);
}

using Flow = boost::asio::awaitable<Answer> (*)(const InstallDeps&, const std::string&, const ProgressReporter&);

// What both commands share: the target checked, the slot taken, the flow, the settings record
// after a success, the last event, the slot released.
boost::asio::awaitable<Answer> run_operation(InstallDeps deps, UiEvents* ui, std::string game, Flow flow,
                                             bool install) {
  const ProgressReporter report(ui, game);
  if (auto target = mod_install_target(*deps.mods, game); !target) co_return std::unexpected(target.error());
  if (!deps.server || !deps.server->available()) co_return std::unexpected(std::string(kModsUnavailable));
  // Installers that cannot run here are refused before anything is downloaded.
  if (auto unsupported = deps.installer ? deps.installer->unsupported() : std::string(kModsUnavailable)) {
    co_return std::unexpected(std::move(*unsupported));
  }
  if (auto busy = deps.mods->mod_busy_begin(game)) co_return std::unexpected(fmt::format(kBusy, *busy));
  const SlotRelease release(deps.mods);
  Answer answer;
  try {
    answer = co_await flow(deps, game, report);
  } catch (const std::exception& error) {
    answer = std::unexpected(blocking_failure(error));
  }
  if (answer) {
    update_mod_settings_record(deps.settings.get(), *deps.mods, game);
    report(InstallPhase::done);
    if (install) install_log().info("{}: {}", game, *answer);
  } else {
    report(InstallPhase::failed);
    if (install) install_log().warn("{}: installation du mod en échec : {}", game, answer.error());
  }
  co_return answer;
}

}  // namespace

std::string_view name_of(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::download: return "download";
    case InstallPhase::install: return "install";
    case InstallPhase::check: return "check";
    case InstallPhase::uninstall: return "uninstall";
    case InstallPhase::done: return "done";
    case InstallPhase::failed: return "failed";
  }
  return "failed";
}

std::expected<InstallTarget, std::string> mod_install_target(const ModsState& mods, const std::string& game) {
  const auto entry = mods.find_game(game);
  if (!entry) return std::unexpected("Mod inconnu : « " + text_excerpt(game) + " ».");
  if (entry->own_game) {
    return std::unexpected(entry->label + " n'a pas d'installateur : choisis le dossier du jeu dans sa fiche.");
  }
  return InstallTarget{entry->label, std::nullopt, entry->installer_type.value_or(catalog::InstallerType::inno)};
}

std::vector<std::string> installer_arguments(catalog::InstallerType type, const std::optional<fs::path>& folder,
                                             const fs::path& log) {
  if (type == catalog::InstallerType::nsis) return {"/S"};
  std::vector<std::string> out{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-"};
  if (folder) out.push_back("/JEU=" + folder->string());
  out.push_back("/LOG=" + log.string());
  return out;
}

std::vector<std::string> silent_installer_args(catalog::InstallerType type, const std::vector<std::string>& arguments) {
  const std::vector<std::string> switches =
      type == catalog::InstallerType::nsis ? std::vector<std::string>{"/S"}
                                           : std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"};
  std::vector<std::string> out;
  for (const std::string& argument : arguments) {
    const bool is_switch =
        std::ranges::any_of(switches, [&](const std::string& s) { return ascii_lower(s) == ascii_lower(argument); });
    if (!is_switch) out.push_back(argument);
  }
  out.insert(out.end(), switches.begin(), switches.end());
  return out;
}

std::optional<std::string> installer_outcome(const std::optional<std::int32_t>& exit_code, std::string_view word) {
  // "L'installation", "La désinstallation".
  const std::string_view article = !word.empty() && std::string_view("aeiouh").contains(word[0]) ? "L'" : "La ";
  if (!exit_code) return fmt::format("{}{} a été interrompue.", article, word);
  if (*exit_code == 0) return std::nullopt;
  if (*exit_code == 1223 || *exit_code == 1602) {
    std::string capital(word);
    if (!capital.empty()) capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    return fmt::format("{} annulée (autorisation Windows refusée).", capital);
  }
  return fmt::format("{}{} a échoué (code {}).", article, word, *exit_code);
}

std::vector<std::string> split_windows_arguments(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) out.push_back(std::exchange(current, {}));
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      std::size_t count = 0;
      while (i < text.size() && text[i] == '\\') ++count, ++i;
      if (i < text.size() && text[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes, a doubled quote is one quote.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (in_argument) out.push_back(std::move(current));
  return out;
}

std::optional<UninstallCommand> find_uninstall_command(const RegistryReader& registry, const catalog::GameCatalog& game,
                                                       const std::optional<fs::path>& game_folder) {
  for (const std::string& name : uninstall_key_names(game.installer_app_id, game.uninstall_registry_key)) {
    if (!is_valid_key_name(name)) continue;
    for (const UninstallRoot& root : kUninstallRoots) {
      const std::string key = std::string(root.path) + "\\" + name;
      const auto command = registry.read_string(root.hive, key, "UninstallString");
      if (!command) continue;
      const auto parts = split_windows_arguments(trim_white_space(*command));
      if (parts.empty()) continue;
      const fs::path program(parts.front());
      std::error_code error;
      if (!fs::is_regular_file(program, error)) continue;
      // Only a program of the mod's own folder runs: a registered command pointing elsewhere
      // (another program, a shell) is not this mod's uninstaller.
      const auto location = clean_registry_text(registry.read_string(root.hive, key, "InstallLocation"));
      const bool inside = (game_folder && path_is_within(program, *game_folder)) ||
                          (location && path_is_within(program, fs::path(*location)));
      if (!inside) continue;
      return UninstallCommand{program, std::vector<std::string>(parts.begin() + 1, parts.end())};
    }
  }
  return std::nullopt;
}

boost::asio::awaitable<std::expected<void, std::string>> ensure_game_closed(std::shared_ptr<ModsState> mods,
                                                                            std::string game, RconStop rcon) {
  const auto entry = mods->find_game(game);
  if (!entry) co_return std::unexpected("Mod inconnu : « " + text_excerpt(game) + " ».");
  if (mods->started_here_alive(mods->servers_started(), game)) {
    auto stopped = co_await stop_started_server(mods, game, rcon);
    if (!stopped) co_return std::unexpected(std::move(stopped.error()));
  }
  if (mods->started_here_alive(mods->companions_started(), game)) {
    auto stopped = co_await async::spawn_blocking(mods->blocking(), [&] { return stop_companion(*mods, game); });
    if (!stopped) co_return std::unexpected(std::move(stopped.error()));
  }
  const ProcessSnapshot snapshot =
      co_await mods->process_snapshot(mods->timings().snapshot_max_age, mods->timings().running_check_wait);
  const auto install =
      co_await async::spawn_blocking(mods->blocking(), [&] { return mods->detect_game_install(game, false); });
  const std::optional<fs::path> folder = install ? install->folder : std::nullopt;
  if (game_is_running(*entry, folder, snapshot) == RunCheck::running) {
    co_return std::unexpected(fmt::format("Ferme {} avant d'installer ou de désinstaller le mod.", entry->label));
  }
  if (companion_at_path_running(*entry, folder, snapshot) == RunCheck::running) {
    co_return std::unexpected(
        fmt::format("Ferme le compagnon de {} avant d'installer ou de désinstaller le mod.", entry->label));
  }
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<Answer> install_mod(InstallDeps deps, UiEvents* ui, std::string game) {
  return run_operation(std::move(deps), ui, std::move(game), &install_flow, true);
}

boost::asio::awaitable<Answer> uninstall_mod(InstallDeps deps, UiEvents* ui, std::string game) {
  return run_operation(std::move(deps), ui, std::move(game), &uninstall_flow, false);
}

void register_install_commands(commands::CommandTable& table, InstallDeps deps) {
  const auto add = [&table, &deps](std::string name, auto operation) {
    table.add(std::move(name),
              [deps, operation](commands::CommandContext& ctx,
                                const boost::json::object& args) -> boost::asio::awaitable<commands::Json> {
                auto answer = co_await operation(deps, ctx.ui, commands::arg<std::string>(args, "game"));
                if (!answer) throw commands::CommandError(answer.error());
                co_return commands::Json(*answer);
              });
  };
  add("install_mod",
      [](InstallDeps d, UiEvents* ui, std::string game) { return install_mod(std::move(d), ui, std::move(game)); });
  add("uninstall_mod",
      [](InstallDeps d, UiEvents* ui, std::string game) { return uninstall_mod(std::move(d), ui, std::move(game)); });
}

}  // namespace trovalen::mods
