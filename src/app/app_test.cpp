#include "app/entry.h"
#include "app/exit.h"
#include "app/state_builder.h"
#include "async/runtime.h"
#include "backup/backup_state.h"
#include "base/change_log.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/ui_events.h"
#include "commands/chosen_file_for_test.h"
#include "commands/command_table.h"
#include "creation_kit/records.h"
#include "custom_games/custom_games_setup.h"
#include "desktop_kit/fake_window_port_for_test.h"
#include "dock_float/dock_float.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/fake_servertap_server.h"
#include "fakes/fake_share_server.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "fakes/wait_until.h"
#include "fakes/zeza_test_data.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_setup.h"
#include "giftboards/tally.h"
#include "gifts/catalogue.h"
#include "history/zeza_record.h"
#include "irl_display/irl_display.h"
#include "minecraft/custom_game_servertap.h"
#include "mod_settings/mod_settings_store.h"
#include "news/cockpit.h"
#include "news/news_setup.h"
#include "overlay/link_code.h"
#include "overlay/overlay_setup.h"
#include "overlay/test_support.h"
#include "overlay_engine/engine.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"
#include "overlay_store/overlay_store_setup.h"
#include "platform/key_input.h"
#include "platform/secret_store.h"
#include "points/store.h"
#include "presets/scene_store.h"
#include "settings/settings.h"
#include "sharing/client.h"
#include "startup/startup_context.h"
#include "stats/stats_store.h"
#include "stats/viewer_profiles.h"
#include "tiktok/castwell_adapter.h"
#include "tiktok/level_ups.h"
#include "tiktok/test_records.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace trovalen {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(Entry, WebViewVariablesAreRemovedInAnyCaseButNotTheBarePrefix) {
  setenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--x", 1);
  setenv("webview2_x", "1", 1);
  setenv("WEBVIEW2_", "kept", 1);
  setenv("WEBVIEW_2X", "kept", 1);
  setenv("XWEBVIEW2_A", "kept", 1);
  auto removed = scrub_webview_environment();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "webview2_x"}));
  EXPECT_EQ(std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"), nullptr);
  EXPECT_EQ(std::getenv("webview2_x"), nullptr);
  EXPECT_STREQ(std::getenv("WEBVIEW2_"), "kept");
  EXPECT_STREQ(std::getenv("WEBVIEW_2X"), "kept");
  EXPECT_STREQ(std::getenv("XWEBVIEW2_A"), "kept");
  EXPECT_EQ(scrub_report({"A_1", "B_2"}), "variables WebView2 ignorées : A_1, B_2");
  EXPECT_EQ(scrub_report({}), "");
}

struct StartEnv {
  TempDir dir;
  // The runtime stops (and the live task with it) before the interface it reports to goes.
  RecordingUiEvents ui;
  async::Runtime runtime;
  SetupEnv env;
  StartEnv() {
    env.app_data_dir = dir / "AppData" / "com.trovalen.zeza";
    env.local_data_dir = dir / "Local";
    env.documents_dir = dir / "Documents";
    env.secrets = std::make_shared<platform::FileSecretStore>(dir / "credentials");
    auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
    env.clock = clock;
    env.day_clock = clock;
    env.runtime = &runtime;
    env.ui = &ui;
    env.overlay_port = 0;
  }
  fs::path data() const { return *env.app_data_dir; }
  // The link code's file, as every start leaves it: a folder with the program's stores and no key
  // file is one whose links changed, which the start says.
  void keep_link_code() const {
    write_file(data() / "overlay-key.json", R"({"key": "0123456789abcdef0123456789abcdef01234567"})");
  }
  // What a command of the pages runs with.
  std::shared_ptr<commands::CommandContext> command_context() {
    auto ctx = std::make_shared<commands::CommandContext>();
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    return ctx;
  }
};

// The warnings the start-up collected for the interface.
std::vector<std::string> warnings_of(const AppState& state) {
  return state.owners->find_for_testing<StartupWarnings>()->snapshot();
}

TEST(StateBuilder, FreshStartCreatesTheDataFolderWithDefaultsAndNoWarnings) {
  StartEnv s;
  testing::LogCapture logs;
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(fs::is_directory(s.data()));
  EXPECT_EQ((*state)->settings->snapshot(), AppSettings{});
  EXPECT_TRUE(warnings_of(**state).empty());
  auto backups = (*state)->owners->find_for_testing<backup::BackupContext>();
  ASSERT_TRUE(backups);
  EXPECT_EQ(backups->preferred_root, s.dir / "Documents" / "Trovalen ZEZA" / "Sauvegardes");
  EXPECT_EQ(logs.find(spdlog::level::info, "Trovalen ZEZA ready; overlays on ").size(), 1u);
}

TEST(StateBuilder, DamagedSettingsAreSetAsideAndReportedFirst) {
  StartEnv s;
  s.keep_link_code();
  write_file(s.data() / "settings.json", "{ not json");
  testing::LogCapture logs;
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state);
  auto warnings = warnings_of(**state);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(
      warnings[0].starts_with("Le fichier settings.json était illisible : il a été mis de côté (settings.json.bak-"))
      << warnings[0];
  EXPECT_EQ(logs.find(spdlog::level::warn, warnings[0]).size(), 1u) << "warnings are also logged once";
  bool set_aside = false;
  for (auto& e : fs::directory_iterator(s.data()))
    set_aside |= e.path().filename().string().starts_with("settings.json.bak-");
  EXPECT_TRUE(set_aside);
}

// A start in the tray whose window was never shown (the session ended first) lost its warnings for
// good: the next start said nothing while the old links were dead (the link code's file damaged,
// no backup). Kept across the stop, they are given once, at the next start whose page asks.
TEST(StateBuilder, WarningsNoPageTookAreGivenOnceByTheNextStart) {
  StartEnv s;
  write_file(s.data() / "overlay-key.json", "{ damaged");
  const auto ctx = s.command_context();
  ctx->blocking = s.runtime.blocking_pool();
  const auto given = [&](const std::shared_ptr<AppState>& state) {
    auto answer = s.runtime.run_blocking(state->commands.call(ctx, "get_startup_warnings", {}));
    EXPECT_TRUE(answer) << (answer ? std::string() : answer.error());
    std::vector<std::string> texts;
    if (answer && answer->is_array()) {
      for (const auto& text : answer->as_array()) texts.emplace_back(text.as_string());
    }
    return texts;
  };
  const auto start = [&](const std::function<void(const std::shared_ptr<AppState>&)>& run) {
    async::CancellationToken token;
    auto state = setup_state(s.env, token);
    ASSERT_TRUE(state) << state.error();
    run(*state);
    run_exit_sequence(*state, token, s.runtime);
  };
  std::vector<std::string> first;
  start([&](const std::shared_ptr<AppState>& state) { first = warnings_of(*state); });
  ASSERT_EQ(first.size(), 1u);
  ASSERT_NE(first[0].find("Le code secret des liens d'overlay a changé"), std::string::npos) << first[0];
  // Another start in the tray, the window never shown either: still kept, not doubled.
  start([&](const std::shared_ptr<AppState>& state) { EXPECT_EQ(warnings_of(*state), first); });
  start([&](const std::shared_ptr<AppState>& state) { EXPECT_EQ(given(state), first) << "the window seen"; });
  EXPECT_FALSE(fs::exists(s.data() / "startup-warnings.json"));
  start([&](const std::shared_ptr<AppState>& state) { EXPECT_TRUE(given(state).empty()) << "said once"; });
}

// A data folder copied back from a backup (which never holds the key files), or one whose key files
// were both removed, started with a new code without a word: every overlay link pasted in the
// broadcasting software answered 404. The start tells such a folder from a first install by what it
// held before this start wrote anything.
TEST(StateBuilder, AFolderThatLostItsKeyFilesSaysItsLinksChangedAndAFirstInstallSaysNothing) {
  const auto given = [](StartEnv& s, const std::shared_ptr<AppState>& state) {
    const auto ctx = s.command_context();
    ctx->blocking = s.runtime.blocking_pool();
    auto answer = s.runtime.run_blocking(state->commands.call(ctx, "get_startup_warnings", {}));
    std::vector<std::string> texts;
    if (answer && answer->is_array()) {
      for (const auto& text : answer->as_array()) texts.emplace_back(text.as_string());
    }
    return texts;
  };
  struct Case {
    const char* name;
    // Leaves the data folder as the case finds it.
    std::function<void(StartEnv&)> prepare;
    bool changed;
  };
  const Case cases[] = {
      {"a first install, its folder absent", [](StartEnv&) {}, false},
      {"a first install, its folder empty", [](StartEnv& s) { fs::create_directories(s.data()); }, false},
      {"a first install, its folder holding the log only",
       [](StartEnv& s) { write_file(s.data() / "logs" / "trovalen.log", "start\n"); }, false},
      {"a folder with a screen, both key files removed",
       [&](StartEnv& s) {
         async::CancellationToken token;
         auto state = setup_state(s.env, token);
         ASSERT_TRUE(state) << state.error();
         EXPECT_TRUE(given(s, *state).empty()) << "a first start says nothing";
         const auto ctx = s.command_context();
         ctx->blocking = s.runtime.blocking_pool();
         auto created = s.runtime.run_blocking((*state)->commands.call(ctx, "screens_create", {{"name", "Jeu"}}));
         ASSERT_TRUE(created) << created.error();
         run_exit_sequence(*state, token, s.runtime);
         ASSERT_TRUE(fs::exists(s.data() / "overlay-key.json"));
         fs::remove(s.data() / "overlay-key.json");
         fs::remove(s.data() / "overlay-key.json.bak");
       },
       true},
      {"the settings copied back from a backup", [](StartEnv& s) { write_file(s.data() / "settings.json", "{}"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartEnv s;
    c.prepare(s);
    async::CancellationToken token;
    auto state = setup_state(s.env, token);
    ASSERT_TRUE(state) << state.error();
    const auto warnings = given(s, *state);
    const bool changed = std::any_of(warnings.begin(), warnings.end(), [](const std::string& text) {
      return text.find("Le code secret des liens d'overlay a changé") != std::string::npos &&
             text.find("« Copier le lien »") != std::string::npos;
    });
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(warnings.size(), c.changed ? 1u : 0u);
    run_exit_sequence(*state, token, s.runtime);
  }
}

// A first install stopped in the moment between writing its screens (screens.json) and its key
// file left a folder with a store and no key file, the very sign of a folder copied back from a
// backup: the next start told a streamer who never copied a link that the links changed. The key
// file is the first store a start writes; stopped at any point of a first start, the folder holds
// a store only once it holds the key file, and the next start has nothing to say.
TEST(StateBuilder, AFirstInstallStoppedAtAnyPointSaysNothingOfItsLinksAtTheNextStart) {
  StartEnv s;
  fs::create_directories(s.data());
  // The names that came into the data folder, in the order they came (a store is renamed into
  // place from its temporary file).
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, s.data().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  {
    async::CancellationToken token;
    auto state = setup_state(s.env, token);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(warnings_of(**state).empty());
    run_exit_sequence(*state, token, s.runtime);
  }
  std::vector<std::string> came;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      const std::string name = event->len > 0 ? event->name : "";
      const bool store = (name.ends_with(".json") || name.ends_with(".json.bak"));
      if (store && std::find(came.begin(), came.end(), name) == came.end()) came.push_back(name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  ASSERT_FALSE(came.empty());
  EXPECT_EQ(came.front(), "overlay-key.json") << fmt::format("{}", fmt::join(came, ", "));
  // Stopped right after each store came: the next start over what the folder held then.
  for (std::size_t stop = 0; stop < came.size(); ++stop) {
    SCOPED_TRACE("stopped once " + came[stop] + " was written");
    StartEnv next;
    fs::create_directories(next.data());
    for (std::size_t i = 0; i <= stop; ++i) {
      if (fs::is_regular_file(s.data() / came[i])) fs::copy_file(s.data() / came[i], next.data() / came[i]);
    }
    async::CancellationToken token;
    auto state = setup_state(next.env, token);
    ASSERT_TRUE(state) << state.error();
    for (const std::string& warning : warnings_of(**state)) {
      EXPECT_EQ(warning.find("liens d'overlay"), std::string::npos) << warning;
    }
    run_exit_sequence(*state, token, next.runtime);
  }
}

// A folder named like the start's write check made every start say the data folder could not be
// written while every save worked: the check makes nothing under a name anything of the user's
// can hold, and leaves what it finds as it is.
TEST(StateBuilder, AFolderNamedLikeTheWriteCheckIsNoFolderThatTakesNoWrite) {
  StartEnv s;
  s.keep_link_code();
  write_file(s.data() / ".trovalen-write-check" / "note.txt", "à moi");
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(warnings_of(**state).empty()) << warnings_of(**state).front();
  EXPECT_EQ(testing::read_file(s.data() / ".trovalen-write-check" / "note.txt"), "à moi");
}

// The stores written only when the streamer edits them (speech, gift boards, settings, the
// points' handles) had no backup after their first edit: damaged, the feature started over from
// nothing (speech off, every gift board gone). A start that reads them cleanly leaves a last good
// copy, and the next start takes it back.
TEST(StateBuilder, StoresWrittenOnlyWhenEditedHadNoBackupAfterTheirFirstEdit) {
  StartEnv s;
  s.keep_link_code();
  // What their first edit wrote: the file alone.
  const std::vector<std::pair<fs::path, std::string>> first_edits = {
      {"settings.json", R"({"tiktok_username": "host"})"},
      {"tts.json", R"({"enabled": true, "rate": 130})"},
      {"gift-boards.json",
       R"({"boards": [{"key": "AB12CD34", "gift_id": 5655, "gift_name": "Rose", "command": "", "always": true}]})"},
      {fs::path("points") / "handles.json", R"({"handles": {"lea": "7"}, "imports": []})"},
  };
  for (const auto& [file, text] : first_edits) write_file(s.data() / file, text);
  {
    async::CancellationToken token;
    auto first = setup_state(s.env, token);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(warnings_of(**first).empty());
    token.cancel();
  }
  for (const auto& [file, text] : first_edits) write_file(s.data() / file, "{ abîmé");

  async::CancellationToken token;
  auto state = setup_state(s.env, token);
  ASSERT_TRUE(state) << state.error();
  const auto warnings = warnings_of(**state);
  for (const char* file : {"settings.json", "tts.json", "gift-boards.json", "points/handles.json"}) {
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& warning) {
      return warning.find(fmt::format("fichier {} était illisible : sa version précédente a été reprise", file)) !=
             std::string::npos;
    })) << file;
  }
  EXPECT_EQ(warnings.size(), first_edits.size());
  EXPECT_EQ((*state)->settings->snapshot().tiktok_username, "host");
  const auto ctx = s.command_context();
  const auto call = [&](std::string name) {
    auto answer = s.runtime.run_blocking((*state)->commands.call(ctx, std::move(name), {}));
    EXPECT_TRUE(answer) << (answer ? std::string() : answer.error());
    return answer.value_or(nullptr);
  };
  EXPECT_EQ(call("tts_get_config").at("enabled"), boost::json::value(true));
  EXPECT_EQ(call("gift_boards_get").at("boards").as_array().size(), 1u);
  token.cancel();
}

// With the dashboard's address given, the start-up posts a finished live of the history once, with
// its token in its header only (never in the body nor the log), and a restart posts nothing again:
// the index stays beside the lives, which the history does not take for one.
TEST(StateBuilder, AFinishedLiveGoesToTheDashboardOnceWithoutItsTokenLeaking) {
  StartEnv s;
  trovalen::testing::FakeHttpServer dashboard;
  dashboard.route("POST", "/ingest/zeza", [](const trovalen::testing::FakeHttpRequest&) {
    return trovalen::testing::FakeHttpResponse::text("", 204);
  });
  const std::string token_text = "jeton-tres-secret";
  auto cockpit = std::make_shared<news::CockpitSetupOptions>();
  cockpit->url = dashboard.url("/ingest/zeza");
  cockpit->token = token_text;
  cockpit->client = news::cockpit_client_options({cockpit->url, token_text});
  s.env.test_overrides.set<const news::CockpitSetupOptions>(news::kCockpitService, cockpit);
  history::ZezaRecord live;
  live.id = "1699990000000-0a1b2c3d";
  live.username = "host";
  live.started_ms = 1'699'990'000'000;
  live.last_ms = 1'699'993'600'000;
  live.ended_ms = live.last_ms;
  live.totals.diamonds = 42;
  write_file(s.data() / "history" / "lives" / (live.id + ".json"), history::write_zeza_record(live));
  trovalen::testing::LogCapture logs;
  for (int run = 0; run < 2; ++run) {
    async::CancellationToken token;
    auto state = setup_state(s.env, token);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(warnings_of(**state).empty());
    // The second start's pass takes the lives in id order: a first live sent again would come
    // before the new one.
    ASSERT_TRUE(dashboard.wait_for_requests(run + 1, std::chrono::seconds(10)));
    if (run == 0) {
      ASSERT_TRUE(trovalen::testing::wait_until(
          [&] { return fs::exists(s.data() / "history" / "lives" / news::kSentIndexFile); }));
      live.id = "1699999000000-0a1b2c3e";
      write_file(s.data() / "history" / "lives" / (live.id + ".json"), history::write_zeza_record(live));
    }
    token.cancel();
  }
  const auto requests = dashboard.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].body.find("1699999000000-0a1b2c3e"), std::string::npos) << requests[1].body;
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("X-Ingest-Token"), token_text);
    EXPECT_EQ(request.body.find(token_text), std::string::npos);
  }
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find(token_text), std::string::npos) << line.message;
}

