#include "shell/tools/ui_bridge_mods_test.h"

#include "app/state_builder.h"
#include "bridges/rcon_bridge.h"
#include "catalog/catalog_store.h"
#include "catalog/reading.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "mods/mods_setup.h"
#include "orchestrator/game_router.h"

#include <boost/json/array.hpp>
#include <fmt/format.h>

#include <mutex>
#include <tuple>

namespace trovalen::ui_bridge {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::write_file;

constexpr std::string_view kModGame = "mod-test";
constexpr std::string_view kServerGame = "serveur-test";
constexpr std::string_view kOwnGame = "maison-test";
constexpr std::string_view kRconPassword = "mot-de-passe";
constexpr std::string_view kUninstallRoot = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";

// The test games' catalogues; {port} is the fake RCON server's.
std::vector<std::string> catalogue_texts(std::uint16_t rcon_port) {
  return {
      R"({"game": "mod-test", "label": "Jeu moddé", "transport": "none", "installer_app_id": "ModTest",
          "install_check_path": "mods\\marker.txt", "launch_relative_path": "Jeu.exe",
          "game_process_names": ["Jeu.exe"], "description": "Un jeu dont le mod s'installe.", "actions": []})",
      fmt::format(
          R"({{"game": "serveur-test", "label": "Serveur RCON", "transport": "rcon",
          "endpoint": {{"host": "127.0.0.1", "port": {}, "password_file": "rcon.txt"}},
          "installer_app_id": "ServeurTest", "install_check_path": "plugins\\Lien.jar",
          "launch_relative_path": "Serveur.exe", "description": "Un serveur de jeu local.",
          "actions": [{{"id": "annonce", "label": "Annoncer", "category": "Chat",
                       "request": {{"commands": ["say merci {{username}}"]}}}}],
          "settings": {{"format": "rcon", "items": [{{"key": "difficulty", "label": "Difficulté", "kind": "choice",
              "group": "Monde", "write": "difficulty {{value}}",
              "choices": [{{"value": "easy", "label": "Facile"}}, {{"value": "hard", "label": "Difficile"}}]}}]}}}})",
          rcon_port),
      R"({"game": "maison-test", "label": "Jeu maison", "transport": "none", "own_game": true,
          "install_check_path": "main.js", "companion_exe": "Compagnon.exe", "companion_args": ["--dossier={dossier}"], "description": "Un jeu du créateur.",
          "actions": []})",
  };
}

// The installer's package: an installer program ("MZ") and data that do not compress, large
// enough for the download to be told in steps.
std::string package_bytes(const std::string& version) {
  std::string data(1 << 20, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ std::hash<std::string>{}(version);
  for (char& c : data) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 32);
  }
  return trovalen::testing::make_zip({{"setup.exe", std::string("MZ\x90\x00 setup ", 10) + version},
                                      {"data/donnees.bin", std::move(data), trovalen::testing::ZipMethod::store}});
}

class BridgeRegistry final : public mods::RegistryReader {
 public:
  std::optional<std::string> read_string(mods::Hive hive, std::string_view path,
                                         std::string_view value) const override {
    std::lock_guard lock(mutex_);
    const auto found = values_.find({hive, std::string(path), std::string(value)});
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void set(const std::string& key, const std::string& value, std::string text) {
    std::lock_guard lock(mutex_);
    values_[{mods::Hive::local_machine, std::string(kUninstallRoot) + key, value}] = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::tuple<mods::Hive, std::string, std::string>, std::string> values_;
};

}  // namespace

struct BridgeMods::Shared {
  fs::path mod_folder;
  fs::path server_folder;
  fs::path own_folder;
  trovalen::testing::FakeModsServer server;
  trovalen::testing::FakeRconServer rcon{std::string(kRconPassword)};
  std::shared_ptr<BridgeRegistry> registry = std::make_shared<BridgeRegistry>();
  // Whether the stand-in game server runs: from its start until "stop" over RCON or its end.
  std::shared_ptr<std::atomic<bool>> server_running = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex;
  std::vector<std::string> installer_runs;  // the programs the installer runner ran
};

namespace {

// The stand-in game server: runs until it is ended or the RCON server is told "stop".
class StandInServer final : public platform::ChildProcess {
 public:
  explicit StandInServer(std::shared_ptr<std::atomic<bool>> running) : running_(std::move(running)) {}
  std::uint32_t id() const override { return 4242; }
  bool is_running() override { return running_->load(); }
  std::expected<void, platform::PlatformError> kill() override {
    running_->store(false);
    return {};
  }

