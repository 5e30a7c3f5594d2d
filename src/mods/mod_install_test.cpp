#include "mods/mod_install.h"

#include "commands/command_table.h"
#include "fakes/fake_mods_server.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "fakes/wait_until.h"
#include "fakes/zip_builder.h"
#include "mods/mods_setup.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace trovalen::mods {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using testing::FakeModsServer;
using testing::TempDir;
using testing::wait_until;
using testing::write_file;
using namespace std::chrono_literals;

constexpr std::string_view kUninstallRoot = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";
constexpr std::string_view kUserRoot = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";

class InstallRegistry final : public RegistryReader {
 public:
  std::optional<std::string> read_string(Hive hive, std::string_view path, std::string_view value) const override {
    std::lock_guard lock(mutex);
    const auto found = values.find({hive, std::string(path), std::string(value)});
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void set(Hive hive, const std::string& key, const std::string& value, std::string text) {
    std::lock_guard lock(mutex);
    values[{hive, std::string(kUninstallRoot) + key, value}] = std::move(text);
  }
  mutable std::mutex mutex;
  std::map<std::tuple<Hive, std::string, std::string>, std::string> values;
};

class InstallProcesses final : public ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    std::lock_guard lock(mutex);
    return processes;
  }
  std::mutex mutex;
  std::vector<platform::ProcessInfo> processes{{1, "init", fs::path("/sbin/init"), {}, {}}};
};