// A damaged "zeza.json" in the points, the taps and the statistics gave three notices that all
// named "zeza.json": each names its feature and its folder.
TEST(StateBuilder, ThreeDamagedZezaFilesWereAllNamedZezaJson) {
  StartEnv s;
  for (const char* folder : {"points", "taps", "stats"}) write_file(s.data() / folder / "zeza.json", "{");
  async::CancellationToken token;
  auto state = setup_state(s.env, token);
  ASSERT_TRUE(state) << state.error();
  auto warnings = warnings_of(**state);
  std::sort(warnings.begin(), warnings.end());
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_TRUE(warnings[0].starts_with("Points : le fichier points/zeza.json était illisible")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("Statistiques : le fichier stats/zeza.json était illisible")) << warnings[1];
  EXPECT_TRUE(warnings[2].starts_with("Tapotages : le fichier taps/zeza.json était illisible")) << warnings[2];
  token.cancel();
}

TEST(StateBuilder, ScenesAreLoadedAndTheirWarningJoinsTheStartupWarnings) {
  StartEnv s;
  s.keep_link_code();
  write_file(s.data() / "presets.json", "{ not json");
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state);
  auto scenes = (*state)->owners->find_for_testing<presets::SceneStore>();
  ASSERT_TRUE(scenes);
  EXPECT_TRUE(scenes->presets_snapshot().presets.empty());
  auto warnings = warnings_of(**state);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Le fichier presets.json était illisible : il a été mis de côté")) << warnings[0];
}

// The scenes were checked at start-up before the custom games and the Minecraft link registered
// their games: a rule whose action such a game no longer has stayed switched on.
TEST(StateBuilder, RulesWhoseCustomGameOrMinecraftActionIsGoneAreSwitchedOffAtStart) {
  StartEnv s;
  s.keep_link_code();
  write_file(s.data() / "custom-games.json",
             R"([{"id": "custom-quiz", "name": "Quiz", "exe": null, "actions": [
                 {"id": "saut", "name": "Saut", "kind": {"type": "key", "binding": "F5", "hold_ms": 0}}]}])");
  const auto rule = [](std::string_view name, std::string_view game, std::string_view action) {
    return fmt::format(
        R"({{"id":"{}","name":"{}","enabled":true,"trigger":{{"kind":"follow"}},"actions":[{{"game":"{}","action_id":"{}","params":{{}}}}],"options":{{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"repeat"}}}})",
        name, name, game, action);
  };
  write_file(s.data() / "presets.json",
             fmt::format(R"({{"version":1,"active":null,"presets":[
                 {{"id":"q","name":"Quiz","game":"custom-quiz","created_at_ms":1,"rules":[{},{}]}},
                 {{"id":"m","name":"Mine","game":"minecraft","created_at_ms":1,"rules":[{},{}]}}]}})",
                         rule("Saut", "custom-quiz", "saut"), rule("Vol", "custom-quiz", "vol"),
                         rule("TNT", "minecraft", "tnt"), rule("Dragon", "minecraft", "dragon")));
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state) << state.error();
  auto scenes = (*state)->owners->find_for_testing<presets::SceneStore>();
  ASSERT_TRUE(scenes);
  std::map<std::string, bool> enabled;
  for (const auto& scene : scenes->presets_snapshot().presets) {
    for (const auto& rule : scene.rules) enabled[rule.name] = rule.enabled;
  }
  EXPECT_EQ(enabled, (std::map<std::string, bool>{{"Dragon", false}, {"Saut", true}, {"TNT", true}, {"Vol", false}}));
  EXPECT_EQ(warnings_of(**state),
            (std::vector<std::string>{"Scène « Quiz » : règles désactivées car leur action n'existe plus dans le jeu : "
                                      "« Vol ». Modifiez-les ou supprimez-les.",
                                      "Scène « Mine » : règles désactivées car leur action n'existe plus dans le jeu : "
                                      "« Dragon ». Modifiez-les ou supprimez-les."}));
}

// The scene commands reach the live task that the state builder starts: a change is announced
// without a warning while it runs, and still saved (with the warning) once it has ended.
TEST(StateBuilder, SceneChangesAskTheRunningLiveTaskToReloadTheRules) {
  StartEnv s;
  testing::LogCapture logs;
  async::CancellationToken token;
  auto state = setup_state(s.env, token);
  ASSERT_TRUE(state) << state.error();
  auto ctx = s.command_context();
  auto clear_active = [&] {
    return s.runtime.run_blocking((*state)->commands.call(ctx, "set_active_preset", boost::json::object{}));
  };
  ASSERT_TRUE(clear_active());
  EXPECT_TRUE(logs.find(spdlog::level::warn, "rules not reloaded").empty());
  EXPECT_EQ(s.ui.named("presets_changed").size(), 1u);

  token.cancel();
  for (int i = 0; i < 500 && logs.find(spdlog::level::warn, "Le live n'est pas démarré").empty(); ++i) {
    ASSERT_TRUE(clear_active());
  }
  EXPECT_FALSE(logs.find(spdlog::level::warn, "preset saved, rules not reloaded: Le live n'est pas démarré").empty());
}

// A started application over its own data folder, called as the pages call it. Its key presses
// are recorded, with this test program in front: the program the tests' custom games name.
struct RunningApp {
  StartEnv s;
  std::shared_ptr<platform::RecordingKeyInput> keys = std::make_shared<platform::RecordingKeyInput>();
  async::CancellationToken token;
  std::shared_ptr<AppState> state;
  std::shared_ptr<commands::CommandContext> ctx = s.command_context();
  // This test program as Linux names the program in front: without ".exe".
  const std::string program = fs::read_symlink("/proc/self/exe").filename().string();

  std::atomic<std::uint16_t> overlay_port{0};  // once the overlay server listens

  // `prepare` changes the start-up's environment first (a live on local fakes).
  explicit RunningApp(const std::function<void(SetupEnv&)>& prepare = {}) {
    if (prepare) prepare(s.env);
    ctx->blocking = s.runtime.blocking_pool();
    keys->set_focused(program);
    s.env.test_overrides.set<platform::KeyInput>(custom_games::kGameKeysService, keys);
    s.env.on_overlay_bound = [this](std::uint16_t port) { overlay_port = port; };
    auto started = setup_state(s.env, token);
    EXPECT_TRUE(started) << (started ? std::string() : started.error());
    if (started) state = *started;
  }
  ~RunningApp() { token.cancel(); }

  commands::CommandResult attempt(std::string_view name, boost::json::object args = {}) {
    return s.runtime.run_blocking(state->commands.call(ctx, std::string(name), std::move(args)));
  }
  boost::json::value call(std::string_view name, boost::json::object args = {}) {
    auto answer = attempt(name, std::move(args));
    EXPECT_TRUE(answer) << name << ": " << (answer ? std::string() : answer.error());
    return answer.value_or(nullptr);
  }

  // The game's console connection, which stays on the PC where it was set.
  void connect_console(const std::string& game, std::uint16_t port, const std::string& password) {
    call("custom_game_set_rcon", {{"gameId", game}, {"host", "127.0.0.1"}, {"port", port}, {"method", "rcon"}});
    call("custom_game_set_rcon_password", {{"gameId", game}, {"password", password}});
  }

  // Activates the scene and sends one simulated gift of id 5655; the reports pushed to the pages,
  // by action, once `count` of them came.
  std::map<std::string, boost::json::value> run_scene(const boost::json::value& scene, std::size_t count) {
    call("set_active_preset", {{"id", scene.at("id")}});
    call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}, {"events", 1}, {"streakable", false}});
    EXPECT_TRUE(testing::wait_until([&] { return s.ui.named("dispatch_result").size() >= count; }));
    std::map<std::string, boost::json::value> by_action;
    for (const auto& report : s.ui.named("dispatch_result")) {
      by_action[std::string(report.payload.at("action").as_string())] = report.payload;
    }
    return by_action;
  }
};

// A scene file for `game` with one rule per action, each on the gift 5655; `extra` is added at the
// top level (a game's definition).
std::string scene_file_text(const std::string& game, const std::vector<std::string>& actions,
                            std::string_view extra = "") {
  std::string rules;
  for (const std::string& action : actions) {
    rules += fmt::format(
        R"({}{{"id":"r-{}","name":"{}","enabled":true,"trigger":{{"kind":"gift_exact","gift_id":5655,"gift_name":null}},"actions":[{{"game":"{}","action_id":"{}","params":{{}}}}],"options":{{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"repeat"}}}})",
        rules.empty() ? "" : ",", action, action, game, action);
  }
  return fmt::format(R"({{"format":"trovalen-scene","version":1,"scene":{{"name":"Jeu","game":"{}","rules":[{}]}}{}}})",
                     game, rules, extra.empty() ? std::string() : fmt::format(",{}", extra));
}

// Makes, through the page's commands, a game that names this test program and has a key, a
// console and a web-hook action; its id.
std::string make_custom_game(RunningApp& app, const std::string& hook_url) {
  const std::string id(app.call("custom_game_create", {{"name", "Mon Jeu"}}).at("id").as_string());
  boost::json::object game = boost::json::parse(fmt::format(R"({{"id": "{}", "name": "Mon Jeu", "exe": "{}.exe",
      "actions": [
        {{"id": "saut", "name": "Saut", "kind": {{"type": "key", "binding": "F5", "hold_ms": 0}}}},
        {{"id": "dire", "name": "Dire", "kind": {{"type": "rcon", "commands": ["say {{pseudo}} x{{quantite}}"], "delay_ms": 0}}}},
        {{"id": "hook", "name": "Hook", "kind": {{"type": "webhook", "method": "POST", "url": "{}", "body": null}}}}]}})",
                                                            id, app.program, hook_url))
                                 .as_object();
  app.call("custom_game_update", {{"game", game}});
  return id;
}

