// The live path from end to end: a local webcast peer pushes real frames; the webcast client,
// the adapter, the live task with its hub and the application event sink carry them to the
// recorded interface. The streamer connects and disconnects through the live commands.
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "bridges/bridges_setup.h"
#include "catalog/reading.h"
#include "commands/command_table.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "orchestrator/dispatch_records.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_setup.h"
#include "platform/key_input.h"
#include "presets/records.h"
#include "presets/scene_store.h"
#include "settings/settings.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "tiktok/test_records.h"
#include "zeza/live_steps.h"
#include "zeza/zeza_commands.h"
#include "zeza/zeza_wiring.h"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::zeza {
namespace {

namespace cw = castwell;
namespace records = tiktok::testing;
using namespace std::chrono_literals;
using commands::Json;
using cw::testing::FakeWebcastPeer;
using cw::testing::message_entry;
using cw::testing::messages_frame;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;

constexpr std::int64_t kCreatedMs = 1'700'000'000'000;

// ----- webcast messages as the platform sends them -------------------------------------------------

cw::WebcastUser lea() { return records::user(42, "Léa", "lea"); }
cw::WebcastUser zoe() { return records::user(43, "Zoé"); }

cw::WebcastMessage chat(std::int64_t id, std::string text) {
  cw::WebcastChatMessage m;
  m.common.emplace() = records::common(id, kCreatedMs);
  m.user.emplace() = zoe();
  m.text = std::move(text);
  return message_entry(std::string(cw::protocol::kMethodChat), cw::wire::encode(m));
}

cw::WebcastMessage like(std::int64_t id, std::int32_t count, std::int32_t total) {
  cw::WebcastLikeMessage m;
  m.common.emplace() = records::common(id, kCreatedMs);
  m.user.emplace() = lea();
  m.count = count;
  m.total = total;
  return message_entry(std::string(cw::protocol::kMethodLike), cw::wire::encode(m));
}

// A part of a Rose streak (streakable gift) of group 7 from Léa.
cw::WebcastMessage rose(std::int64_t id, std::int32_t repeat, bool last) {
  cw::WebcastGiftMessage m;
  m.common.emplace() = records::common(id, kCreatedMs);
  m.user.emplace() = lea();
  m.gift_id = 5655;
  m.repeat_count = repeat;
  m.repeat_end = last ? 1 : 0;
  m.group_id = 7;
  cw::GiftDetails& details = m.details.emplace();
  details.name = "Rose";
  details.gift_type = 1;
  details.diamond_count = 1;
  return message_entry(std::string(cw::protocol::kMethodGift), cw::wire::encode(m));
}

cw::WebcastMessage social(std::int64_t id, std::string key) {
  cw::WebcastSocialMessage m;
  m.common.emplace() = records::common(id, kCreatedMs);
  m.common->display_text.emplace().key = std::move(key);
  m.user.emplace() = zoe();
  return message_entry(std::string(cw::protocol::kMethodSocial), cw::wire::encode(m));
}

cw::WebcastMessage subscription(std::int64_t id, std::int64_t months) {
  cw::WebcastSubNotifyMessage m;
  m.common.emplace() = records::common(id, kCreatedMs);
  m.user.emplace() = lea();
  m.months = months;
  return message_entry(std::string(cw::protocol::kMethodSubNotify), cw::wire::encode(m));
}

cw::WebcastMessage arrival(std::int64_t id) {
  cw::WebcastMemberMessage m;
  m.common.emplace() = records::common(id, kCreatedMs);
  m.user.emplace() = zoe();
  return message_entry(std::string(cw::protocol::kMethodMember), cw::wire::encode(m));
}

// ----- what reaches the interface and the viewer profiles -------------------------------------------

// Statuses as their exact JSON; live events as "event <type> <source id> <figures> <nick>".
std::string describe(const RecordingUiEvents::Event& e) {
  if (e.name != "zeza_event") return e.name + " " + boost::json::serialize(e.payload);
  const boost::json::object& payload = e.payload.as_object();
  const boost::json::object& kind = payload.at("kind").as_object();
  const std::string type(kind.at("type").as_string());
  std::string out = "event " + type + " " + std::string(payload.at("source_id").as_string());
  if (type == "gift") {
    out += fmt::format(" x{}", kind.at("count").as_uint64());
  } else if (type == "like") {
    out += fmt::format(" {}/{}", kind.at("count").as_uint64(), kind.at("total").as_uint64());
  } else if (type == "subscribe") {
    out += fmt::format(" {}m", kind.at("months").as_uint64());
  }
  if (const auto* user = payload.at("user").if_object()) out += " " + std::string(user->at("nick").as_string());
  return out;
}

// Lines written from several threads, read in the order they were written.
class LineLog {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Stands for the viewer profiles: every real event of a viewer, chats and arrivals included,
// and each close of the watch sessions (a dropped connection, a pause of the status).
class RecordingProfiles final : public LiveEventConsumer {
 public:
  void on_live_event(const ZezaEvent& event) override {
    if (event.kind.is<ZezaEventKind::Disconnected>()) add("close");
    if (event.user) add(fmt::format("{} {}", zeza_event_kind_tag(event.kind), event.source_id.value_or("-")));
  }
  void on_live_status(const ZezaStatus& status) override {
    if (std::holds_alternative<ZezaIdle>(status) || std::holds_alternative<ZezaReconnecting>(status) ||
        std::holds_alternative<ZezaWaiting>(status)) {
      add("close");
    }
  }
  void on_new_live(const std::string& account) override { add("begin " + account); }