// An installer run scripted by the test: what it does to the game folder, its outcome, and a
// hold that keeps it running until the test lets it end.
class ScriptedInstaller final : public platform::InstallerRunner {
 public:
  struct Run {
    fs::path program;
    std::vector<std::string> arguments;
    fs::path folder;
    std::chrono::seconds limit;
    bool program_was_there = false;
    fs::perms folder_perms = fs::perms::none;
  };
  std::optional<std::string> unsupported() const override { return unsupported_text; }
  std::expected<std::optional<std::int32_t>, std::string> run_installer(const fs::path& program,
                                                                        const std::vector<std::string>& arguments,
                                                                        const fs::path& folder,
                                                                        std::chrono::seconds limit) override {
    std::unique_lock lock(mutex_);
    Run run{program, arguments, folder, limit, fs::is_regular_file(program)};
    run.folder_perms = fs::status(folder.parent_path()).permissions();
    runs.push_back(run);
    released_.wait(lock, [this] { return !held_; });
    if (effect) effect();
    return outcome;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::size_t run_count() {
    std::lock_guard lock(mutex_);
    return runs.size();
  }

  std::optional<std::string> unsupported_text;
  std::expected<std::optional<std::int32_t>, std::string> outcome = std::optional<std::int32_t>(0);
  std::function<void()> effect;
  std::vector<Run> runs;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

std::string setup_exe() { return std::string("MZ\x90\x00 setup", 9); }

class ModInstallTest : public ::testing::Test {
 protected:
  ModInstallTest() {
    game_.game = "mygame";
    game_.label = "Mon Jeu";
    game_.installer_app_id = "MyGameMod";
    game_.install_check_path = "mods/marker.txt";
    game_.game_process_names = {"MyGame.exe"};
    auto other = game_;
    other.game = "other";
    other.label = "Autre";
    other.installer_app_id = "OtherMod";
    catalog::GameCatalog own;
    own.game = "own";
    own.label = "Jeu maison";
    own.own_game = true;

    fs::create_directories(game_folder() / "mods");
    fs::create_directories(temp_ / "other");
    registry_->set(Hive::local_machine, "MyGameMod_is1", "InstallLocation", game_folder().string());
    registry_->set(Hive::local_machine, "OtherMod_is1", "InstallLocation", (temp_ / "other").string());

    ModsStateOptions options;
    options.games = {game_, other, own};
    options.registry = registry_;
    options.processes = processes_;
    options.blocking = pool_.get_executor();
    options.timings.snapshot_max_age = 0ms;  // each case lists the processes anew
    mods_ = std::make_shared<ModsState>(std::move(options));

    auto server = std::make_shared<ModsServer>();
    server->base = fake_.base_url();
    server->signing_key = fake_.signer().public_key_text();
    auto client = mods_client_options();
    client.extra_root_pem_for_testing = fake_.root_pem();
    client.host_overrides = {{std::string(FakeModsServer::kHost), {"127.0.0.1"}, std::nullopt}};
    server->client.emplace(*net::HttpClient::create(client));

    deps_.mods = mods_;
    deps_.server = server;
    deps_.installer = installer_;
    deps_.settings = settings_;
    deps_.temp_root = temp_ / "tmp";
    deps_.marker_wait = 200ms;
    deps_.marker_poll = 10ms;
    // The mod's installer puts its marker in the game folder.
    installer_->effect = [this] { write_file(marker(), "mod"); };
    fake_.publish("mygame", "1.2.0", testing::make_zip({{"setup.exe", setup_exe()}, {"data/readme.txt", "lisez"}}));
  }

  std::expected<std::string, std::string> run(asio::awaitable<std::expected<std::string, std::string>> op) {
    asio::io_context ctx;
    auto result = asio::co_spawn(ctx, std::move(op), asio::use_future);
    ctx.run();
    return result.get();
  }
  std::expected<std::string, std::string> install(const std::string& game = "mygame") {
    return run(install_mod(deps_, &ui_, game));
  }
  std::expected<std::string, std::string> uninstall(const std::string& game = "mygame") {
    return run(uninstall_mod(deps_, &ui_, game));
  }
  // The events' phases, "download:<percent>" for downloads.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    const auto events = ui_.named("mod_install_progress");
    for (std::size_t i = seen_from_; i < events.size(); ++i) {
      const auto& payload = events[i].payload.as_object();
      std::string phase(payload.at("phase").as_string());
      if (payload.at("percent").is_int64()) phase += ":" + std::to_string(payload.at("percent").as_int64());
      out.push_back(std::move(phase));
    }
    return out;
  }
  bool temp_folders_left() const {
    if (!fs::exists(deps_.temp_root)) return false;
    return !fs::is_empty(deps_.temp_root);
  }
  fs::path game_folder() const { return temp_ / "game"; }
  fs::path marker() const { return game_folder() / "mods" / "marker.txt"; }
  void register_uninstaller(const std::string& text) {
    registry_->set(Hive::local_machine, "MyGameMod_is1", "UninstallString", text);
  }

  catalog::GameCatalog game_;
  TempDir temp_;
  FakeModsServer fake_;
  asio::thread_pool pool_{2};
  std::shared_ptr<InstallRegistry> registry_ = std::make_shared<InstallRegistry>();
  std::shared_ptr<InstallProcesses> processes_ = std::make_shared<InstallProcesses>();
  std::shared_ptr<ScriptedInstaller> installer_ = std::make_shared<ScriptedInstaller>();
  std::shared_ptr<SettingsStore> settings_ =
      std::make_shared<SettingsStore>(temp_ / "settings.json", AppSettings{}, nullptr, false);
  std::shared_ptr<ModsState> mods_;
  RecordingUiEvents ui_;
  std::size_t seen_from_ = 0;  // the events of earlier cases
  InstallDeps deps_;
};

TEST_F(ModInstallTest, ASignedPackageIsInstalledAndItsVersionKept) {
  auto answer = install();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Mon Jeu : mod installé (version 1.2.0).");
  const auto seen = phases();
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.front(), "download:0");
  EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
            (std::vector<std::string>{"install", "check", "done"}));
  EXPECT_EQ(mods_->remembered_mod_version("mygame"), "1.2.0");
  ASSERT_TRUE(settings_->snapshot().mod_versions.find("mygame"));
  EXPECT_EQ(*settings_->snapshot().mod_versions.find("mygame"), "1.2.0");
  EXPECT_EQ(mods_->latest_mod_version("mygame"), "1.2.0");

  ASSERT_EQ(installer_->runs.size(), 1u);
  const auto& ran = installer_->runs[0];
  EXPECT_TRUE(ran.program_was_there);
  EXPECT_EQ(ran.program.filename(), "setup.exe");
  EXPECT_EQ(ran.folder, ran.program.parent_path());
  EXPECT_EQ(ran.limit, std::chrono::seconds(1800));
  // The verified installer waits in a folder no other account can enter.
  EXPECT_EQ(ran.folder_perms, fs::perms::owner_all);
  EXPECT_EQ(ran.arguments, (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-",
                                                     "/LOG=" + (ran.folder / "inno.log").string()}));
  EXPECT_TRUE(ran.folder.parent_path().filename().string().starts_with("trovalen-mod-mygame-"));
  EXPECT_EQ(ran.folder.parent_path().filename().string().size(), std::string("trovalen-mod-mygame-").size() + 32);
  EXPECT_FALSE(temp_folders_left());
}