 private:
  std::shared_ptr<std::atomic<bool>> running_;
};

class BridgeRunner final : public platform::ProcessRunner {
 public:
  explicit BridgeRunner(std::shared_ptr<std::atomic<bool>> running) : running_(std::move(running)) {}
  std::expected<void, platform::PlatformError> start_steam_game(std::uint32_t) override { return {}; }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_console(
      const fs::path& program, const fs::path& folder) override {
    return spawn_hidden(program, folder);
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_hidden(
      const fs::path& program, const fs::path&) override {
    if (program.filename() != "Serveur.exe") {
      return std::unexpected(platform::PlatformError{{}, "programme inconnu du banc d'essai"});
    }
    running_->store(true);
    return std::make_unique<StandInServer>(running_);
  }
  std::expected<std::unique_ptr<platform::ChildProcess>, platform::PlatformError> spawn_hidden_with_args(
      const fs::path& program, const std::vector<std::string>&, const fs::path& folder) override {
    return spawn_hidden(program, folder);
  }

 private:
  std::shared_ptr<std::atomic<bool>> running_;
};

// The machine's processes: the stand-in server shows as a Java process working in its folder.
class BridgeProcesses final : public mods::ProcessSource {
 public:
  BridgeProcesses(std::shared_ptr<std::atomic<bool>> running, fs::path server_folder)
      : running_(std::move(running)), server_folder_(std::move(server_folder)) {}
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    std::vector<platform::ProcessInfo> out{{1, "init", fs::path("/sbin/init"), {}, {}}};
    if (running_->load()) {
      out.push_back({4242, "java", fs::path("/usr/bin/java"), {"java", "-jar", "serveur.jar"}, server_folder_});
    }
    return out;
  }

 private:
  std::shared_ptr<std::atomic<bool>> running_;
  fs::path server_folder_;
};

// The mod's installer and uninstaller: the installer writes the mod's marker and its uninstaller
// into the game folder, the uninstaller takes them away.
class BridgeInstaller final : public platform::InstallerRunner {
 public:
  explicit BridgeInstaller(std::shared_ptr<BridgeMods::Shared> shared) : shared_(std::move(shared)) {}
  std::optional<std::string> unsupported() const override { return std::nullopt; }
  std::expected<std::optional<std::int32_t>, std::string> run_installer(const fs::path& program,
                                                                        const std::vector<std::string>&,
                                                                        const fs::path&,
                                                                        std::chrono::seconds) override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->installer_runs.push_back(program.filename().string());
    }
    const fs::path marker = shared_->mod_folder / "mods" / "marker.txt";
    const fs::path uninstaller = shared_->mod_folder / "unins000.exe";
    std::error_code error;
    if (program.filename() == "unins000.exe") {
      fs::remove(marker, error);
      fs::remove(uninstaller, error);
    } else {
      write_file(marker, "mod");
      write_file(uninstaller, "MZ uninstall");
    }
    return std::optional<std::int32_t>(0);
  }

 private:
  std::shared_ptr<BridgeMods::Shared> shared_;
};

}  // namespace

BridgeMods::BridgeMods(const fs::path& home, bool system_installer)
    : shared_(std::make_shared<Shared>()), system_installer_(system_installer) {
  const fs::path games = home / "jeux";
  shared_->mod_folder = games / std::string(kModGame);
  shared_->server_folder = games / std::string(kServerGame);
  shared_->own_folder = games / std::string(kOwnGame);
  fs::create_directories(shared_->mod_folder / "mods");
  write_file(shared_->mod_folder / "Jeu.exe", "MZ jeu");
  fs::create_directories(shared_->server_folder / "plugins");
  write_file(shared_->server_folder / "plugins" / "Lien.jar", "jar");
  write_file(shared_->server_folder / "Serveur.exe", "MZ serveur");
  write_file(shared_->server_folder / "rcon.txt", std::string(kRconPassword) + "\n");
  fs::create_directories(shared_->own_folder);
  write_file(shared_->own_folder / "main.js", "console.log('jeu');");
  // Where the installers registered the games.
  shared_->registry->set("ModTest_is1", "InstallLocation", shared_->mod_folder.string());
  shared_->registry->set("ModTest_is1", "UninstallString",
                         "\"" + (shared_->mod_folder / "unins000.exe").string() + "\"");
  shared_->registry->set("ServeurTest_is1", "InstallLocation", shared_->server_folder.string());

  shared_->server.publish(std::string(kModGame), "1.2.0", package_bytes("1.2.0"));
  // The stand-in server stops when it is told to.
  shared_->rcon.set_handler([running = shared_->server_running](const std::string& command) {
    if (command == "stop") {
      running->store(false);
      return trovalen::testing::FakeRconAnswer::text("Stopping the server");
    }
    return trovalen::testing::FakeRconAnswer::text("");
  });
}

BridgeMods::~BridgeMods() = default;