  std::vector<std::string> lines() const { return log_.lines(); }

 private:
  void add(std::string line) { log_.add(std::move(line)); }
  LineLog log_;
};

bool contains(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A game that records every action it is asked to perform, in order, and takes each.
class RecordingBridge final : public orchestrator::GameBridge {
 public:
  boost::asio::awaitable<orchestrator::DispatchOutcome> dispatch(const orchestrator::BridgeCall& call) override {
    add(fmt::format("{} x{} {} {} {}", call.action_id, call.count, call.event_context.source, call.event_context.nick,
                    call.dispatch_id));
    co_return orchestrator::DispatchOutcome{call.dispatch_id, "fait", true, DispatchStatus::Applied};
  }
  std::string game_id() const override { return "jeu-test"; }
  orchestrator::Reachability reachable() const override { return orchestrator::Reachability::Reachable; }
  void on_zeza_generation(std::uint64_t) override {}
  void shutdown() override {}

  std::vector<std::string> lines() const { return log_.lines(); }

 private:
  void add(std::string line) { log_.add(std::move(line)); }
  LineLog log_;
};

// The application's live wiring (start_zeza, as the state builder calls it) pointed at the fake
// peer, with the live commands on the same application state. With a presets.json text, its
// active scene drives the recording game "jeu-test".
class ZezaEndToEnd : public ::testing::Test {
 protected:
  // Makes the game router the scenes drive, once the fixture's runtime runs (none: a router with
  // the recording game "jeu-test").
  using RouterMaker = std::function<std::shared_ptr<orchestrator::GameRouter>(async::Runtime&)>;

  explicit ZezaEndToEnd(std::optional<std::string> presets_json = std::nullopt, RouterMaker make_router = nullptr) {
    peer.set_room_answer(FakeHttpResponse::text(
        R"({"data":{"status":2,"title":"Live","user_count":5,"stats":{"like_count":12,"total_user":40},)"
        R"("id_str":"7123","owner":{"id_str":"9"}}})",
        200, "application/json"));
    state->settings = load_app_settings(dir.path(), nullptr).store;
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    register_zeza_commands(table, *state);

    ZezaStartup live;
    live.runtime = &runtime;
    live.ui = &ui;
    live.clock = std::make_shared<SystemClock>();
    live.settings = state->settings;
    live.live = consumers;
    live.status = state->zeza_state;
    live.control = state->zeza_control;
    live.token = token;
    live.adapter.sign_api_base = peer.http().url("/");
    live.adapter.network = peer.network();
    live.adapter.timings.signing_spacing = 0ms;
    // A streak stays open across a reconnection of the same live rather than closing on time.
    live.adapter.timings.combo_timeout = 30s;
    // Short waits between attempts; a session stays unhealthy unless an event follows its
    // confirmation (the one-minute rule is far away).
    live.timings.initial_backoff = 50ms;
    live.timings.max_backoff = 1s;
    if (presets_json) {
      auto file = presets::read_presets_file(*presets_json);
      EXPECT_TRUE(file) << file.error();
      scenes = std::make_shared<presets::SceneStore>(presets::SceneStoreParts{dir.path() / "presets.json"},
                                                     file.value_or(presets::PresetsFile{}));
      if (make_router) {
        router = make_router(runtime);
      } else {
        router = std::make_shared<orchestrator::GameRouter>();
        EXPECT_TRUE(router->register_game_transport("jeu-test", bridge, false));
      }
      live.games = LiveGames{scenes, router};
    }
    started = start_zeza(live);
  }

  ~ZezaEndToEnd() override {
    token.cancel();
    if (started.task_ended) runtime.run_blocking(started.task_ended());
  }

  commands::CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }

  std::vector<std::string> interface() const {
    std::vector<std::string> out;
    for (const auto& e : ui.events()) out.push_back(describe(e));
    return out;
  }
  std::size_t statuses() const { return ui.named("zeza_status").size(); }
  std::size_t live_events() const { return ui.named("zeza_event").size(); }

  FakeWebcastPeer peer;
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;  // outlives the runtime's threads
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<AutoConnectLink> state = std::make_shared<AutoConnectLink>();
  std::shared_ptr<LiveConsumers> consumers = std::make_shared<LiveConsumers>();
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  async::CancellationToken token;
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<orchestrator::GameRouter> router;
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  ZezaStarted started;
};

// The active scene: a Rose gives one action per Rose of a streak, a follow one action, the chat
// command "!saut" one action; the second scene is not active.
constexpr std::string_view kScenes = R"json({"version": 2, "active": "s1", "presets": [
  {"id": "s1", "name": "Scène", "game": "jeu-test", "created_at_ms": 1, "rules": [
    {"id": "r1", "name": "Rose", "enabled": true, "trigger": {"kind": "gift_exact", "gift_id": 5655, "gift_name": null},
     "actions": [{"game": "jeu-test", "action_id": "rose", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
    {"id": "r2", "name": "Suivi", "enabled": true, "trigger": {"kind": "follow"},
     "actions": [{"game": "jeu-test", "action_id": "suivi", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
    {"id": "r3", "name": "Saut", "enabled": true, "trigger": {"kind": "comment_command", "pattern": "(?i)^\\s*!saut(\\s|$)"},
     "actions": [{"game": "jeu-test", "action_id": "saut", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
    {"id": "r4", "name": "Éteinte", "enabled": false, "trigger": {"kind": "gift_any"},
     "actions": [{"game": "jeu-test", "action_id": "jamais", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}]},
  {"id": "s2", "name": "Autre", "game": "jeu-test", "created_at_ms": 1, "rules": [
    {"id": "r5", "name": "Tout", "enabled": true, "trigger": {"kind": "gift_any"},
     "actions": [{"game": "jeu-test", "action_id": "autre", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}]}]})json";

class ScenesEndToEnd : public ZezaEndToEnd {
 protected:
  ScenesEndToEnd() : ZezaEndToEnd(std::string(kScenes)) {}
};

TEST_F(ScenesEndToEnd, TheActiveScenesRulesDriveTheGameInOrderWithTheirCounts) {
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 1; }, 20s));
  ASSERT_EQ(call("connect_tiktok", {{"username", "streamer"}}).value(), Json("streamer"));
  ASSERT_TRUE(peer.server().wait_for_connections(1, 20s));
  peer.server().push(
      messages_frame({chat(101, "!saut"), rose(103, 1, false), rose(104, 3, false),
                      social(105, "pm_mt_msg_viewer_follow"), chat(106, "sans commande"), rose(107, 5, true)}),
      1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return ui.named("dispatch_result").size() >= 5; }, 20s));
  std::this_thread::sleep_for(100ms);
  // The streak's Roses come as they are sent (1, then 2 more, then the last 2): five in all;
  // a chat without the command, the disabled rule and the scene that is not active fire nothing.
  EXPECT_EQ(bridge->lines(),
            (std::vector<std::string>{"saut x1 comment Zoé 101#0", "rose x1 gift Léa 103#0", "rose x2 gift Léa 104#0",
                                      "suivi x1 follow Zoé 105#0", "rose x2 gift Léa 107#0"}));
  const auto results = ui.named("dispatch_result");
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0].payload, (Json{{"ok", true},
                                      {"id", "101#0"},
                                      {"status", "applied"},
                                      {"message", "fait"},
                                      {"game", "jeu-test"},
                                      {"action", "saut"}}));
  EXPECT_EQ(router->last_dispatches().find("jeu-test").value().status, DispatchStatus::Applied);
  ASSERT_TRUE(call("disconnect_tiktok"));
}

// Three catalogue games behind their real bridges, as start-up builds them: a console game
// (a fake RCON server), a mod reached by web hook (a fake mod over HTTP) and a game driven by key
// presses (the platform's key input, recorded, with the game's program in front).
struct GameFakes {
  GameFakes() {
    std::filesystem::create_directories(folder.path() / "srv");
    std::ofstream(folder.path() / "srv" / "pw.txt") << "pw";
    rcon.set_handler([](const std::string&) { return trovalen::testing::FakeRconAnswer::text("done"); });
    mod.route("GET", "/poke", [](const FakeHttpRequest&) { return FakeHttpResponse::text("ok"); });
    keys->set_focused("demo.exe");
  }

  std::vector<catalog::GameCatalog> catalogs() const {
    const std::string texts[] = {
        fmt::format(R"({{"game": "demorcon", "label": "R", "transport": "rcon",
          "endpoint": {{"host": "localhost", "port": {}, "password_file": "srv/pw.txt"}},
          "actions": [{{"id": "say", "label": "S", "category": "c", "request": {{"commands": ["say {{username}} {{count}}"]}}}}]}})",
                    rcon.port()),
        R"({"game": "demokeys", "label": "K", "transport": "keyinput", "game_process_names": ["demo.exe"],
          "actions": [{"id": "jump", "label": "J", "category": "c", "binding": "KEY_space"}]})",
        fmt::format(R"({{"game": "demowebhook", "label": "W", "transport": "webhook",
          "endpoint": {{"base_url": "http://localhost:{}"}},
          "actions": [{{"id": "poke", "label": "P", "category": "c", "request": {{"path": "/poke"}}}}]}})",
                    mod.port())};
    std::vector<catalog::GameCatalog> out;
    for (const std::string& text : texts) {
      auto parsed = catalog::parse_game_catalog_text(text);
      EXPECT_TRUE(parsed) << parsed.error();
      if (parsed) out.push_back(std::move(*parsed));
    }
    return out;
  }

  std::shared_ptr<orchestrator::GameRouter> make_router(async::Runtime& runtime) {
    startup = std::make_unique<StartupContext>(
        StartupContext{folder.path(), std::nullopt, std::nullopt, std::nullopt, nullptr,
                       std::make_shared<SystemClock>(), nullptr, &runtime, &games_ui, async::CancellationToken(), false,
                       games_table, exit, std::make_shared<LiveConsumers>(), std::make_shared<StartupWarnings>()});
    orchestrator::GameRouterOptions options;
    bridges::setup_bridges(
        *startup, catalogs(), options,
        bridges::BridgeSetupOptions{[dir = folder.path()](const std::string&) { return std::optional(dir); }, keys});
    return orchestrator::setup_orchestrator(*startup, std::move(options));
  }

  trovalen::testing::TempDir folder;
  trovalen::testing::FakeRconServer rcon{"pw"};
  trovalen::testing::FakeHttpServer mod;
  std::shared_ptr<platform::RecordingKeyInput> keys = std::make_shared<platform::RecordingKeyInput>();
  RecordingUiEvents games_ui;
  commands::CommandTable games_table;
  ExitEntries exit;
  std::unique_ptr<StartupContext> startup;
};