TEST_F(ModInstallTest, RefusalsBeforeTheSlotSendNoEvent) {
  struct Case {
    std::string name;
    std::string game;
    std::function<void()> arrange;
    std::string answer;
  };
  const Case cases[] = {
      {"unknown game", "nope", [] {}, "Mod inconnu : « nope »."},
      {"own game", "own", [] {}, "Jeu maison n'a pas d'installateur : choisis le dossier du jeu dans sa fiche."},
      {"no signing key", "mygame",
       [this] {
         auto server = std::make_shared<ModsServer>(*deps_.server);
         server->signing_key.clear();
         deps_.server = server;
       },
       "Installation des mods indisponible dans cette version."},
      {"installers unsupported", "mygame", [this] { installer_->unsupported_text = "pas ici"; }, "pas ici"},
      {"slot busy", "mygame", [this] { ASSERT_FALSE(mods_->mod_busy_begin("other")); },
       "Une installation est déjà en cours (other) : attends qu'elle se termine."},
  };
  const auto saved = deps_;
  for (const Case& c : cases) {
    deps_ = saved;
    installer_->unsupported_text.reset();
    c.arrange();
    auto answer = install(c.game);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.answer) << c.name;
    auto removal = uninstall(c.game);
    ASSERT_FALSE(removal) << c.name;
    EXPECT_EQ(removal.error(), c.answer) << c.name;
    EXPECT_TRUE(phases().empty()) << c.name;
  }
  EXPECT_EQ(mods_->busy_game(), "other");
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(installer_->runs.empty());
}