// A custom game made from the page's commands, a scene imported for it, and a simulated gift:
// the rule drives a key press, a console command and a web hook, each reported as done.
TEST(StateBuilder, ACustomGameMadeFromThePageIsDrivenByASceneRule) {
  testing::FakeRconServer rcon("pw");
  rcon.set_handler([](const std::string&) { return testing::FakeRconAnswer::text("ok"); });
  testing::FakeHttpServer hook;
  hook.route("POST", "/hook", [](const testing::FakeHttpRequest&) { return testing::FakeHttpResponse::text("ok"); });
  RunningApp app;
  ASSERT_TRUE(app.state);
  const std::string id = make_custom_game(app, hook.url("/hook"));
  app.connect_console(id, rcon.port(), "pw");
  const auto scene = app.s.dir / "scene.json";
  write_file(scene, scene_file_text(id, {"saut", "dire", "hook"}));
  const auto imported = app.call("import_preset", {{"path", scene.string()}});

  const auto by_action = app.run_scene(imported, 3);
  ASSERT_EQ(app.s.ui.named("dispatch_result").size(), 3u);
  for (const auto& report : app.s.ui.named("dispatch_result")) {
    EXPECT_EQ(report.payload.at("game"), boost::json::value(id));
  }
  ASSERT_EQ(by_action.size(), 3u);
  for (const auto& [action, report] : by_action) {
    EXPECT_EQ(report.at("ok"), boost::json::value(true)) << action << ": " << boost::json::serialize(report);
    EXPECT_EQ(report.at("status"), boost::json::value("applied")) << action;
  }
  EXPECT_EQ(app.keys->events().size(), 2u) << "one press: down and up";
  EXPECT_EQ(rcon.commands(), (std::vector<std::string>{"say SimViewer x1"}));
  ASSERT_EQ(hook.requests().size(), 1u);
  EXPECT_EQ(boost::json::parse(hook.requests()[0].body).at("giftName"), boost::json::value("Rose"));
}

// A jar made through the page's commands is drawn by the engine the start-up handed to the
// overlay server: the engine's run and the page's event stream give the same snapshot.
TEST(StateBuilder, AJarOverlayMadeFromThePageIsDrawnByTheOverlayEngine) {
  RunningApp app;
  ASSERT_TRUE(app.state);
  const std::string id(app.call("overlays_create", {{"kind", "jar"}, {"name", "Bocal"}}).at("id").as_string());
  const std::string expected =
      fmt::format(R"({{"kind":"jar","id":"{}","design":1,"style":{{}},"coins":[],"total_diamonds":0,)"
                  R"("total_gifts":0,"empty_seq":0,"capacity":150,"coin_size":44,"show_total":true,"titre":""}})",
                  id);
  auto engine = app.state->owners->find_for_testing<overlay_engine::Engine>();
  ASSERT_TRUE(engine);
  const auto page = engine->find_instance(id, false);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->kind, "jar");
  const auto output = engine->run(page->id, overlay::PreviewMode::none);
  EXPECT_FALSE(output.gone);
  EXPECT_EQ(output.snapshot_json, expected);

  ASSERT_TRUE(testing::wait_until([&] { return app.overlay_port.load() != 0; }));
  const auto server = app.state->owners->find_for_testing<overlay::OverlayServer>();
  ASSERT_TRUE(server);
  const std::uint16_t port = app.overlay_port.load();
  overlay::testing::RawConnection stream(port, "GET", fmt::format("/k/{}/o/w/{}/events", server->link_code->load(), id),
                                         {{"Host", fmt::format("127.0.0.1:{}", port)}});
  ASSERT_TRUE(stream.read_until(expected)) << stream.received();
  EXPECT_NE(stream.received().find("event: snapshot"), std::string::npos);
}

// Another program holds the overlay port at the start, for more attempts than the server once
// made before it gave up for good: the start says that the overlays are not served, the status
// says why, the IRL display switched on waits without a window and the floating dock has no
// address; the holder receives no request. Once it lets the port go, the
// server serves within seconds with a clean status, the ready line with its address comes, and
// the IRL window opens on the port the server holds.
TEST(StateBuilder, AnOverlayPortHeldAtTheStartIsServedOnceFreedAndTheIrlDisplayOpensThen) {
  auto holder = std::make_unique<testing::FakeHttpServer>();
  holder->route("*", "*", [](const testing::FakeHttpRequest&) { return testing::FakeHttpResponse::text("autre"); });
  const std::uint16_t port = holder->port();
  auto attempts = std::make_shared<std::atomic<int>>(0);
  testing::LogCapture logs;
  RunningApp app([&](SetupEnv& env) {
    env.overlay_port = port;
    // Where the IRL window keeps its web data.
    env.app_local_data_dir = *env.local_data_dir / "com.trovalen.zeza";
    env.test_overrides.set<const overlay::ServerTaskTimings>(
        overlay::kServerTimingsService, std::make_shared<const overlay::ServerTaskTimings>(overlay::ServerTaskTimings{
                                            .first_retry = std::chrono::milliseconds(2),
                                            .longest_retry = std::chrono::milliseconds(10),
                                            .attempted_for_testing = [attempts](int n) { *attempts = n; }}));
  });
  ASSERT_TRUE(app.state);
  auto windows = std::make_shared<desktop_kit::testing::FakeWindowPort>();
  windows->screens = {desktop_kit::Monitor{.name = "HDMI-1", .bounds = {0, 0, 1920, 1080}, .primary = true}};
  app.state->irl_display->attach_port(windows);
  const std::string addr = fmt::format("127.0.0.1:{}", port);
  EXPECT_EQ(logs.find(spdlog::level::info, "Trovalen ZEZA ready; overlays on ").size(), 0u);
  EXPECT_EQ(logs.find(spdlog::level::info, fmt::format("Trovalen ZEZA prêt ; overlays non servis : port {} occupé par "
                                                       "un autre programme, nouvel essai en cours",
                                                       addr))
                .size(),
            1u);

  const std::string held_text = fmt::format(
      "Serveur d'overlays {} en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA avec "
      "un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens "
      "d'overlay.",
      addr);
  EXPECT_EQ(app.call("get_overlay_status").at("error"), held_text.c_str());
  EXPECT_EQ(app.call("get_overlay_status").at("port_held"), true);
  const auto irl = app.call("irl_set_on", {{"on", true}}).as_object();
  EXPECT_EQ(irl.at("on"), true);
  EXPECT_EQ(irl.at("open"), false);
  EXPECT_EQ(irl.at("waiting_overlay"), true);
  EXPECT_EQ(irl.at("overlay_error"), held_text.c_str());
  EXPECT_EQ(app.call("dock_float_status").at("dock_url"), "");
  EXPECT_EQ(app.call("dock_float_status").at("overlay_held"), held_text.c_str());

  ASSERT_TRUE(testing::wait_until([&] { return attempts->load() > 40; }));
  EXPECT_FALSE(windows->exists(irl_display::kIrlWindow));
  EXPECT_EQ(app.overlay_port.load(), 0) << "the shell is told no port the server does not hold";
  EXPECT_TRUE(holder->requests().empty()) << holder->requests().front().target;
  const std::size_t statuses = app.s.ui.named("overlay_status").size();

  holder.reset();
  const auto freed = std::chrono::steady_clock::now();
  ASSERT_TRUE(testing::wait_until([&] { return app.overlay_port.load() == port; }));
  EXPECT_LT(std::chrono::steady_clock::now() - freed, std::chrono::seconds(5));
  EXPECT_TRUE(app.call("get_overlay_status").at("error").is_null());
  EXPECT_EQ(app.call("get_overlay_status").at("port_held"), false);
  // The pages learn it with the addresses they show, the link code in them.
  ASSERT_TRUE(testing::wait_until([&] { return app.s.ui.named("overlay_status").size() > statuses; }));
  const auto told = app.s.ui.named("overlay_status").back().payload.as_object();
  EXPECT_TRUE(told.at("error").is_null());
  const auto server = app.state->owners->find_for_testing<overlay::OverlayServer>();
  ASSERT_TRUE(server);
  const std::string code = server->link_code->load();
  EXPECT_EQ(told.at("base_url"), fmt::format("http://{}/k/{}", addr, code).c_str());
  ASSERT_TRUE(testing::wait_until([&] { return windows->exists(irl_display::kIrlWindow); }))
      << boost::json::serialize(app.call("irl_status"));
  const std::string page(windows->window(irl_display::kIrlWindow)->spec.page);
  EXPECT_TRUE(page.starts_with(fmt::format("http://{}/k/{}/o/w/ecran-", addr, code))) << page;
  ASSERT_TRUE(testing::wait_until([&] { return app.call("irl_status").at("open") == true; }));
  EXPECT_EQ(app.call("irl_status").at("waiting_overlay"), false);
  EXPECT_EQ(app.call("dock_float_status").at("dock_url"),
            fmt::format("http://{}/k/{}/o/dock?flottant=1", addr, code).c_str());
  EXPECT_EQ(app.call("dock_float_status").at("overlay_held"), nullptr);
  // The ready line is said by a listener of the server's state as the windows' are told: it may
  // come just after them.
  const std::string ready = fmt::format("Trovalen ZEZA ready; overlays on {}", addr);
  EXPECT_TRUE(testing::wait_until([&] { return !logs.find(spdlog::level::info, ready).empty(); }));
  EXPECT_EQ(logs.find(spdlog::level::info, ready).size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::info, fmt::format("port des overlays {} libéré", port)).size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, fmt::format("port des overlays {} occupé", port)).size(), 1u);
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find("stopped"), std::string::npos) << line.message;
  // Served: the overlays answer on the port.
  const auto ping = overlay::testing::http_request(port, "GET", "/k/" + code + "/o/ping", {{"Host", addr}});
  EXPECT_EQ(ping.status, 200);
}

// The list a refused import asks the user to confirm, after `prefix`.
boost::json::array asked_to_confirm(const commands::CommandResult& answer, std::string_view prefix) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  EXPECT_TRUE(answer.error().starts_with(prefix)) << answer.error();
  auto list = boost::json::parse(answer.error().substr(std::min(prefix.size(), answer.error().size())));
  return list.is_array() ? list.as_array() : boost::json::array{};
}

// A custom game's scene exported on one PC could not be imported on another: the file did not
// carry the game's definition ("le fichier ne contient pas sa définition"). It carries it now,
// without the game's connection; the other PC adds the game once the user confirmed the hosts of
// its web hooks and what its key and console actions do, nothing stored before; the rules then
// run there.
TEST(StateBuilder, ExportFaultACustomGameSceneExportedFromOneDataFolderRunsInAFreshOne) {
  testing::FakeRconServer rcon("pw-b");
  rcon.set_handler([](const std::string&) { return testing::FakeRconAnswer::text("ok"); });
  testing::FakeHttpServer hook;
  hook.route("POST", "/hook", [](const testing::FakeHttpRequest&) { return testing::FakeHttpResponse::text("ok"); });
  TempDir travel;  // the file goes from one PC to the other outside both data folders
  const fs::path file = travel / "Jeu.scene.json";
  std::string id;
  {
    RunningApp a;
    ASSERT_TRUE(a.state);
    id = make_custom_game(a, hook.url("/hook"));
    a.connect_console(id, 25575, "secret-de-a");
    const fs::path scene = a.s.dir / "scene.json";
    write_file(scene, scene_file_text(id, {"saut", "dire", "hook"}));
    const auto made = a.call("import_preset", {{"path", scene.string()}});
    commands::testing::choose_in_save_dialog(*a.ctx, file);
    a.call("export_preset", {{"id", made.at("id")}, {"path", file.string()}});
  }
  const std::string text = testing::read_file(file);
  const auto definition = boost::json::parse(text).at("custom_game").as_object();
  EXPECT_EQ(definition.at("id"), boost::json::value(id));
  EXPECT_FALSE(definition.contains("rcon"));
  EXPECT_EQ(text.find("secret-de-a"), std::string::npos);
  EXPECT_EQ(text.find("25575"), std::string::npos);

  RunningApp b;
  ASSERT_TRUE(b.state);
  const auto scenes_before = b.call("get_presets").at("presets").as_array().size();
  const boost::json::array hosts =
      asked_to_confirm(b.attempt("import_preset", {{"path", file.string()}}), "CONFIRMER_WEBHOOKS:");
  EXPECT_EQ(hosts, (boost::json::array{fmt::format("127.0.0.1:{}", hook.port())}));
  const boost::json::array actions = asked_to_confirm(
      b.attempt("import_preset", {{"path", file.string()}, {"acceptedHosts", hosts}}), "CONFIRMER_ACTIONS:");
  EXPECT_EQ(actions, (boost::json::array{fmt::format("« Saut » appuie sur F5 dans {}.exe", b.program),
                                         "« Dire » envoie à la console du jeu : say {pseudo} x{quantite}"}));
  EXPECT_TRUE(b.call("custom_games_list").as_array().empty()) << "nothing is stored before the user agreed";
  EXPECT_EQ(b.call("get_presets").at("presets").as_array().size(), scenes_before);

  const auto imported =
      b.call("import_preset", {{"path", file.string()}, {"acceptedHosts", hosts}, {"acceptedActions", actions}});
  ASSERT_TRUE(imported.is_object());
  b.connect_console(id, rcon.port(), "pw-b");
  const auto by_action = b.run_scene(imported, 3);
  ASSERT_EQ(by_action.size(), 3u);
  for (const auto& [action, report] : by_action) {
    EXPECT_EQ(report.at("game"), boost::json::value(id));
    EXPECT_EQ(report.at("status"), boost::json::value("applied")) << action << ": " << boost::json::serialize(report);
  }
  EXPECT_EQ(b.keys->events().size(), 2u);
  EXPECT_EQ(rcon.commands(), (std::vector<std::string>{"say SimViewer x1"}));
  EXPECT_EQ(hook.requests().size(), 1u);
}