constexpr std::string_view kGameScenes = R"json({"version": 2, "active": "s1", "presets": [
  {"id": "s1", "name": "Jeux", "game": "demorcon", "created_at_ms": 1, "rules": [
    {"id": "r1", "name": "Rose", "enabled": true, "trigger": {"kind": "gift_exact", "gift_id": 5655, "gift_name": null},
     "actions": [{"game": "demorcon", "action_id": "say", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
    {"id": "r2", "name": "Suivi", "enabled": true, "trigger": {"kind": "follow"},
     "actions": [{"game": "demowebhook", "action_id": "poke", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
    {"id": "r3", "name": "Saut", "enabled": true, "trigger": {"kind": "comment_command", "pattern": "(?i)^\\s*!saut(\\s|$)"},
     "actions": [{"game": "demokeys", "action_id": "jump", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}]}]})json";

class GamesEndToEnd : private GameFakes, public ZezaEndToEnd {
 protected:
  GamesEndToEnd()
      : ZezaEndToEnd(std::string(kGameScenes), [this](async::Runtime& r) { return GameFakes::make_router(r); }) {}

  using GameFakes::keys;
  using GameFakes::mod;
  using GameFakes::rcon;
};

TEST_F(GamesEndToEnd, ALiveDrivesAConsoleAModAndKeyPressesThroughTheirBridgesWithReports) {
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 1; }, 20s));
  ASSERT_EQ(call("connect_tiktok", {{"username", "streamer"}}).value(), Json("streamer"));
  ASSERT_TRUE(peer.server().wait_for_connections(1, 20s));
  peer.server().push(messages_frame({chat(101, "!saut"), rose(103, 1, true), social(105, "pm_mt_msg_viewer_follow")}),
                     1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return ui.named("dispatch_result").size() >= 3; }, 20s));
  std::map<std::string, Json> by_game;
  for (const auto& r : ui.named("dispatch_result")) {
    by_game[std::string(r.payload.at("game").as_string())] = r.payload;
  }
  ASSERT_EQ(by_game.size(), 3u);
  for (const auto& [game, report] : by_game) {
    EXPECT_EQ(report.at("ok"), Json(true)) << game << ": " << boost::json::serialize(report);
    EXPECT_EQ(report.at("status"), Json("applied")) << game;
  }
  ASSERT_EQ(rcon.commands().size(), 1u);
  EXPECT_TRUE(rcon.commands()[0].starts_with("say ")) << rcon.commands()[0];
  EXPECT_TRUE(rcon.commands()[0].ends_with(" 1")) << rcon.commands()[0];
  ASSERT_FALSE(mod.requests().empty());
  EXPECT_EQ(mod.requests().front().path, "/poke");
  EXPECT_EQ(keys->events().size(), 2u) << "one press: down and up";
  ASSERT_TRUE(call("disconnect_tiktok"));
}