TEST_F(ModInstallTest, AFailedInstallSaysWhyFreesTheSlotAndLeavesNoFolder) {
  const std::string zip = testing::make_zip({{"setup.exe", setup_exe()}});
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string answer;
    bool ran;
  };
  const Case cases[] = {
      {"game running",
       [this] {
         std::lock_guard lock(processes_->mutex);
         processes_->processes.push_back({7, "mygame.exe", fs::path("/x/mygame.exe"), {}, {}});
       },
       "Ferme Mon Jeu avant d'installer ou de désinstaller le mod.", false},
      {"tampered package",
       [&] {
         const auto signature = testing::base64_encode(fake_.signer().sign_file(zip, "mygame-1.2.0.zip"));
         fake_.serve_package("mygame", zip + "x", signature);
       },
       "Signature du paquet invalide : il ne vient pas de PEMBLOR, installation refusée.", false},
      {"unsigned package", [&] { fake_.serve_package("mygame", zip, std::nullopt); },
       "Paquet du mod non signé par PEMBLOR : installation refusée.", false},
      {"older than installed", [this] { mods_->set_installed_mod_version("mygame", "1.3"); },
       "Paquet plus ancien que le mod installé (version 1.2.0 < 1.3) : installation refusée.", false},
      {"older than published",
       [this] {
         fake_.set_versions({{"mygame", "2.0"}});
       },
       "Paquet plus ancien que la dernière version publiée (version 1.2.0 < 2.0) : installation refusée.", false},
      {"not found", [this] { fake_.answer("/mods/download/mygame", testing::FakeHttpResponse::text("", 404)); },
       "Ce mod n'est pas disponible au téléchargement pour le moment (statut 404).", false},
      {"prompt refused", [this] { installer_->outcome = std::optional<std::int32_t>(1223); },
       "Installation annulée (autorisation Windows refusée).", true},
      {"all bits set", [this] { installer_->outcome = std::optional<std::int32_t>(-1); },
       "L'installation a échoué (code -1).", true},
      {"still running at the limit", [this] { installer_->outcome = std::optional<std::int32_t>(); },
       "L'installation a été interrompue.", true},
      {"runner failed", [this] { installer_->outcome = std::unexpected(std::string("lancement impossible")); },
       "lancement impossible", true},
      {"mod missing after", [this] { installer_->effect = nullptr; },
       "L'installation s'est terminée mais le mod est introuvable dans le dossier du jeu.", true},
  };
  const std::string good_zip = testing::make_zip({{"setup.exe", setup_exe()}, {"data/readme.txt", "lisez"}});
  for (const Case& c : cases) {
    fake_.publish("mygame", "1.2.0", good_zip);
    fake_.clear_answers();
    fake_.set_versions({{"mygame", "1.2.0"}});
    {
      std::lock_guard lock(processes_->mutex);
      processes_->processes.resize(1);
    }
    mods_->set_installed_mod_version("mygame", "");
    installer_->outcome = std::optional<std::int32_t>(0);
    installer_->effect = nullptr;
    installer_->runs.clear();
    fs::remove(marker());
    seen_from_ = ui_.named("mod_install_progress").size();
    c.arrange();
    auto answer = install();
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.answer) << c.name;
    EXPECT_EQ(phases().back(), "failed") << c.name;
    EXPECT_EQ(std::ranges::count(phases(), "failed"), 1) << c.name;
    EXPECT_EQ(installer_->runs.size(), c.ran ? 1u : 0u) << c.name;
    EXPECT_FALSE(mods_->busy_game()) << c.name;
    EXPECT_FALSE(temp_folders_left()) << c.name;
    EXPECT_FALSE(settings_->snapshot().mod_versions.find("mygame")) << c.name;
  }
}

// A mods server that fell silent once connected held the one install slot until a restart: the
// install now ends within the server's bounds and the next one is accepted.
TEST_F(ModInstallTest, RegressionAStalledServerFreesTheSlotForTheNextInstall) {
  using Stall = FakeModsServer::Stall;
  auto server = std::make_shared<ModsServer>(*deps_.server);
  // Bounds that the fake server's own answers meet on a loaded machine: with an idle bound of
  // 500 ms, the download that follows a held versions reply went past it (the install was refused
  // as « ne répond pas » although only the versions were held).
  server->timings = {.idle = 1500ms, .versions_total = 3000ms};
  deps_.server = server;
  struct Case {
    std::string name;
    std::string path;
    Stall how;
    std::optional<std::string> error;  // none: the install goes on without the versions
  };
  const Case cases[] = {
      {"download headers held", "/mods/download/mygame", Stall::headers,
       "Le serveur des mods ne répond pas : réessaie plus tard."},
      {"download stopped after 10 bytes", "/mods/download/mygame", Stall::after_ten_bytes,
       "Le serveur des mods ne répond pas : réessaie plus tard."},
      {"versions reply held", "/mods/versions", Stall::headers, std::nullopt},
  };
  for (const Case& c : cases) {
    fake_.clear_answers();
    fake_.stall(c.path, c.how);
    seen_from_ = ui_.named("mod_install_progress").size();
    auto answer = install();
    if (c.error) {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), *c.error) << c.name;
      EXPECT_EQ(phases().back(), "failed") << c.name;
    } else {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    }
    EXPECT_FALSE(mods_->busy_game()) << c.name;
    EXPECT_FALSE(temp_folders_left()) << c.name;

    fake_.clear_answers();
    auto next = install();
    ASSERT_TRUE(next) << c.name << ": " << next.error();
    EXPECT_EQ(*next, "Mon Jeu : mod installé (version 1.2.0).") << c.name;
  }
}