// An imported custom game whose key action named no program sent Alt+F4 into whatever window was
// in front on a simulated gift, reported "applied". The import now asks consent for it, and such a
// game never gets keys: the action is reported not sent.
TEST(StateBuilder, ConsentFaultAnImportedGameThatNamesNoProgramNeverPressesKeys) {
  RunningApp app;
  ASSERT_TRUE(app.state);
  app.keys->set_focused("xterm");
  const std::string definition = R"("custom_game": {"id": "custom-touches", "name": "Touches", "exe": null,
      "actions": [{"id": "fermer", "name": "Fermer", "kind": {"type": "key", "binding": "Alt+F4", "hold_ms": 0}}]})";
  const fs::path file = app.s.dir / "touches.json";
  write_file(file, scene_file_text("custom-touches", {"fermer"}, definition));
  const boost::json::array actions =
      asked_to_confirm(app.attempt("import_preset", {{"path", file.string()}}), "CONFIRMER_ACTIONS:");
  EXPECT_EQ(actions, (boost::json::array{"« Fermer » appuie sur Alt+F4 (aucun programme indiqué : jamais envoyée)"}));
  EXPECT_TRUE(app.call("custom_games_list").as_array().empty());

  const auto imported = app.call("import_preset", {{"path", file.string()}, {"acceptedActions", actions}});
  ASSERT_TRUE(imported.is_object());
  const auto by_action = app.run_scene(imported, 1);
  ASSERT_EQ(by_action.count("fermer"), 1u);
  const auto& report = by_action.at("fermer");
  EXPECT_EQ(report.at("ok"), boost::json::value(false));
  EXPECT_EQ(report.at("message"), boost::json::value("aucun programme indiqué pour Touches : touche non envoyée"));
  EXPECT_TRUE(app.keys->events().empty());
}

// A custom game's "servertap" connection runs on the Minecraft link's ServerTap client.
TEST(StateBuilder, CustomGamesReachServerTapThroughTheMinecraftClient) {
  testing::FakeServerTapServer server("cle");
  StartEnv s;
  testing::TestStartup start{s.dir.path(), &s.runtime};
  const auto factory = minecraft::custom_game_servertap(start.ctx);
  ASSERT_TRUE(factory);
  const auto send = [&](const std::optional<std::string>& key) {
    auto sender = factory("127.0.0.1", server.port(), key);
    EXPECT_TRUE(sender) << sender.error();
    return s.runtime.run_blocking((*sender)->send("say salut"));
  };
  EXPECT_EQ(send("cle").value_or("?"), "ran: say salut");
  const auto refused = send("autre");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().refused) << refused.error().message;
  const auto invalid = factory("", 0, std::nullopt);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Adresse ServerTap invalide");
}

TEST(StateBuilder, RememberedModSettingsAreLoadedAndTheirWarningJoinsTheStartupWarnings) {
  StartEnv s;
  s.keep_link_code();
  write_file(s.data() / "mod_settings.json", R"({"demo": 3})");
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state);
  auto remembered = (*state)->owners->find_for_testing<mod_settings::ModSettingsStore>();
  ASSERT_TRUE(remembered);
  EXPECT_TRUE(remembered->remembered_for("demo").empty());
  EXPECT_EQ(remembered->file_path(), s.data() / "mod_settings.json");
  auto warnings = warnings_of(**state);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Le fichier mod_settings.json était illisible")) << warnings[0];
}

// A fan club level-up that the room announces during a live, from the fake webcast peer through
// the live the state builder starts, reaches the dock's level-up notices.
TEST(StateBuilder, ALevelUpAnnouncedInTheRoomReachesTheDock) {
  using namespace std::chrono_literals;
  namespace cw = castwell;
  cw::testing::FakeWebcastPeer peer;
  peer.set_room_answer(cw::testing::FakeHttpResponse::text(
      R"({"data":{"status":2,"title":"Live","user_count":5,"stats":{"like_count":12,"total_user":40},)"
      R"("id_str":"7123","owner":{"id_str":"9"}}})",
      200, "application/json"));
  StartEnv s;
  auto adapter = std::make_shared<tiktok::AdapterSettings>();
  adapter->sign_api_base = peer.http().url("/");
  adapter->network = peer.network();
  adapter->timings.signing_spacing = 0ms;
  s.env.test_overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, adapter);
  async::CancellationToken token;
  auto state = setup_state(s.env, token);
  ASSERT_TRUE(state) << state.error();
  auto overlays = (*state)->owners->find_for_testing<overlay_live::OverlaysState>();
  ASSERT_TRUE(overlays);
  auto ctx = s.command_context();
  ctx->blocking = s.runtime.blocking_pool();
  ASSERT_TRUE(s.runtime.run_blocking((*state)->commands.call(ctx, "connect_tiktok", {{"username", "streamer"}})));
  ASSERT_TRUE(peer.server().wait_for_connections(1, 20s));
  // The new live starts the dock afresh when its connection is seen; the level-up comes after.
  ASSERT_TRUE(testing::wait_until([&] { return overlays->dock.live.snapshot().epoch > 1; }, 20s));

  cw::WebcastBarrageMessage level_up;
  level_up.common.emplace() = tiktok::testing::common(501, 1'700'000'000'000);
  level_up.number_3 = tiktok::kBarrageTeamLevelUp;
  cw::BarrageRecord101& part = level_up.record_101.emplace();
  part.number_1 = 7;
  part.user.emplace() = tiktok::testing::user(42, "Léa");
  peer.server().push(cw::testing::messages_frame({cw::testing::message_entry(std::string(cw::protocol::kMethodBarrage),
                                                                             cw::wire::encode(level_up))}),
                     1);
  ASSERT_TRUE(testing::wait_until([&] { return !overlays->dock.live.snapshot().level_ups.empty(); }, 20s));
  const auto notices = overlays->dock.live.snapshot().level_ups;
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_EQ(notices[0].viewer_id, "42");
  EXPECT_EQ(notices[0].kind, overlay_live::DockLevelKind::Team);
  EXPECT_EQ(notices[0].to, 7U);
  EXPECT_EQ(notices[0].user.nick, "Léa");
  EXPECT_EQ(notices[0].at_ms, 1'700'000'000'000U);  // dated by the application's clock
  token.cancel();
}

// The live's settings for a test: signing on the fake peer, no spacing between signings, and a
// simulated live that closes a moment after its last gift.
std::shared_ptr<tiktok::AdapterSettings> test_live(castwell::testing::FakeWebcastPeer& peer) {
  using namespace std::chrono_literals;
  auto adapter = std::make_shared<tiktok::AdapterSettings>();
  adapter->sign_api_base = peer.http().url("/");
  adapter->network = peer.network();
  adapter->timings.signing_spacing = 0ms;
  adapter->timings.simulation_tail = 50ms;
  return adapter;
}

// The simulated live's closing paused a running subathon timer that follows the live, and nothing
// simulated ever resumed it; the status meanwhile said only "idle".
TEST(StateBuilder, ASimulatedLiveNeverPausesARunningTimerAndThePagesHearThatItRuns) {
  castwell::testing::FakeWebcastPeer peer;
  RunningApp app([&](SetupEnv& env) {
    env.test_overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, test_live(peer));
  });
  ASSERT_TRUE(app.state);
  const std::string timer(app.call("overlays_create", {{"kind", "timer"}}).at("id").as_string());
  app.call("overlays_game_control", {{"id", timer}, {"action", "start"}, {"apercu", false}});
  auto overlays = app.state->owners->find_for_testing<overlay_live::OverlaysState>();
  ASSERT_TRUE(overlays);
  const auto timer_status = [&]() -> std::optional<overlay_store::GameStatus> {
    const overlay_store::GameStatuses statuses = overlay_store::game_statuses(*overlays->stores->state.games);
    const auto found = statuses.find(timer);
    return found == statuses.end() ? std::nullopt : std::optional(found->second);
  };
  ASSERT_EQ(timer_status(), overlay_store::GameStatus::running);

  app.call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}, {"events", 1}, {"gapMs", 0}});
  const auto statuses = [&] {
    std::vector<std::string> seen;
    for (const auto& event : app.s.ui.named("zeza_status")) seen.push_back(boost::json::serialize(event.payload));
    return seen;
  };
  ASSERT_TRUE(testing::wait_until([&] { return statuses().size() >= 3; })) << statuses().size();
  EXPECT_EQ(statuses(), (std::vector<std::string>{R"({"state":"idle"})", R"({"state":"idle","simulating":true})",
                                                  R"({"state":"idle"})"}));
  EXPECT_EQ(timer_status(), overlay_store::GameStatus::running) << "the simulation's end paused the timer";
  EXPECT_EQ(app.call("get_zeza_status"), boost::json::parse(R"({"state":"idle"})"));
}

TEST(StateBuilder, TheStatusCommandAnswersThatASimulationRuns) {
  castwell::testing::FakeWebcastPeer peer;
  RunningApp app([&](SetupEnv& env) {
    env.test_overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, test_live(peer));
  });
  ASSERT_TRUE(app.state);
  // Two gifts ten minutes apart: the simulation runs until the test ends.
  app.call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}, {"events", 2}, {"gapMs", 600'000}});
  const boost::json::value simulating = boost::json::parse(R"({"state":"idle","simulating":true})");
  EXPECT_TRUE(testing::wait_until([&] { return app.call("get_zeza_status") == simulating; }));
}

// The overlay test was refused as "during a live" while the connection only retried (the
// platform unreachable, never connected): only a connected live keeps a test off the pages.
TEST(StateBuilder, AnOverlayTestIsNotHeldBackByAConnectionThatOnlyRetries) {
  castwell::testing::FakeWebcastPeer peer;
  RunningApp app([&](SetupEnv& env) {
    auto adapter = test_live(peer);
    adapter->network.site_root = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
    env.test_overrides.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, adapter);
  });
  ASSERT_TRUE(app.state);
  const std::string chat(app.call("overlays_create", {{"kind", "chat"}}).at("id").as_string());
  app.call("connect_tiktok", {{"username", "streamer"}});
  ASSERT_TRUE(testing::wait_until([&] { return app.call("get_zeza_status").at("state") == "reconnecting"; }));
  EXPECT_EQ(app.call("overlays_simulate", {{"id", chat}}), boost::json::value("pages"));
  app.call("disconnect_tiktok");
}

TEST(ResourceDir, BesideTheExecutableElseTheMissingFolderIsNamed) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  const fs::path exe = dir / "bin" / "trovalen-app";
  EXPECT_EQ(locate_resource_dir(exe).error(),
            "dossier des ressources introuvable (" + (dir / "bin" / "resources").string() + ")");
  EXPECT_EQ(locate_resource_dir(std::nullopt).error(),
            "dossier des ressources introuvable (emplacement du programme inconnu)");
  write_file(dir / "bin" / "resources", "not a folder");
  EXPECT_FALSE(locate_resource_dir(exe));
  fs::remove(dir / "bin" / "resources");
  fs::create_directories(dir / "bin" / "resources");
  EXPECT_EQ(locate_resource_dir(exe), dir / "bin" / "resources");
}

TEST(StateBuilder, DataFolderThatCannotBeCreatedStopsTheStart) {
  StartEnv s;
  write_file(s.dir / "AppData", "a file where the folder should be");
  EXPECT_FALSE(setup_state(s.env, async::CancellationToken()));
  s.env.app_data_dir.reset();
  EXPECT_FALSE(setup_state(s.env, async::CancellationToken()));
}