TEST_F(ZezaEndToEnd, EventsAndStatusesReachTheInterfaceInOrderAcrossDroppedConnections) {
  trovalen::testing::LogCapture logs;
  auto profiles = std::make_shared<RecordingProfiles>();
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 1; }, 20s)) << "idle at start";
  consumers->add(live_position::viewer_profiles, profiles, SimulatedEvents::kept_out);

  ASSERT_EQ(call("connect_tiktok", {{"username", " @streamer"}}).value(), Json("streamer"));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 3; }, 20s)) << "connecting, then connected";
  EXPECT_EQ(call("get_zeza_status").value(), (Json{{"state", "connected"}, {"username", "streamer"}}));
  // The connected live's room reaches the gift list's requests through the live wiring.
  ASSERT_TRUE(started.room_id);
  EXPECT_EQ(started.room_id("@streamer"), std::optional<std::string>("7123"));
  EXPECT_EQ(started.room_id("someone_else"), std::nullopt);
  // The peer takes pushes for a connection once it has recorded it, which may come just after
  // the client saw the upgrade.
  ASSERT_TRUE(peer.server().wait_for_connections(1, 20s));

  // First connection: a chat, a like, the start of a Rose streak, a follow, an arrival.
  peer.server().push(messages_frame({chat(101, "bonjour"), like(102, 5, 17), rose(103, 1, false), rose(104, 3, false),
                                     social(105, "pm_mt_msg_viewer_follow"), arrival(106)}),
                     1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return contains(profiles->lines(), "join 106"); }, 20s));
  // The connection drops: after a session with events the task reconnects silently, and the
  // same live goes on (the streak is still open).
  peer.server().drop(1);
  ASSERT_TRUE(peer.server().wait_for_connections(2, 20s));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 4; }, 20s)) << "connected again";

  // Second connection: the platform repeats the like already seen, the streak ends, a share, a
  // subscription and a chat.
  peer.server().push(messages_frame({like(102, 5, 17), rose(107, 5, true), social(108, "pm_main_share_room"),
                                     subscription(109, 3), chat(110, "re")}),
                     2);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return contains(profiles->lines(), "chat 110"); }, 20s));
  peer.server().drop(2);
  ASSERT_TRUE(peer.server().wait_for_connections(3, 20s));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 5; }, 20s));

  // Third connection drops before any event: the streamer is told (no error text), and the next
  // attempt does not announce itself again.
  peer.server().drop(3);
  ASSERT_TRUE(peer.server().wait_for_connections(4, 20s));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 7; }, 20s)) << "reconnecting, then connected";

  peer.server().push(messages_frame({like(111, 2, 19)}), 4);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return live_events() >= 6; }, 20s));
  ASSERT_TRUE(call("disconnect_tiktok"));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 8; }, 20s)) << "idle";
  EXPECT_EQ(call("get_zeza_status").value(), (Json{{"state", "idle"}}));
  ASSERT_TRUE(peer.server().wait_for_closed(4, 20s)) << "the disconnect closes the live connection";

  const std::vector<std::string> expected = {
      R"(zeza_status {"state":"idle"})",
      R"(zeza_status {"state":"connecting","username":"streamer","attempt":1})",
      R"(zeza_status {"state":"connected","username":"streamer"})",
      "event like 102 5/17 Léa",
      "event follow 105 Zoé",
      R"(zeza_status {"state":"connected","username":"streamer"})",
      "event gift 107 x5 Léa",
      "event share 108 Zoé",
      "event subscribe 109 3m Léa",
      R"(zeza_status {"state":"connected","username":"streamer"})",
      // The backoff doubled after the silent reconnection; the unhealthy session keeps it.
      R"(zeza_status {"state":"reconnecting","username":"streamer","retry_in_ms":100,"error":null,)"
      R"("connected_before":true,"failure":null})",
      R"(zeza_status {"state":"connected","username":"streamer"})",
      "event like 111 2/19 Léa",
      R"(zeza_status {"state":"idle"})",
  };
  EXPECT_EQ(interface(), expected);

  // Every viewer event reached the sink once, in order, chats and streak parts included; one live
  // began, and each drop and each pause closed the watch sessions.
  const std::vector<std::string> sink_side = {
      "begin streamer", "chat 101", "like 102", "gift 103",  "gift 104",      "follow 105",
      "join 106",       "close",    "gift 107", "share 108", "subscribe 109", "chat 110",
      "close",          "close",    "close",    "like 111",  "close",
  };
  EXPECT_EQ(profiles->lines(), sink_side);

  EXPECT_EQ(logs.find(spdlog::level::info, "TikTok : reconnexion silencieuse à @streamer").size(), 2u);
  EXPECT_TRUE(logs.find(spdlog::level::warn, "tiktok session for").empty());
  EXPECT_EQ(peer.requests_to(cw::testing::sign_connect_path()).size(), 4u) << "one signed connection per attempt";
}