TEST_F(ModInstallTest, TheExitStopsADownloadTheServerHolds) {
  fake_.stall("/mods/download/mygame", FakeModsServer::Stall::headers);
  std::expected<std::string, std::string> answer;
  std::thread running([&] { answer = install(); });
  ASSERT_TRUE(wait_until([&] {
    return std::ranges::any_of(fake_.requests(), [](const auto& r) { return r.path == "/mods/download/mygame"; });
  }));
  deps_.shutdown.cancel();
  running.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kModsRequestCancelled);
  EXPECT_FALSE(mods_->busy_game());
  EXPECT_FALSE(temp_folders_left());
  EXPECT_TRUE(installer_->runs.empty());
}

TEST_F(ModInstallTest, TheSlotStaysTakenWhileTheInstallerRuns) {
  installer_->hold();
  std::expected<std::string, std::string> first;
  std::thread running([&] { first = install(); });
  ASSERT_TRUE(wait_until([&] { return installer_->run_count() == 1; }));
  EXPECT_EQ(mods_->busy_game(), "mygame");
  auto second = install("other");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Une installation est déjà en cours (mygame) : attends qu'elle se termine.");
  auto removal = uninstall("mygame");
  ASSERT_FALSE(removal);
  EXPECT_EQ(removal.error(), "Une installation est déjà en cours (mygame) : attends qu'elle se termine.");
  // The installer's folder is there for as long as it runs.
  EXPECT_TRUE(fs::exists(installer_->runs[0].program));
  installer_->release();
  running.join();
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(mods_->busy_game());
  EXPECT_FALSE(temp_folders_left());
}