void BridgeMods::set_overrides(TestOverrides& overrides) {
  auto options = std::make_shared<mods::ModsTestOptions>();
  options->registry = shared_->registry;
  options->processes = std::make_shared<BridgeProcesses>(shared_->server_running, shared_->server_folder);
  options->runner = std::make_shared<BridgeRunner>(shared_->server_running);
  options->endpoint = shared_->server.base_url();
  options->adjust_client = [pem = shared_->server.root_pem()](net::HttpClientOptions& client) {
    client.extra_root_pem_for_testing = pem;
    client.host_overrides = {{std::string(trovalen::testing::FakeModsServer::kHost), {"127.0.0.1"}, std::nullopt}};
  };
  options->public_key = shared_->server.signer().public_key_text();
  if (!system_installer_) options->installer = std::make_shared<BridgeInstaller>(shared_);
  options->temp_folder = shared_->mod_folder.parent_path().parent_path() / "tmp-mods";
  overrides.set<const mods::ModsTestOptions>(mods::kModsService, options);
}

std::expected<void, std::string> BridgeMods::register_games(AppState& state) {
  const auto store = state.owners->find_for_testing<catalog::CatalogStore>();
  const auto found_mods = state.owners->find_for_testing<mods::Mods>();
  if (!store || !found_mods) return std::unexpected(std::string("the mods' start-up is missing"));
  std::vector<catalog::GameCatalog> games;
  for (const std::string& text : catalogue_texts(shared_->rcon.port())) {
    auto game = catalog::parse_game_catalog_text(text);
    if (!game) return std::unexpected("test catalogue: " + game.error());
    if (auto registered = store->register_catalog_game(*game); !registered) {
      return std::unexpected("test catalogue: " + registered.error());
    }
    games.push_back(std::move(*game));
  }
  found_mods->state->sync_collab_games({}, games);
  return {};
}

std::expected<void, std::string> BridgeMods::route_rcon_games(AppState& state, async::Runtime& runtime,
                                                              const async::CancellationToken& token) {
  const auto store = state.owners->find_for_testing<catalog::CatalogStore>();
  const auto found_mods = state.owners->find_for_testing<mods::Mods>();
  const auto router = state.owners->find_for_testing<orchestrator::GameRouter>();
  if (!store || !found_mods || !router) return std::unexpected(std::string("the game router is missing"));
  const auto game = store->catalog_game_entry(kServerGame);
  if (!game) return std::unexpected(std::string("the test games are not registered"));
  auto bridge = bridges::rcon_transport_from_catalog(*game);
  if (!bridge) return std::unexpected("test catalogue: " + bridge.error());
  (*bridge)->set_root_token(token);
  (*bridge)->set_install_lookup([held = found_mods](const std::string& id) { return held->install_folder(id); });
  (*bridge)->set_blocking_pool(runtime.blocking_pool());
  if (!router->register_game_transport(game->game, *bridge, false)) {
    return std::unexpected("test catalogue: no route for " + game->game);
  }
  return {};
}

boost::json::object BridgeMods::ready_info() const {
  return {{"mod_folder", shared_->mod_folder.string()},
          {"server_folder", shared_->server_folder.string()},
          {"own_folder", shared_->own_folder.string()}};
}

commands::CommandResult BridgeMods::handle(const boost::json::value& spec) {
  if (spec.is_string() && spec.get_string() == "rcon") {
    boost::json::array seen;
    for (const std::string& command : shared_->rcon.commands()) seen.emplace_back(command);
    return boost::json::value(std::move(seen));
  }
  if (spec.is_string() && spec.get_string() == "installer") {
    std::lock_guard lock(shared_->mutex);
    boost::json::array runs;
    for (const std::string& run : shared_->installer_runs) runs.emplace_back(run);
    return boost::json::value(std::move(runs));
  }
  // {"publish": {"version", "latest", "tampered"}}: the mod game's package signed for that
  // version, the versions list saying `latest` (by default the same), one byte changed after
  // the signing when tampered.
  if (const auto* object = spec.if_object(); object && object->contains("publish")) {
    const auto* publish = object->at("publish").if_object();
    if (!publish || !publish->contains("version") || !publish->at("version").is_string()) {
      return std::unexpected(std::string("publish needs a version"));
    }
    return publish_package(*publish);
  }
  return std::unexpected(std::string("unknown mods message"));
}

commands::CommandResult BridgeMods::publish_package(const boost::json::object& publish) {
  const std::string version(publish.at("version").get_string());
  const auto* latest_text = publish.if_contains("latest");
  const std::string latest = latest_text && latest_text->is_string() ? std::string(latest_text->get_string()) : version;
  std::string bytes = package_bytes(version);
  const std::string game(kModGame);
  shared_->server.publish(game, version, bytes);
  if (const auto* tampered = publish.if_contains("tampered"); tampered && *tampered == true) {
    const std::string signature =
        trovalen::testing::base64_encode(shared_->server.signer().sign_file(bytes, game + "-" + version + ".zip"));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    shared_->server.serve_package(game, std::move(bytes), signature);
  }
  shared_->server.set_versions({{game, latest}});
  return boost::json::value(true);
}

boost::json::object BridgeMods::ended() const {
  boost::json::array seen;
  for (const std::string& command : shared_->rcon.commands()) seen.emplace_back(command);
  return {{"rcon", std::move(seen)}, {"server_running", shared_->server_running->load()}};
}

}  // namespace trovalen::ui_bridge