// Records, for each chat line, its id and its length in characters.
class RecordingChatLengths final : public LiveEventConsumer {
 public:
  void on_live_event(const ZezaEvent& event) override {
    const auto* chat = event.kind.get_if<ZezaEventKind::Chat>();
    if (!chat) return;
    const auto chars =
        std::ranges::count_if(chat->text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    log_.add(fmt::format("chat {} {}", event.source_id.value_or("-"), chars));
  }
  std::vector<std::string> lines() const { return log_.lines(); }

 private:
  LineLog log_;
};

// A megabyte chat line of links went whole to every consumer of the live, one after the other on
// the live task (speech took 27 s on it); the live adapter cuts it once, for all of them.
TEST_F(ZezaEndToEnd, AMegabyteChatLineOfLinksReachesEveryConsumerCutOnce) {
  auto first = std::make_shared<RecordingChatLengths>();
  auto last = std::make_shared<RecordingChatLengths>();
  consumers->add(live_position::speech, first, SimulatedEvents::reach);
  consumers->add(live_position::livefest, last, SimulatedEvents::kept_out);
  ASSERT_EQ(call("connect_tiktok", {{"username", "streamer"}}).value(), Json("streamer"));
  ASSERT_TRUE(peer.server().wait_for_connections(1, 20s));

  std::string links;
  while (links.size() < 1'000'000) links += "https://exemple.fr/page www.exemple.com/é ";
  peer.server().push(messages_frame({chat(201, links), chat(202, "après")}), 1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return last->lines().size() >= 2; }, 20s));
  const std::vector<std::string> expected = {fmt::format("chat 201 {}", kChatTextMaxChars), "chat 202 5"};
  EXPECT_EQ(first->lines(), expected);
  EXPECT_EQ(last->lines(), expected);
  ASSERT_TRUE(call("disconnect_tiktok"));
}