// A data folder the program could read but not write (its rights, a read-only disk, a full one)
// started without a word, then refused every change one by one. The start goes on (the live and
// the overlays need no writes) and says first which folder, why, and that nothing changed is kept.
TEST(StateBuilder, ADataFolderThatTakesNoWriteIsSaidFirstAndTheStartGoesOn) {
  struct Case {
    int code;
    const char* cause_and_advice;
  };
  const Case cases[] = {
      {EACCES, "accès refusé) : {} Donne à ton compte le droit d'écrire dans ce dossier."},
      {EROFS, "disque en lecture seule) : {} Rends le disque qui le porte accessible en écriture."},
      {ENOSPC, "plus de place sur le disque) : {} Libère de la place sur le disque qui le porte."},
      {EIO, "erreur de lecture ou d'écriture du disque) : {} Vérifie le disque qui le porte."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    StartEnv s;
    write_file(s.data() / "presets.json", "{ damaged");
    files::WriteFailureForTesting refused(s.data(), std::error_code(c.code, std::system_category()));
    testing::LogCapture logs;
    auto state = setup_state(s.env, async::CancellationToken());
    ASSERT_TRUE(state) << state.error();
    const auto warnings = warnings_of(**state);
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(
        warnings[0],
        fmt::format(fmt::runtime("Le dossier de données {} ne peut pas être écrit (" + std::string(c.cause_and_advice)),
                    s.data().string(),
                    "rien de ce que tu changes ne sera enregistré tant que Trovalen ZEZA ne pourra pas y "
                    "écrire. Le live et les overlays marchent quand même."));
    EXPECT_NE(warnings[1].find("presets.json"), std::string::npos) << "what the features say comes after";
    EXPECT_EQ(logs.find(spdlog::level::info, "Trovalen ZEZA ready; overlays on ").size(), 1u);
    EXPECT_FALSE(fs::exists(s.data() / ".trovalen-write-check"));
  }
}

// The overlay pages' pictures come from the stores the start-up built: the media library of the
// data folder, the gift catalogue and the badges embedded with the pages.
TEST(StateBuilder, TheOverlayServerServesTheLibraryMediaGiftPicturesAndTeamBadges) {
  StartEnv s;
  write_file(s.data() / "media" / "m-0123456789abcdef.png", "\x89PNG media");
  std::promise<std::uint16_t> bound;
  s.env.on_overlay_bound = [&bound](std::uint16_t port) { bound.set_value(port); };
  async::CancellationToken token;
  auto state = setup_state(s.env, token);
  ASSERT_TRUE(state) << state.error();
  auto port_ready = bound.get_future();
  ASSERT_EQ(port_ready.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::uint16_t port = port_ready.get();
  auto server = (*state)->owners->find_for_testing<overlay::OverlayServer>();
  auto catalogue = (*state)->owners->find_for_testing<gifts::GiftCatalogue>();
  ASSERT_TRUE(server && catalogue);
  catalogue->entries.with([](gifts::GiftEntries& entries) {
    entries[990001].id = 990001;
    entries[990001].image = gifts::image_data_url(gifts::ImageKind::gif, "GIF89a gift");
  });
  auto get = [&](std::string_view path) {
    return overlay::testing::http_request(port, "GET", "/k/" + server->link_code->load() + std::string(path),
                                          {{"Host", fmt::format("127.0.0.1:{}", port)}});
  };
  auto media = get("/o/media/m-0123456789abcdef.png");
  EXPECT_EQ(media.status, 200);
  EXPECT_EQ(media.body, "\x89PNG media");
  auto gift = get("/o/gift/990001");
  EXPECT_EQ(gift.header("Content-Type"), "image/gif");
  EXPECT_EQ(gift.body, "GIF89a gift");
  auto badge = get("/o/team-badge/12");
  EXPECT_EQ(badge.status, 200);
  EXPECT_EQ(badge.header("Content-Type"), "image/svg+xml");
  token.cancel();
}

// What a live of `viewers` viewers leaves in a store when the program crashes: a whole save, then
// a save that appends the last viewer's event to the change log. Every save of these stores keeps
// a log, whatever the size of their files.
constexpr change_log::FoldPolicy kAlwaysLog{
    .log_above_bytes = 0, .fold_divisor = 1'000'000, .fold_every_ms = 1'000'000'000};
constexpr int kCrashedViewers = 500;
const std::string kLastViewer = "dernier42";

ZezaEvent like_from(const std::string& id) { return testing::viewer_event(id, "v" + id, ZezaEventKind::Like{1, 0}); }

struct CrashedStore {
  const char* name;
  fs::path file;  // in the data folder
  std::function<void(const fs::path& data, const std::shared_ptr<ManualClock>& clock)> crash;
  // A day older than the days a store keeps: the start drops it, its log with it.
  bool day_dropped = false;
};

std::vector<CrashedStore> crashed_stores() {
  const auto points = [](const char* folder) {
    return [folder](const fs::path& data, const std::shared_ptr<ManualClock>& clock) {
      auto store = points::open_points_store(data / folder, clock, clock, "Points", kAlwaysLog).store;
      points::begin_zeza(*store, "host");
      for (int i = 0; i < kCrashedViewers; ++i) points::award_points(*store, {std::to_string(7'000 + i), "v", {}}, 3);
      ASSERT_TRUE(points::points_store_save(*store, false));
      clock->advance(10'000);
      points::award_points(*store, {kLastViewer, "dernier", {}}, 5);
      ASSERT_TRUE(points::points_store_save(*store, false));
    };
  };
  // The same crash on the last day of the week before: a start reads only the days around today.
  const auto week_before = [](auto crash) {
    return [crash](const fs::path& data, const std::shared_ptr<ManualClock>& clock) {
      const std::uint64_t now = clock->now_ms();
      clock->set(now - 8 * 86'400'000ull);
      crash(data, clock);
      clock->set(now);
    };
  };
  // The same crash months before the start (a live of the spring, a start in the winter).
  const auto months_before = [](auto crash) {
    return [crash](const fs::path& data, const std::shared_ptr<ManualClock>& clock) {
      const std::uint64_t now = clock->now_ms();
      clock->set(now - 200 * 86'400'000ull);
      crash(data, clock);
      clock->set(now);
    };
  };
  const auto stats_crash = [](const fs::path& data, const std::shared_ptr<ManualClock>& clock) {
    auto stats = stats::StatsStore::load(data, clock, clock, {}, kAlwaysLog).store;
    stats->begin_zeza_board("host");
    for (int i = 0; i < kCrashedViewers; ++i) stats->record_zeza_stats(like_from(std::to_string(7'000 + i)));
    ASSERT_TRUE(stats->save_zeza_stats());
    clock->advance(10'000);
    stats->record_zeza_stats(like_from(kLastViewer));
    ASSERT_TRUE(stats->save_zeza_stats());
  };
  // 1,700,000,000,000 ms is Tuesday 14 November 2023: eight days before is the Monday before,
  // 200 days before Friday 28 April.
  return {
      {"statistiques, jour d'il y a des mois", fs::path("stats") / "days" / "2023-04-28.json",
       months_before(stats_crash), true},
      {"points, jour d'il y a des mois", fs::path("points") / "days" / "2023-04-28.json",
       months_before(points("points")), true},
      {"tapotages, jour d'il y a des mois", fs::path("taps") / "days" / "2023-04-28.json",
       months_before(points("taps")), true},
      {"statistiques, jour de la semaine d'avant", fs::path("stats") / "days" / "2023-11-06.json",
       week_before(stats_crash)},
      {"points, jour de la semaine d'avant", fs::path("points") / "days" / "2023-11-06.json",
       week_before(points("points"))},
      {"statistiques", fs::path("stats") / "zeza.json", stats_crash},
      {"points", fs::path("points") / "zeza.json", points("points")},
      {"tapotages", fs::path("taps") / "zeza.json", points("taps")},
      {"profils des spectateurs", "viewer-profiles.json",
       [](const fs::path& data, const std::shared_ptr<ManualClock>& clock) {
         auto profiles = stats::ViewerProfiles::load(data / "viewer-profiles.json", clock, kAlwaysLog).profiles;
         profiles->begin_zeza("host");
         for (int i = 0; i < kCrashedViewers; ++i) profiles->record_presence(like_from(std::to_string(7'000 + i)));
         ASSERT_TRUE(profiles->save_viewer_profiles(false));
         clock->advance(10'000);
         profiles->record_presence(like_from(kLastViewer));
         ASSERT_TRUE(profiles->save_viewer_profiles(false));
       }},
      {"cadeaux des spectateurs", fs::path("gift-tallies") / "viewers.json",
       [](const fs::path& data, const std::shared_ptr<ManualClock>& clock) {
         auto gifts = giftboards::load_gift_boards(data, clock, clock).state;
         gifts->tallies.with([](giftboards::TallyState& t) { t.fold_policy = kAlwaysLog; });
         for (int i = 0; i < kCrashedViewers; ++i)
           giftboards::count_zeza_gift(*gifts,
                                       testing::viewer_event(std::to_string(7'000 + i), "v", testing::gift(1, 1)));
         giftboards::flush_tallies(*gifts);
         clock->advance(10'000);
         giftboards::count_zeza_gift(*gifts, testing::viewer_event(kLastViewer, "dernier", testing::gift(1, 1)));
         giftboards::flush_tallies(*gifts);
       }},
  };
}

// Mended: a normal stop folded the logs of the stores that changed, but the viewer profiles kept
// theirs when nothing had changed since the start that replayed it (6.7 MB after a crashed busy
// live), so every later start read it again and an older version opened on the folder lost what
// it held; the log of a day a start does not read (the week before's) stayed too, and so did the
// log of a day months old, whose file the start had dropped (22.8 MB after a crashed live of
// March, started in December). Now the stop leaves every log without records, the file holding
// what the log held, and a dropped day goes with its log; a stop during a live leaves no open
// visit in the profiles' log either.
TEST(Exit, StopFaultALogLeftByACrashWasKeptByAStopWhoseStoreHadNotChanged) {
  for (const bool visit_open_at_stop : {false, true}) {
    for (const CrashedStore& crashed : crashed_stores()) {
      if (visit_open_at_stop && crashed.file != "viewer-profiles.json") continue;
      SCOPED_TRACE(::testing::Message() << crashed.name << (visit_open_at_stop ? ", visit open at the stop" : ""));
      StartEnv s;
      auto clock = std::dynamic_pointer_cast<ManualClock>(s.env.clock);
      ASSERT_TRUE(clock);
      crashed.crash(s.data(), clock);
      const fs::path file = s.data() / crashed.file;
      ASSERT_GT(change_log::logged_records(file), 0u) << "the crash leaves the last viewer in the log";
      ASSERT_EQ(testing::read_file(file).find(kLastViewer), std::string::npos);

      async::CancellationToken token;
      auto state = setup_state(s.env, token);
      ASSERT_TRUE(state) << state.error();
      std::uint64_t watched = 0;
      if (visit_open_at_stop) {
        // A viewer present when the program stops: their visit is open. The live task's first
        // report (idle, which closes the visits) has reached the stores first.
        ASSERT_TRUE(testing::wait_until(
            [&] { return (*state)->zeza_state->with([](const auto& status) { return status.has_value(); }); }));
        clock->advance(60'000);
        auto profiles = (*state)->owners->find_for_testing<stats::ViewerProfiles>();
        ASSERT_TRUE(profiles);
        profiles->record_presence(like_from("7001"));
        ASSERT_TRUE(profiles->save_viewer_profiles(false));
        watched = profiles->get_profile("7001")->watch_ms;
        clock->advance(60'000);
      }
      run_exit_sequence(*state, token, s.runtime);

      if (crashed.day_dropped) {
        EXPECT_FALSE(fs::exists(file)) << "a day past those kept is dropped";
        EXPECT_FALSE(fs::exists(change_log::log_path(file))) << "its log with it";
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
          EXPECT_FALSE(entry.path().filename().string().starts_with(file.stem().string()))
              << entry.path() << ": nothing of the day stays, set aside or not";
        }
      } else {
        EXPECT_NE(testing::read_file(file).find(kLastViewer), std::string::npos) << "what the log held is in the file";
      }
      for (const auto& entry : fs::recursive_directory_iterator(s.data())) {
        const fs::path& path = entry.path();
        if (path.extension() != ".log" || path.stem().extension() != ".json") continue;
        EXPECT_EQ(change_log::logged_records(fs::path(path).replace_extension()), 0u) << path;
      }
      if (visit_open_at_stop) {
        // The visit was credited up to the stop.
        auto read_back = stats::ViewerProfiles::load(file, clock).profiles;
        EXPECT_EQ(read_back->get_profile("7001")->watch_ms, watched + 60'000);
      }
    }
  }
}

// After a stop that could not write `unwritten`: it keeps what its log held, and every other of
// `files` holds the last viewer.
void expect_saved_but(const std::vector<fs::path>& files, const fs::path& unwritten) {
  for (const fs::path& file : files) {
    if (file == unwritten) {
      EXPECT_TRUE(change_log::holds_logged_records(file)) << "what could not be written stays in the log";
      continue;
    }
    EXPECT_NE(testing::read_file(file).find(kLastViewer), std::string::npos) << file;
  }
}

// The stop's warnings of a failed save, in the order logged.
std::vector<std::string> save_warnings(const testing::LogCapture& logs) {
  std::vector<std::string> warnings;
  for (const auto& line : logs.lines()) {
    if (line.level == spdlog::level::warn && line.message.starts_with("enregistrement"))
      warnings.push_back(line.message);
  }
  return warnings;
}

// Every store crashed at once, but those whose day the start drops; their files.
std::vector<fs::path> crash_every_kept_store(StartEnv& s, const std::shared_ptr<ManualClock>& clock) {
  std::vector<fs::path> files;
  for (const CrashedStore& crashed : crashed_stores()) {
    if (crashed.day_dropped) continue;
    SCOPED_TRACE(crashed.name);
    crashed.crash(s.data(), clock);
    files.push_back(s.data() / crashed.file);
  }
  return files;
}

// The stop writes the stores side by side. After a crash of every store at once (the week
// before's days too), the real state's exit folds every log into its file, and a store whose
// file cannot be written (its temporary taken by a folder) is warned of in each pass while the
// others are still written; the exit ends.
TEST(Exit, AStopSideBySideFoldsEveryStoreAndWarnsOfTheOneItCannotWrite) {
  StartEnv s;
  auto clock = std::dynamic_pointer_cast<ManualClock>(s.env.clock);
  ASSERT_TRUE(clock);
  std::vector<fs::path> files = crash_every_kept_store(s, clock);
  for (const fs::path& file : files) ASSERT_TRUE(change_log::holds_logged_records(file)) << file;
  const fs::path unwritable = s.data() / "taps" / "zeza.json";
  fs::create_directories(fs::path(unwritable) += ".tmp");

  async::CancellationToken token;
  auto state = setup_state(s.env, token);
  ASSERT_TRUE(state) << state.error();
  testing::LogCapture logs;
  run_exit_sequence(*state, token, s.runtime);

  expect_saved_but(files, unwritable);
  for (const auto& entry : fs::recursive_directory_iterator(s.data())) {
    const fs::path& path = entry.path();
    if (path.extension() != ".log" || path.stem().extension() != ".json") continue;
    const fs::path file = fs::path(path).replace_extension();
    if (file != unwritable) {
      EXPECT_FALSE(change_log::holds_logged_records(file)) << path;
    }
  }
  std::vector<std::string> warnings = save_warnings(logs);
  for (std::string& line : warnings) line = line.substr(0, line.find(" : ") + 3);
  EXPECT_EQ(warnings, (std::vector<std::string>{"enregistrement des tapotages impossible : ",
                                                "enregistrement final des tapotages impossible : "}));
}

// Mended: at the stop, the statistics and the points write their live file while their days are
// written on a thread of their own; a throw from the live file's write left that thread joinable
// as it unwound, which ended the process (std::terminate), and every store of the other lanes
// went unsaved. Now the throw is the store's failed save, warned of in each pass: its days are
// written all the same, and so is every other store.
TEST(Exit, StopFaultAThrowFromALiveFileWhileItsDaysWereWrittenEndedTheProcess) {
  const std::vector<std::pair<const char*, fs::path>> throwing = {
      {"enregistrement des statistiques impossible : ", fs::path("stats") / "zeza.json"},
      {"enregistrement des points impossible : ", fs::path("points") / "zeza.json"},
  };
  for (const auto& [warning, live_file] : throwing) {
    SCOPED_TRACE(live_file.string());
    StartEnv s;
    auto clock = std::dynamic_pointer_cast<ManualClock>(s.env.clock);
    ASSERT_TRUE(clock);
    std::vector<fs::path> files = crash_every_kept_store(s, clock);
    const fs::path live = s.data() / live_file;
    // Today's day of the same store, written beside its live file.
    const fs::path today = live.parent_path() / "days" / "2023-11-14.json";
    ASSERT_TRUE(change_log::holds_logged_records(today));
    files.push_back(today);

    async::CancellationToken token;
    auto state = setup_state(s.env, token);
    ASSERT_TRUE(state) << state.error();
    testing::LogCapture logs;
    {
      files::WriteThrowForTesting throws(fs::path(live) += ".tmp");
      run_exit_sequence(*state, token, s.runtime);
    }

    expect_saved_but(files, live);
    for (const fs::path& file : files) {
      if (file != live) {
        EXPECT_FALSE(change_log::holds_logged_records(file)) << file;
      }
    }
    const std::vector<std::string> warnings = save_warnings(logs);
    // One warning in each pass, the throw's text in it.
    const std::string final_warning = std::string(warning).insert(std::string_view("enregistrement ").size(), "final ");
    ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(warnings[0].starts_with(warning)) << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with(final_warning)) << warnings[1];
    for (const std::string& line : warnings)
      EXPECT_TRUE(line.ends_with("écriture interrompue par une erreur inattendue (test)")) << line;
  }
}

TEST(Exit, CancelsTheTokenWithOrWithoutState) {
  async::CancellationToken token;
  async::Runtime runtime;
  run_exit_sequence(nullptr, token, runtime);
  EXPECT_TRUE(token.is_cancelled());
}

TEST(CommandRegistry, EveryCommandOfTheFoundationIsRegistered) {
  StartEnv s;
  auto state = setup_state(s.env, async::CancellationToken());
  ASSERT_TRUE(state);
  const auto& table = (*state)->commands;
  const std::vector<std::string> names = {
      "get_settings",
      "set_close_to_tray",
      "set_tests_on_pages",
      "get_startup_warnings",
      "close_startup_warning",
      "open_ldplayer",
      "open_mumu",
      "get_gifts",
      "refresh_gifts",
      "get_gifts_status",
      "tiktok_account_status",
      "tiktok_login_start",
      "tiktok_login_poll",
      "tiktok_login_cancel",
      "tiktok_logout",
      "set_tiktok_username",
      "set_auto_connect",
      "connect_tiktok",
      "disconnect_tiktok",
      "get_zeza_status",
      "simulate_zeza",
      "watch_game_startup",
      "get_autostart",
      "set_autostart",
      "get_presets",
      "create_preset",
      "rename_preset",
      "duplicate_preset",
      "delete_preset",
      "set_active_preset",
      "reorder_presets",
      "save_preset_rules",
      "export_preset",
      "import_preset",
      "test_action",
      "get_catalogs",
      "mod_settings_get",
      "mod_settings_set",
      "custom_games_list",
      "custom_game_create",
      "custom_game_update",
      "custom_game_delete",
      "custom_game_set_rcon",
      "custom_game_set_rcon_password",
      "custom_game_test_action",
      "custom_game_test_rcon",
      "get_overlay_status",
      "overlay_check_links",
      "overlay_fix_links",
      "overlay_new_link_code",
      "overlay_diag",
      "overlay_older_install",
      "overlay_view_reports",
      "overlay_simulate",
      "overlay_preview_clear",
      "sounds_list",
      "sounds_import",
      "sounds_rename",
      "sounds_data_url",
      "sounds_users",
      "sounds_delete",
      "sounds_status",
      "sounds_set_muted",
      "sounds_test",
      "sounds_preview",
      "sounds_preview_stop",
      "sounds_output_test",
      "sounds_output_devices",
      "sounds_set_output_device",
      "media_list",
      "media_import",
      "media_rename",
      "media_users",
      "media_delete",
      "myinstants_search",
      "myinstants_preview",
      "myinstants_add",
      "overlays_list",
      "overlays_create",
      "overlays_update",
      "overlays_duplicate",
      "overlays_delete",
      "overlays_reorder",
      "overlays_export",
      "overlays_import",
      "overlay_styles_list",
      "overlay_templates_list",
      "overlay_styles_save",
      "overlay_styles_rename",
      "overlay_styles_delete",
      "overlay_styles_apply_all",
      "overlays_game_statuses",
      "overlays_game_control",
      "overlays_goal_reset",
      "overlays_goal_test_celebration",
      "overlays_goal_test_links",
      "overlays_launch",
      "overlays_jar_empty",
      "overlays_valorant_reset",
      "overlays_valorant_agents",
      "valorant_key_status",
      "valorant_key_set",
      "overlays_win_reset",
      "overlays_simulate",
      "overlays_preview_look",
      "dock_test",
      "overlays_word_board_reset",
      "overlays_word_board_start_round",
      "minecraft_get_config",
      "minecraft_set_config",
      "minecraft_set_secret",
      "minecraft_test",
      "minecraft_list_actions",
      "minecraft_save_action",
      "minecraft_delete_action",
      "minecraft_restore_defaults",
      "minecraft_test_action",
      "game_pack_status",
      "game_pack_check",
      "game_pack_allow_zeza",
      "game_pack_cancel",
      "game_pack_uninstall",
      "game_pack_install",
      "reset_stats",
      "get_stats_overview",
      "set_zeza_boost",
      "list_lives",
      "get_zeza_detail",
      "get_top_donors",
      "backstage_preview",
      "backstage_apply",
      "points_board",
      "points_search",
      "points_reset",
      "taps_reset",
      "viewer_remove",
      "viewer_restore",
      "viewer_set_value",
      "points_scale",
      "classement_board",
      "export_viewers_csv",
      "tik360_preview",
      "tik360_replace",
      "tik360_launch_reader",
      "tik360_fetch",
      "tik360_fetch_cancel",
      "tik360_fetch_journal",
      "tik360_fetch_replace",
      "gift_boards_tik360_fetch",
      "gift_boards_tik360_apply",
      "gift_boards_get",
      "gift_boards_set_settings",
      "gift_boards_add",
      "gift_boards_update",
      "gift_boards_delete",
      "gift_boards_show",
      "gift_boards_gifts_seen",
      "gift_boards_tik360_history",
      "tts_get_config",
      "tts_set_config",
      "tts_voices",
      "tts_test",
      "tts_preview_voice",
      "tts_skip",
      "tts_status",
      "tts_packs",
      "tts_voice_download_status",
      "tts_voice_download_start",
      "tts_accept_supertonic_terms",
      "creations_list",
      "creations_create",
      "creations_rename",
      "creations_duplicate",
      "creations_add_win",
      "creations_add_page",
      "creations_delete",
      "creations_delete_tile",
      "creations_set_game",
      "creations_save",
      "creations_add_image",
      "creations_add_image_data",
      "creations_image_data",
      "creations_copy_pictures",
      "creations_grid_cases",
      "cutout_status",
      "cutout_install",
      "cutout_mask",
      "livefest_get",
      "livefest_add",
      "livefest_update",
      "livefest_delete",
      "livefest_reset_ball",
      "livefest_test_burst",
      "get_news",
      "screens_list",
      "screens_create",
      "screens_rename",
      "screens_set_simultaneous",
      "screens_set_gap",
      "screens_delete",
      "screens_update_item",
      "screens_delete_item",
      "screens_move_item",
      "screens_test",
      "screens_add_effect",
      "screens_add_irl",
      "screens_add_files",
      "screens_queue_status",
      "screens_queue_view",
      "screens_clear_queue",
      "screens_remove_queued",
      "gift_fx_list",
      "gift_fx_preview",
      "gift_fx_set_gift",
      "gift_fx_set_all",
      "gift_fx_set_settings",
      "gift_fx_set_predownload",
      "gift_fx_cache_info",
      "gift_fx_clear_cache",
      "gift_fx_progress",
      "gift_fx_retry",
      "gift_fx_test",
      "gift_fx_queue_status",
      "gift_fx_clear_queue",
      "gift_fx_set_screen",
      "gift_fx_diag",
      "list_mods",
      "set_mod_force_send",
      "set_game_folder",
      "launch_mod_game",
      "launch_own_game",
      "launch_mod_companion",
      "stop_mod_companion",
      "stop_mod_server",
      "install_mod",
      "uninstall_mod",
      "dock_profiles_get",
      "dock_profile_save",
      "dock_profile_delete",
      "dock_profile_apply",
      "dock_profile_set_float",
      "dock_open_in_browser",
      "dock_profile_export",
      "dock_profile_read_file",
      "shares_list",
      "shares_mine",
      "share_unshare",
      "share_report",
      "share_me",
      "share_oversized",
      "share_publish",
      "share_adopt",
      "share_mod_import",
      "share_mod_save",
      "share_mod_list",
      "share_mod_decide",
      "share_mod_undo",
      "share_mod_preview",
      "share_moderating",
      "library_list",
      "library_add",
      "library_edit",
      "library_delete",
      "library_image",
      "library_read_file",
      "scene_share_code",
      "scene_import_code",
      "scene_board",
      "scene_board_save",
      "scene_board_set_image",
      "scene_board_clear_image",
      "screen_legend",
      "screen_legend_save",
      "dock_float_status",
      "dock_float_open",
      "dock_float_close",
      "dock_float_set_locked",
      "dock_float_set_settings",
      "dock_float_reset_position",
      "irl_status",
      "irl_set_on",
      "irl_set_monitor",
      "irl_wipe",
      "irl_monitors",
      "irl_catalog",
  };
  for (const std::string& name : names) EXPECT_TRUE(table.contains(name)) << name;
  EXPECT_EQ(table.size(), names.size()) << "every feature registers its commands from its own setup";
}

}  // namespace
}  // namespace trovalen

namespace trovalen {
namespace {

namespace bj = boost::json;

// Through the real program and the share server: a creation published from one data folder is
// listed as the user's own and adopted with its picture in another, whose adoption survives a
// restart; a library picture reaches the overlay pages at /o/bib/.
TEST(StateBuilder, ACreationTravelsByTheShareServerAndLibraryPicturesReachTheOverlayPages) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24);
  testing::FakeShareServer server;
  server.add_library_item({{"id", "i1"}, {"file", "b-0123456789ab.png"}, {"name", "Chat"}, {"game", "timer"}}, png);
  auto options = std::make_shared<sharing::ShareServerOptions>();
  options->base = server.base();
  options->client = server.client_options();
  const auto prepare = [&](SetupEnv& env) {
    env.test_overrides.set<const sharing::ShareServerOptions>(sharing::kShareServerService, options);
  };

  std::string id;
  {
    RunningApp a(prepare);
    ASSERT_TRUE(a.state);
    const std::string key(a.call("creations_create", {{"name", "Page"}, {"format", "paysage"}}).at("key").as_string());
    write_file(a.s.dir / "photo.png", png);
    const std::string file(
        a.call("creations_add_image", {{"key", key}, {"path", (a.s.dir / "photo.png").string()}}).as_string());
    creations::Creation page{.key = key, .name = "Page"};
    page.elements.push_back({.id = "e0000001", .kind = {creations::ImageKind{.file = file}}});
    a.call("creations_save", {{"creation", json::to_json(page)}});
    const auto info = a.call("share_publish",
                             {{"key", key}, {"title", "Mon overlay"}, {"games", bj::array{"tous"}}, {"author", "moi"}});
    id = std::string(info.at("id").as_string());
    const auto mine = a.call("shares_mine");
    ASSERT_EQ(mine.as_array().size(), 1u);
    EXPECT_EQ(mine.at(0).at("creation"), bj::value(key));
  }

  RunningApp b(prepare);
  ASSERT_TRUE(b.state);
  const auto adopted = b.call("share_adopt", {{"id", id}});
  const std::string copy_key(adopted.at("key").as_string());
  const std::string copy_file(adopted.at("elements").at(0).at("kind").at("file").as_string());
  EXPECT_EQ(testing::read_file(b.s.data() / "creation-images" / copy_key / copy_file), png);

  ASSERT_TRUE(testing::wait_until([&] { return b.overlay_port.load() != 0; }));
  const std::uint16_t port = b.overlay_port.load();
  auto overlay = b.state->owners->find_for_testing<overlay::OverlayServer>();
  ASSERT_TRUE(overlay);
  auto picture =
      overlay::testing::http_request(port, "GET", "/k/" + overlay->link_code->load() + "/o/bib/b-0123456789ab.png",
                                     {{"Host", fmt::format("127.0.0.1:{}", port)}});
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.header("Content-Type"), "image/png");
  EXPECT_EQ(picture.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(picture.body, png);

  // partages.json keeps the adoption across a restart: adopting again asks nothing.
  b.token.cancel();
  const std::size_t asked = server.requests().size();
  async::CancellationToken again;
  auto restarted = setup_state(b.s.env, again);
  ASSERT_TRUE(restarted) << restarted.error();
  auto answer = b.s.runtime.run_blocking((*restarted)->commands.call(b.ctx, "share_adopt", bj::object{{"id", id}}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("key"), bj::value(copy_key));
  EXPECT_EQ(server.requests().size(), asked);
  again.cancel();
}

// A custom game's scene travels from one data folder to another by its share code: the other PC
// is asked to confirm the web hooks' hosts (a loopback host named as it is), then the scene, its
// game and its rules arrive.
TEST(StateBuilder, ASceneTravelsByItsShareCodeWithItsWebHooksConfirmed) {
  testing::FakeShareServer server;
  auto options = std::make_shared<sharing::ShareServerOptions>();
  options->base = server.base();
  options->client = server.client_options();
  const auto prepare = [&](SetupEnv& env) {
    env.test_overrides.set<const sharing::ShareServerOptions>(sharing::kShareServerService, options);
  };
  testing::FakeHttpServer hook;
  std::string code;
  std::string game;
  {
    RunningApp a(prepare);
    ASSERT_TRUE(a.state);
    game = make_custom_game(a, hook.url("/hook"));
    const fs::path scene = a.s.dir / "scene.json";
    write_file(scene, scene_file_text(game, {"hook"}));
    const auto made = a.call("import_preset", {{"path", scene.string()}});
    const auto shared = a.call("scene_share_code", {{"id", made.at("id")}});
    code = std::string(shared.at("code").as_string());
    EXPECT_FALSE(shared.as_object().contains("notes"));
  }
  RunningApp b(prepare);
  ASSERT_TRUE(b.state);
  const auto scenes_before = b.call("get_presets").at("presets").as_array().size();
  const std::string typed = code.substr(0, 4) + "-" + code.substr(4);
  const bj::array hosts = asked_to_confirm(b.attempt("scene_import_code", {{"code", typed}}), "CONFIRMER_WEBHOOKS:");
  EXPECT_EQ(hosts, (bj::array{fmt::format("127.0.0.1:{}", hook.port())}));
  EXPECT_TRUE(b.call("custom_games_list").as_array().empty());
  EXPECT_EQ(b.call("get_presets").at("presets").as_array().size(), scenes_before);
  const bj::array actions = asked_to_confirm(
      b.attempt("scene_import_code", {{"code", typed}, {"acceptedHosts", hosts}}), "CONFIRMER_ACTIONS:");
  EXPECT_EQ(actions.size(), 2u);
  EXPECT_TRUE(b.call("custom_games_list").as_array().empty());
  const auto imported =
      b.call("scene_import_code", {{"code", typed}, {"acceptedHosts", hosts}, {"acceptedActions", actions}});
  ASSERT_TRUE(imported.is_object());
  EXPECT_EQ(imported.at("game"), bj::value(game));
  EXPECT_EQ(b.call("get_presets").at("presets").as_array().size(), scenes_before + 1);
  EXPECT_EQ(b.call("custom_games_list").as_array().size(), 1u);
  EXPECT_EQ(b.attempt("scene_import_code", {{"code", "pas un code"}}).error(),
            "Ce code n'est pas un code de scène (8 caractères, ex. 7K4M-Q2XA).");
}

// The commands that read a file their arguments name, each with its arguments around the path.
struct NamedFileCommand {
  std::string name;
  std::function<bj::object(const std::string&)> args;
};

std::vector<NamedFileCommand> named_file_commands(RunningApp& a) {
  const std::string screen(a.call("screens_create", {{"name", "Écran"}}).as_array().back().at("id").as_string());
  const auto path_only = [](const std::string& path) { return bj::object{{"path", path}}; };
  return {
      {"screens_add_files",
       [screen](const std::string& p) {
         return bj::object{{"id", screen}, {"paths", bj::array{p}}};
       }},
      {"creations_add_image",
       [](const std::string& p) {
         return bj::object{{"key", "k"}, {"path", p}};
       }},
      {"library_read_file", path_only},
      {"scene_board_set_image",
       [](const std::string& p) {
         return bj::object{{"id", "s"}, {"rule", "r"}, {"path", p}};
       }},
      {"dock_profile_read_file", path_only},
      {"tik360_preview", path_only},
      {"tik360_replace",
       [](const std::string& p) {
         return bj::object{{"path", p}, {"fingerprint", "00"}};
       }},
      {"backstage_preview", path_only},
      {"backstage_apply",
       [](const std::string& p) {
         return bj::object{{"path", p}, {"mapping", {{"impressions", 0}}}, {"overwrite", false}};
       }},
      {"media_import", path_only},
      {"sounds_import", path_only},
      {"import_preset", path_only},
      {"overlays_import", path_only},
  };
}

// The refusal a named-file command gave for `path` (empty when it took the file).
std::string named_file_refusal(RunningApp& a, const NamedFileCommand& command, const std::string& path) {
  const commands::CommandResult answer = a.attempt(command.name, command.args(path));
  if (command.name == "screens_add_files") {
    // Each file of the list is refused on its own, the others still added.
    if (answer && !answer->at("refused").as_array().empty())
      return std::string(answer->at("refused").at(0).as_string());
    return {};
  }
  return answer ? std::string() : answer.error();
}

// Commands that read a file their arguments name each had their own rule: one was open to every
// window, folders and devices were "too heavy", links were followed by some and refused by others.
// One rule now holds for all of them: the main window only, a regular file that is not itself a
// symbolic link (the folders on the way are followed: a home folder may be one), and the same
// French refusal whichever command reads it.
TEST(CommandRegistry, FileRuleFaultEachCommandReadingANamedFileHadItsOwnRule) {
  RunningApp a;
  ASSERT_TRUE(a.state);
  const fs::path dir = a.s.dir / "choisis";
  fs::create_directories(dir / "dossier");
  write_file(dir / "vrai.png", "x");
  fs::create_symlink(dir / "vrai.png", dir / "lien.png");
  ASSERT_EQ(::mkfifo((dir / "tube").c_str(), 0600), 0);

  const auto not_a_file = [](std::string_view name) {
    return fmt::format("« {} » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.", name);
  };
  const auto link = [](std::string_view name) {
    return fmt::format("« {} » passe par un lien symbolique : choisis le fichier lui-même.", name);
  };
  const std::vector<std::pair<fs::path, std::string>> files = {
      {dir / "dossier", not_a_file("dossier")},
      {"/dev/zero", not_a_file("zero")},
      {dir / "tube", not_a_file("tube")},
      {dir / "lien.png", link("lien.png")},
      {dir / "absent.png", "Fichier introuvable : « absent.png »."},
  };

  const auto commands = named_file_commands(a);
  for (const NamedFileCommand& command : commands) {
    EXPECT_TRUE(a.state->commands.main_window_only(command.name)) << command.name << " from another window";
    for (const auto& [path, refusal] : files) {
      EXPECT_EQ(named_file_refusal(a, command, path.string()), refusal) << command.name << " " << path.string();
    }
  }
  EXPECT_FALSE(a.state->commands.main_window_only("screens_create"));
}

// A relative path was read from the program's working directory (the interface only passes the
// full paths of its dialogs), and a system error stayed English inside the French sentence
// (« Fichier « f.png » illisible (File name too long). »): every named-file command refuses a
// relative path, even one that names a file there, and words the cause in French.
TEST(CommandRegistry, RegressionNamedFileCommandsRefuseARelativePathAndWordTheCauseInFrench) {
  RunningApp a;
  ASSERT_TRUE(a.state);
  fs::create_directories(a.s.dir / "choisis");
  write_file(a.s.dir / "choisis" / "vrai.png", "x");
  struct BackToBefore {
    fs::path before = fs::current_path();
    ~BackToBefore() { fs::current_path(before); }
  } back;
  fs::current_path(a.s.dir.path());
  const std::string long_name(300, 'n');
  const std::pair<std::string, std::string> files[] = {
      {"choisis/vrai.png",
       "Chemin incomplet : « choisis/vrai.png » ; choisis le fichier dans la fenêtre de choix (un chemin complet "
       "commence par « / »)."},
      {"./choisis/vrai.png",
       "Chemin incomplet : « ./choisis/vrai.png » ; choisis le fichier dans la fenêtre de choix (un chemin complet "
       "commence par « / »)."},
      {(a.s.dir / "choisis" / long_name).string(),
       fmt::format("Fichier « {}… » illisible (nom trop long).", std::string(260, 'n'))},
  };
  for (const NamedFileCommand& command : named_file_commands(a)) {
    for (const auto& [path, refusal] : files) {
      EXPECT_EQ(named_file_refusal(a, command, path), refusal) << command.name << " " << path;
    }
  }
}

}  // namespace
}  // namespace trovalen

namespace trovalen {
namespace {

namespace bj = boost::json;

// A file as folder_state tells it: its rights, owner, size and a digest of its bytes.
std::string file_state(unsigned mode, unsigned owner, unsigned group, const std::string& bytes) {
  return fmt::format("file {:o} {}:{} {} bytes #{:016x}", mode, owner, group, bytes.size(),
                     std::hash<std::string>{}(bytes));
}

// What a folder holds, entry by entry, links not followed: a file's rights, owner and bytes, a
// link's target, a folder.
std::map<std::string, std::string> folder_state(const fs::path& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0) << entry.path();
    std::string& seen = state[fs::relative(entry.path(), folder).string()];
    if (S_ISLNK(info.st_mode)) {
      seen = "link to " + fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      seen = file_state(info.st_mode & 07777, info.st_uid, info.st_gid, testing::read_file(entry.path()));
    } else {
      seen = "folder";
    }
  }
  return state;
}

// The arguments that make each command that writes a file its arguments name write it (what it
// writes made in the data folder first), around the path.
std::map<std::string, std::function<bj::object(const std::string&)>> writing_command_args(RunningApp& a) {
  const bj::value scene = a.call("create_preset", {{"game", "minecraft"}, {"name", "À exporter"}});
  const bj::value overlay = a.call("overlays_create", {{"kind", "score"}, {"name", "Mon score"}});
  const bj::value profile = a.call("dock_profile_save", {{"profile", {{"name", "Mon dock"}}}});
  return {
      {"export_preset",
       [id = scene.at("id")](const std::string& p) {
         return bj::object{{"id", id}, {"path", p}};
       }},
      {"overlays_export",
       [id = overlay.at("id")](const std::string& p) {
         return bj::object{{"id", id}, {"path", p}};
       }},
      {"dock_profile_export",
       [id = profile.at(1)](const std::string& p) {
         return bj::object{{"id", id}, {"path", p}};
       }},
      {"export_viewers_csv",
       [](const std::string& p) {
         return bj::object{{"path", p}, {"periode", "toujours"}};
       }},
  };
}

// The commands that write a file their arguments name passed the page's text to the file layer:
// a relative path was written relative to wherever the program was started, "/etc/passwd\0.json"
// wrote /etc/passwd, any file the account could write was replaced (through a symbolic link, or
// the link replaced by a file), a private file came out readable by everyone, and an export over
// an earlier one left a ".bak" beside it. One rule now holds for every command the table marks
// as writing one (found there, not listed here): only a file the main window's save dialog
// returned, never a symbolic link, written whole with the replaced file's rights and owner kept,
// nothing else left; every refusal says to choose the file in « Enregistrer sous » and writes
// nothing anywhere.
TEST(CommandRegistry, WriterRuleFaultACommandWroteWhereverItsArgumentsSaid) {
  RunningApp a;
  ASSERT_TRUE(a.state);
  const fs::path dir = a.s.dir / "choisis";
  const fs::path work = a.s.dir / "travail";  // where the program was started
  fs::create_directories(dir / "vrais-documents");
  fs::create_directories(work);
  fs::create_directory_symlink(dir / "vrais-documents", dir / "Documents");
  write_file(dir / "cible.txt", "cible");
  fs::create_symlink(dir / "cible.txt", dir / "lien.json");
  write_file(dir / "passwd", "secret");
  struct BackToBefore {
    fs::path before = fs::current_path();
    ~BackToBefore() { fs::current_path(before); }
  } back;
  fs::current_path(work);
  const mode_t mask = ::umask(022);
  ::umask(mask);

  const std::vector<std::string> writers = a.state->commands.named_path_commands(commands::NamedPathUse::writes_file);
  ASSERT_FALSE(writers.empty());
  const auto args_of = writing_command_args(a);
  const std::string in_save_window = "dans la fenêtre « Enregistrer sous »";
  for (const std::string& name : writers) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(args_of.contains(name)) << "give writing_command_args the arguments that make " << name << " write";
    EXPECT_TRUE(a.state->commands.main_window_only(name));
    const auto write = [&](const std::string& path) { return a.attempt(name, args_of.at(name)(path)); };

    // Each refused, even as if the save dialog had returned it; nothing written, anywhere.
    const struct {
      std::string path;
      std::string refusal;
    } refused[] = {
        {"export.json", "Chemin incomplet : « export.json » ; choisis le fichier " + in_save_window +
                            " (un chemin complet commence par « / »)."},
        {"../choisis/passwd", "Chemin incomplet : « ../choisis/passwd » ; choisis le fichier " + in_save_window +
                                  " (un chemin complet commence par « / »)."},
        {(dir / "passwd").string() + std::string(1, '\0') + ".json",
         "Nom de fichier invalide (caractère nul) : choisis le fichier " + in_save_window + "."},
        {(dir / "lien.json").string(),
         "« lien.json » est un lien symbolique : choisis le fichier lui-même " + in_save_window + "."},
        {(dir / "vrais-documents").string(),
         "« vrais-documents » n'est pas un fichier (un dossier, un périphérique ?) "
         ": choisis un fichier " +
             in_save_window + "."},
    };
    const auto dir_before = folder_state(dir);
    const auto work_before = folder_state(work);
    for (const auto& [path, refusal] : refused) {
      commands::testing::choose_in_save_dialog(*a.ctx, path);
      const auto answer = write(path);
      EXPECT_EQ(answer ? std::string("written") : answer.error(), refusal);
      EXPECT_EQ(folder_state(dir), dir_before) << path;
      EXPECT_EQ(folder_state(work), work_before) << path;
    }
    // A full path the save dialog did not return, or returned to another window.
    const fs::path elsewhere = dir / "pas-choisi.json";
    auto dock = std::make_shared<commands::CommandContext>(*a.ctx);
    dock->window = "dock-float";
    commands::testing::choose_in_save_dialog(*dock, elsewhere);
    const auto not_chosen = write(elsewhere.string());
    EXPECT_EQ(not_chosen ? std::string("written") : not_chosen.error(),
              "Fichier non choisi " + in_save_window + " : « " + elsewhere.string() +
                  " » ; choisis le fichier dans cette fenêtre.");
    EXPECT_EQ(folder_state(dir), dir_before);

    // A new file, in a folder reached through a link: written with the rights of a new file.
    const fs::path fresh = dir / "Documents" / (name + ".txt");
    commands::testing::choose_in_save_dialog(*a.ctx, fresh);
    const auto made = write(fresh.string());
    ASSERT_TRUE(made) << made.error();
    const std::string text = testing::read_file(dir / "vrais-documents" / (name + ".txt"));
    EXPECT_FALSE(text.empty());
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);

    // Over a private file (another account's, when the test may make one): its rights and owner kept.
    const fs::path kept = dir / (name + "-prive.txt");
    write_file(kept, "ancien");
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    const uid_t owner = ::geteuid() == 0 ? 4242 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 4343 : ::getegid();
    ASSERT_EQ(::chown(kept.c_str(), owner, group), 0);
    commands::testing::choose_in_save_dialog(*a.ctx, kept);
    const auto replaced = write(kept.string());
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(testing::read_file(kept), text);
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    // Written over again, an export leaves nothing beside it: no backup, no temporary file.
    ASSERT_TRUE(write(kept.string()));
    auto expected = dir_before;
    expected["vrais-documents/" + name + ".txt"] = file_state(0666 & ~mask, ::geteuid(), ::getegid(), text);
    expected[name + "-prive.txt"] = file_state(0600, owner, group, text);
    EXPECT_EQ(folder_state(dir), expected);
    EXPECT_EQ(folder_state(work), work_before);
  }
}

// What each command that reads a file its arguments name takes, and the arguments that make it read
// the file at a path: bytes it accepts (so that the call succeeds on them), and whether it keeps a
// copy of them in the data folder.
struct ReadingCase {
  std::string file_name;
  std::string bytes;
  std::function<bj::object(const std::string&)> args;
  bool copies = false;
};

// The cases, by command; what they need made first (a screen, a creation, a scene with a rule, the
// program's own exports of a scene, an overlay and a dock profile) is made through the commands.
std::map<std::string, ReadingCase> reading_command_cases(RunningApp& a, const fs::path& made) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24) + "image choisie";
  const std::string wav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\0') + "son choisi";
  const std::string screen(a.call("screens_create", {{"name", "Écran"}}).as_array().back().at("id").as_string());
  const bj::value creation = a.call("creations_create", {{"name", "Page"}, {"format", "paysage"}});
  write_file(made / "regles.json", scene_file_text(make_custom_game(a, "http://127.0.0.1:9/hook"), {"saut"}));
  const bj::value board_scene = a.call("import_preset", {{"path", (made / "regles.json").string()}});
  const std::string rule(board_scene.at("rules").at(0).at("id").as_string());

  // The program's own exports, as a streamer imports them back.
  const auto exported = [&](std::string_view command, bj::object args, const std::string& file_name) {
    const fs::path file = made / ("export-" + file_name);
    commands::testing::choose_in_save_dialog(*a.ctx, file);
    args["path"] = file.string();
    a.call(command, std::move(args));
    return testing::read_file(file);
  };
  const bj::value scene = a.call("create_preset", {{"game", "minecraft"}, {"name", "À relire"}});
  const bj::value overlay = a.call("overlays_create", {{"kind", "score"}, {"name", "Mon score"}});
  const bj::value profile = a.call("dock_profile_save", {{"profile", {{"name", "Mon dock"}}}});
  const std::string scene_file = exported("export_preset", {{"id", scene.at("id")}}, "scene.json");
  const std::string overlay_file = exported("overlays_export", {{"id", overlay.at("id")}}, "overlay.json");
  const std::string profile_file = exported("dock_profile_export", {{"id", profile.at(1)}}, "dock.json");

  const std::string tik360 = "ID TikTok;Pseudo;Nom affiché;Points;Lives\n1;v1;Viewer 1;10;3\n2;v2;Viewer 2;20;3\n";
  write_file(made / "apercu.csv", tik360);
  const bj::value preview = a.call("tik360_preview", {{"path", (made / "apercu.csv").string()}});
  const std::string fingerprint(preview.at("fingerprint").as_string());
  const std::string backstage = "Date,Impressions\n2024-05-03,1200\n";

  const auto path_only = [](const std::string& p) { return bj::object{{"path", p}}; };
  return {
      {"media_import", {"logo.png", png, path_only, true}},
      {"screens_add_files",
       {"photo.png", png,
        [screen](const std::string& p) {
          return bj::object{{"id", screen}, {"paths", bj::array{p}}};
        },
        true}},
      {"creations_add_image",
       {"photo.png", png,
        [key = creation.at("key")](const std::string& p) {
          return bj::object{{"key", key}, {"path", p}};
        },
        true}},
      {"scene_board_set_image",
       {"case.png", png,
        [id = board_scene.at("id"), rule](const std::string& p) {
          return bj::object{{"id", id}, {"rule", rule}, {"path", p}};
        },
        true}},
      {"library_read_file", {"partage.png", png, path_only}},
      {"sounds_import", {"son.wav", wav, path_only, true}},
      {"import_preset", {"scene.json", scene_file, path_only}},
      {"overlays_import", {"overlay.json", overlay_file, path_only}},
      {"dock_profile_read_file", {"dock.json", profile_file, path_only}},
      {"tik360_preview", {"points.csv", tik360, path_only}},
      {"tik360_replace",
       {"points.csv", tik360,
        [fingerprint](const std::string& p) {
          return bj::object{{"path", p}, {"fingerprint", fingerprint}};
        }}},
      {"backstage_preview", {"backstage.csv", backstage, path_only}},
      {"backstage_apply",
       {"backstage.csv", backstage,
        [](const std::string& p) {
          return bj::object{{"path", p}, {"mapping", {{"date", 0}, {"impressions", 1}}}, {"overwrite", false}};
        }}},
  };
}

// The files under `folder` whose bytes hold `text`, or are `text` exactly, links not followed.
std::vector<fs::path> files_holding(const fs::path& folder, std::string_view text, bool exactly) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const std::string bytes = testing::read_file(entry.path());
    if (exactly ? bytes == text : bytes.find(text) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

// Whether the file that `watch` (an inotify descriptor, not waiting) watches was opened or read
// since it was last asked.
bool opened_since(int watch) {
  bool opened = false;
  alignas(struct inotify_event) std::array<char, 4096> buffer;
  for (ssize_t got; (got = ::read(watch, buffer.data(), buffer.size())) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer.data() + at);
      if (event->mask & (IN_OPEN | IN_ACCESS)) opened = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return opened;
}

// Three imports checked the file a page named (a regular file, its name no link), read its head,
// then opened the name again to copy it: another account that may rename entries where the
// streamer imports from swapped in a link to a private file between the check and the copy, and
// the private file was copied into the served media folders. Every command the table marks as
// reading a file (found there, not listed here) now opens it once and checks, reads and copies it
// through that opening: the name swapped for a link to the streamer's private file right after
// the opening (the test hook), each still takes the file that was picked, opens the name once,
// never opens the private file, and nothing of it reaches the answer or any file.
TEST(CommandRegistry, ReaderRuleFaultAnImportCopiedAFileSwappedInBetweenItsCheckAndItsCopy) {
  RunningApp a;
  ASSERT_TRUE(a.state);
  const fs::path made = a.s.dir / "choisis";
  fs::create_directories(made);
  const fs::path secret = a.s.dir / "prive" / "cle.png";
  fs::create_directories(secret.parent_path());
  const std::string marker = "MARQUEUR-DU-FICHIER-PRIVE";
  const auto cases = reading_command_cases(a, made);

  const std::vector<std::string> readers = a.state->commands.named_path_commands(commands::NamedPathUse::reads_file);
  ASSERT_FALSE(readers.empty());
  for (const std::string& name : readers) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(cases.contains(name)) << "give reading_command_cases a file that " << name << " takes";
    const ReadingCase& c = cases.at(name);
    const fs::path picked = made / (name + "-" + c.file_name);
    write_file(picked, c.bytes);
    // The private file holds what the command takes, and the marker: copied, it would pass.
    write_file(secret, c.bytes + marker);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);

    std::atomic<int> openings = 0;
    std::atomic<bool> swapped = false;
    commands::CommandResult answer;
    {
      files::NamedFileOpenedForTesting hook([&](const fs::path& path) {
        if (path != picked || openings.fetch_add(1) != 0) return;
        std::error_code error;
        fs::rename(picked, picked.string() + ".parti", error);
        if (!error) fs::create_symlink(secret, picked, error);
        swapped = !error;
      });
      answer = a.attempt(name, c.args(picked.string()));
    }
    ASSERT_TRUE(swapped) << "the name was swapped for a link once opened";
    ASSERT_TRUE(answer) << answer.error();
    if (name == "screens_add_files") {
      EXPECT_EQ(answer->at("refused"), bj::array()) << bj::serialize(*answer);
    }
    EXPECT_EQ(openings.load(), 1) << "the name was opened once";
    EXPECT_FALSE(opened_since(watch)) << "the private file was opened";
    ::close(watch);
    EXPECT_EQ(bj::serialize(*answer).find(marker), std::string::npos);
    std::vector<fs::path> holding = files_holding(a.s.dir.path(), marker, false);
    std::erase(holding, secret);
    EXPECT_EQ(holding, std::vector<fs::path>());
    if (c.copies) {
      EXPECT_FALSE(files_holding(a.s.data(), c.bytes, true).empty()) << "the picked file was copied";
    }
  }
}

// The same race as another account runs it, without the hook: the picked name is swapped, again
// and again and at no chosen moment, between a small picture and a link to the streamer's private
// file (which holds a picture's signature and a marker, so that a copy of it would pass), while
// the three imports that copied it take the name many times. Each answer is the picture taken or
// the French refusal of a link; no copy holds the marker; the private file is never opened; and
// each command takes the picture at least once (it keeps going until it has, within a bound).
TEST(CommandRegistry, ReaderRuleFaultNoImportCopiesAPrivateFileWhileItsNameIsSwappedForALink) {
  RunningApp a;
  ASSERT_TRUE(a.state);
  const fs::path made = a.s.dir / "partage";
  fs::create_directories(made);
  const fs::path secret = a.s.dir / "prive" / "cle.png";
  fs::create_directories(secret.parent_path());
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24) + "image choisie";
  const std::string marker = "MARQUEUR-DU-FICHIER-PRIVE";
  write_file(secret, png + marker);
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  const fs::path picked = made / "photo.png";
  const fs::path other = made / ".autre";
  write_file(picked, png);
  fs::create_symlink(secret, other);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);

  const std::string creation(
      a.call("creations_create", {{"name", "Page"}, {"format", "paysage"}}).at("key").as_string());
  std::string screen;
  const auto new_screen = [&] {
    screen = std::string(a.call("screens_create", {{"name", "Écran"}}).as_array().back().at("id").as_string());
  };
  new_screen();
  const std::string refusal = "« photo.png » passe par un lien symbolique : choisis le fichier lui-même.";

  std::atomic<bool> stop = false;
  std::atomic<std::uint64_t> swaps = 0;
  std::thread swapper([&] {
    // Each swap gives way to the other threads, so that on a core it shares with the imports the
    // name is left each way in turn, not mostly in the one a preemption happened to catch.
    while (!stop) {
      if (::renameat2(AT_FDCWD, picked.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      std::this_thread::yield();
    }
  });
  struct Tally {
    int taken = 0;
    int refused = 0;
    std::vector<std::string> other;  // any other answer
  };
  std::map<std::string, Tally> tallies;
  constexpr int kCalls = 300;
  constexpr int kBound = 3000;
  for (const std::string name : {"media_import", "screens_add_files", "creations_add_image"}) {
    Tally& tally = tallies[name];
    for (int call = 0; call < kBound && (call < kCalls || tally.taken == 0); ++call) {
      if (name == "screens_add_files" && call % 150 == 149) new_screen();
      const bj::object args = name == "media_import"        ? bj::object{{"path", picked.string()}}
                              : name == "screens_add_files" ? bj::object{{"id", screen}, {"paths", {picked.string()}}}
                                                            : bj::object{{"key", creation}, {"path", picked.string()}};
      const commands::CommandResult answer = a.attempt(name, args);
      std::string said = answer ? std::string() : answer.error();
      if (answer && name == "screens_add_files" && !answer->at("refused").as_array().empty()) {
        said = std::string(answer->at("refused").at(0).as_string());
      }
      if (said.empty()) {
        ++tally.taken;
      } else if (said == refusal) {
        ++tally.refused;
      } else {
        tally.other.push_back(said);
      }
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0u);
  for (const auto& [name, tally] : tallies) {
    SCOPED_TRACE(name);
    EXPECT_GT(tally.taken, 0) << "the picture was never taken";
    EXPECT_EQ(tally.other, std::vector<std::string>());
    std::cout << name << ": " << tally.taken << " taken, " << tally.refused << " refused as a link\n";
  }
  EXPECT_FALSE(opened_since(watch)) << "the private file was opened";
  ::close(watch);
  std::vector<fs::path> holding = files_holding(a.s.dir.path(), marker, false);
  std::erase(holding, secret);
  EXPECT_EQ(holding, std::vector<fs::path>());
}

}  // namespace
}  // namespace trovalen