TEST_F(ModInstallTest, AnUninstallRunsTheRegisteredProgramOfTheGameFolder) {
  write_file(marker(), "mod");
  write_file(game_folder() / "unins000.exe", "MZ");
  mods_->set_installed_mod_version("mygame", "1.2.0");
  ASSERT_TRUE(settings_->update([](AppSettings& s) { s.mod_versions.insert_or_assign("mygame", "1.2.0"); }));
  register_uninstaller("\"" + (game_folder() / "unins000.exe").string() + "\" /LOG=\"a b.txt\" /verysilent");
  installer_->effect = [this] { fs::remove(marker()); };
  auto answer = uninstall();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Mon Jeu : mod désinstallé.");
  EXPECT_EQ(phases(), (std::vector<std::string>{"uninstall", "check", "done"}));
  ASSERT_EQ(installer_->runs.size(), 1u);
  EXPECT_EQ(installer_->runs[0].program, game_folder() / "unins000.exe");
  EXPECT_EQ(installer_->runs[0].folder, game_folder());
  EXPECT_EQ(installer_->runs[0].limit, std::chrono::seconds(180));
  EXPECT_EQ(installer_->runs[0].arguments,
            (std::vector<std::string>{"/LOG=a b.txt", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
  EXPECT_FALSE(mods_->remembered_mod_version("mygame"));
  EXPECT_FALSE(settings_->snapshot().mod_versions.find("mygame"));
  EXPECT_FALSE(mods_->cached_detection("mygame")->installed);
}

TEST_F(ModInstallTest, AFailedUninstallKeepsTheVersion) {
  write_file(game_folder() / "unins000.exe", "MZ");
  write_file(temp_ / "elsewhere.exe", "MZ");
  struct Case {
    std::string name;
    std::string uninstall_string;
    std::function<void()> arrange;
    std::string answer;
  };
  const std::string inside = "\"" + (game_folder() / "unins000.exe").string() + "\"";
  const Case cases[] = {
      {"none registered", "", [] {}, "Désinstalleur introuvable. Le mod a peut-être déjà été retiré depuis Windows."},
      {"a program outside the game", (temp_ / "elsewhere.exe").string(), [] {},
       "Désinstalleur introuvable. Le mod a peut-être déjà été retiré depuis Windows."},
      {"failed", inside, [this] { installer_->outcome = std::optional<std::int32_t>(5); },
       "La désinstallation a échoué (code 5)."},
      {"cancelled", inside, [this] { installer_->outcome = std::optional<std::int32_t>(1602); },
       "Désinstallation annulée (autorisation Windows refusée)."},
      {"interrupted", inside, [this] { installer_->outcome = std::optional<std::int32_t>(); },
       "La désinstallation a été interrompue."},
      {"marker stays", inside, [] {}, "La désinstallation n'a pas abouti : les fichiers du mod sont toujours là."},
  };
  for (const Case& c : cases) {
    write_file(marker(), "mod");
    mods_->set_installed_mod_version("mygame", "1.2.0");
    installer_->outcome = std::optional<std::int32_t>(0);
    installer_->effect = nullptr;
    seen_from_ = ui_.named("mod_install_progress").size();
    {
      std::lock_guard lock(registry_->mutex);
      registry_->values.erase({Hive::local_machine, std::string(kUninstallRoot) + "MyGameMod_is1", "UninstallString"});
    }
    if (!c.uninstall_string.empty()) register_uninstaller(c.uninstall_string);
    c.arrange();
    auto answer = uninstall();
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.answer) << c.name;
    EXPECT_EQ(phases().back(), "failed") << c.name;
    EXPECT_EQ(mods_->remembered_mod_version("mygame"), "1.2.0") << c.name;
    EXPECT_FALSE(mods_->busy_game()) << c.name;
  }
}

// The whole feature as the application starts it, in `data`.
class ModsStartTest : public ModInstallTest {
 protected:
  std::shared_ptr<Mods> start(testing::TestStartup& startup, std::shared_ptr<SettingsStore> settings, bool configured) {
    auto options = std::make_shared<ModsTestOptions>();
    options->registry = registry_;
    options->processes = processes_;
    options->installer = installer_;
    options->temp_folder = temp_ / "tmp";
    if (configured) {
      options->endpoint = fake_.base_url();
      options->public_key = fake_.signer().public_key_text();
      options->adjust_client = [this](net::HttpClientOptions& client) {
        client.extra_root_pem_for_testing = fake_.root_pem();
        client.host_overrides = {{std::string(FakeModsServer::kHost), {"127.0.0.1"}, std::nullopt}};
      };
    }
    startup.ctx.test_overrides.set<const ModsTestOptions>(kModsService, options);
    auto catalogs = std::make_shared<const std::vector<catalog::GameCatalog>>(std::vector{game_});
    return setup_mods(startup.ctx, {.catalogs = catalogs, .settings = std::move(settings)});
  }
  commands::CommandResult call(testing::TestStartup& startup, const std::shared_ptr<Mods>& mods,
                               std::string_view name) {
    auto ctx = std::make_shared<commands::CommandContext>(
        commands::CommandContext{&ui_, pool_.get_executor(), mods->state->blocking()});
    asio::io_context io;
    auto result =
        asio::co_spawn(io, startup.table.call(ctx, name, boost::json::object{{"game", "mygame"}}), asio::use_future);
    io.run();
    return result.get();
  }
  std::size_t versions_requests() const {
    return std::ranges::count_if(fake_.requests(), [](const auto& r) { return r.path == "/mods/versions"; });
  }
  fs::path data_ = temp_ / "data";
};

// The install command of the table, its version in "settings.json", and a second start that
// finds it there.
TEST_F(ModsStartTest, AnInstalledVersionIsKeptAcrossARestart) {
  fs::create_directories(data_);
  {
    auto settings = std::make_shared<SettingsStore>(data_ / "settings.json", AppSettings{}, nullptr, false);
    testing::TestStartup startup(data_);
    auto mods = start(startup, settings, true);
    auto answer = call(startup, mods, "install_mod");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "Mon Jeu : mod installé (version 1.2.0).");
    EXPECT_EQ(phases().back(), "done");
  }
  {
    auto loaded = load_app_settings(data_, nullptr);
    testing::TestStartup startup(data_);
    auto mods = start(startup, loaded.store, false);
    EXPECT_EQ(mods->state->remembered_mod_version("mygame"), "1.2.0");
    // A build without the mods server or its key installs nothing and says so.
    auto answer = call(startup, mods, "install_mod");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Installation des mods indisponible dans cette version.");
  }
}

TEST_F(ModsStartTest, TheListRefreshesTheLatestVersionsAtMostOnceIn1800Seconds) {
  fs::create_directories(data_);
  testing::TestStartup startup(data_);
  auto mods = start(startup, nullptr, true);
  fake_.set_versions({{"mygame", "1.4.0"}});
  ASSERT_TRUE(call(startup, mods, "list_mods"));
  ASSERT_TRUE(wait_until([&] { return mods->state->latest_mod_version("mygame") == "1.4.0"; }));
  ASSERT_TRUE(call(startup, mods, "list_mods"));
  ASSERT_TRUE(call(startup, mods, "list_mods"));
  EXPECT_EQ(versions_requests(), 1u);
}

TEST(UninstallCommand, TheMachinesEntryOfAnExistingProgramInTheGameFolderWins) {
  TempDir temp;
  fs::create_directories(temp / "game");
  write_file(temp / "game" / "unins000.exe", "MZ");
  write_file(temp / "game" / "unins001.exe", "MZ");
  catalog::GameCatalog game;
  game.game = "g";
  game.installer_app_id = "Mod";
  InstallRegistry registry;
  const std::string user_program = (temp / "game" / "unins001.exe").string();
  registry.values[{Hive::current_user, std::string(kUserRoot) + "Mod_is1", "UninstallString"}] = user_program;
  // A dead first entry gives way to the next root.
  registry.set(Hive::local_machine, "Mod_is1", "UninstallString", (temp / "game" / "gone.exe").string());
  registry.values[{Hive::local_machine, R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Mod_is1)",
                   "UninstallString"}] = "\"" + (temp / "game" / "unins000.exe").string() + "\" /x";
  auto found = find_uninstall_command(registry, game, temp / "game");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, temp / "game" / "unins000.exe");
  EXPECT_EQ(found->arguments, std::vector<std::string>{"/x"});
  // Outside the game folder, only the entry's own install folder counts.
  EXPECT_FALSE(find_uninstall_command(registry, game, temp / "other"));
  registry.values[{Hive::local_machine, R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Mod_is1)",
                   "InstallLocation"}] = (temp / "game").string();
  EXPECT_EQ(find_uninstall_command(registry, game, std::nullopt), found);
}