TEST_F(ZezaEndToEnd, AFailedAttemptIsReportedWithItsErrorAndRetriedUntilTheLiveConnects) {
  trovalen::testing::LogCapture logs;
  // The signing service fails the first connection, then lets the next one through.
  auto signs = std::make_shared<std::atomic<int>>(0);
  const FakeHttpResponse refused = FakeHttpResponse::text("down", 500);
  FakeHttpResponse granted =
      FakeHttpResponse::text(cw::wire::encode(peer.default_connect_response()), 200, "application/x-protobuf");
  granted.headers.emplace_back("x-set-tt-cookie", std::string(cw::testing::kFakeTtCookies));
  peer.http().route("GET", cw::testing::sign_connect_path(),
                    [signs, refused, granted](const trovalen::testing::FakeHttpRequest&) {
                      return ++*signs == 1 ? refused : granted;
                    });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 1; }, 20s));

  ASSERT_TRUE(call("connect_tiktok", {{"username", "streamer"}}));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 5; }, 20s))
      << "connecting, reconnecting, connecting, connected";
  ASSERT_TRUE(peer.server().wait_for_connections(1, 20s));
  peer.server().push(messages_frame({rose(201, 1, true)}), 1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return live_events() >= 1; }, 20s));
  ASSERT_TRUE(call("disconnect_tiktok"));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return statuses() >= 6; }, 20s));

  const std::vector<std::string> expected = {
      R"(zeza_status {"state":"idle"})",
      R"(zeza_status {"state":"connecting","username":"streamer","attempt":1})",
      R"(zeza_status {"state":"reconnecting","username":"streamer","retry_in_ms":50,)"
      R"("error":"connexion à TikTok impossible pour @streamer : EulerStream a répondu HTTP 500",)"
      R"("connected_before":false,"failure":null})",
      R"(zeza_status {"state":"connecting","username":"streamer","attempt":2})",
      R"(zeza_status {"state":"connected","username":"streamer"})",
      "event gift 201 x1 Léa",
      R"(zeza_status {"state":"idle"})",
  };
  EXPECT_EQ(interface(), expected);
  EXPECT_EQ(logs.find(spdlog::level::warn,
                      "tiktok session for @streamer failed: connexion à TikTok impossible pour @streamer : "
                      "EulerStream a répondu HTTP 500")
                .size(),
            1u);
  EXPECT_EQ(signs->load(), 2);
}

}  // namespace
}  // namespace trovalen::zeza