TEST(InstallerTexts, ArgumentsSwitchesAndOutcomes) {
  const std::pair<std::string_view, std::vector<std::string>> splits[] = {
      {R"("C:\Program Files\unins000.exe" /S)", {R"(C:\Program Files\unins000.exe)", "/S"}},
      {R"(C:\x\u.exe  a "b c" d)", {R"(C:\x\u.exe)", "a", "b c", "d"}},
      {R"(u.exe "a\"b" c\\"d e")", {"u.exe", "a\"b", R"(c\d e)"}},
      {R"(u.exe a\\b "")", {"u.exe", R"(a\\b)", ""}},
  };
  for (const auto& [text, expected] : splits) EXPECT_EQ(split_windows_arguments(text), expected) << text;

  EXPECT_EQ(silent_installer_args(catalog::InstallerType::nsis, {"/s", "_?=C:\\x"}),
            (std::vector<std::string>{"_?=C:\\x", "/S"}));
  EXPECT_EQ(installer_arguments(catalog::InstallerType::nsis, fs::path("/g"), "/l"), std::vector<std::string>{"/S"});
  EXPECT_EQ(installer_arguments(catalog::InstallerType::inno, fs::path("/g"), "/l"),
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/JEU=/g", "/LOG=/l"}));

  EXPECT_EQ(installer_outcome(0, "installation"), std::nullopt);
  EXPECT_EQ(installer_outcome(1602, "installation"), "Installation annulée (autorisation Windows refusée).");
  EXPECT_EQ(installer_outcome(static_cast<std::int32_t>(4294967295u), "installation"),
            "L'installation a échoué (code -1).");
  EXPECT_EQ(installer_outcome(std::nullopt, "désinstallation"), "La désinstallation a été interrompue.");
}

}  // namespace
}  // namespace trovalen::mods
