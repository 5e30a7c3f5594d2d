#include "zeza/zeza_commands.h"

#include "async/runtime.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/zeza_fakes.h"
#include "settings/settings.h"
#include "zeza/application_sink.h"
#include "zeza/zeza_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

namespace trovalen::zeza {
namespace {

using namespace std::chrono_literals;
using commands::CommandResult;
using commands::Json;
using testing::ScriptedSources;
using testing::SourcePlan;

struct Harness {
  async::Runtime runtime;
  RecordingUiEvents ui;
  trovalen::testing::TempDir dir;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<AutoConnectLink> state = std::make_shared<AutoConnectLink>();

  Harness() {
    state->settings = load_app_settings(dir.path(), nullptr).store;
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    register_zeza_commands(table, *state);
  }

  CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }

  // Waits until `count` zeza_status events were pushed.
  bool wait_for_statuses(std::size_t count) {
    for (int i = 0; i < 2000; ++i) {
      if (ui.named("zeza_status").size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // The requests waiting on the control channel, taken.
  std::vector<ZezaControl> requests() {
    std::vector<ZezaControl> out;
    while (auto r = state->zeza_control.try_receive()) out.push_back(std::move(*r));
    return out;
  }
};

std::string describe(const std::vector<ZezaControl>& requests) {
  std::string out;
  for (const auto& r : requests) {
    if (!out.empty()) out += ",";
    if (auto* c = std::get_if<ZezaControl::Connect>(&r.request)) {
      out += "connect " + c->username;
    } else if (std::holds_alternative<ZezaControl::Disconnect>(r.request)) {
      out += "disconnect";
    } else {
      out += "other";
    }
  }
  return out;
}

TEST(ZezaCommands, UsernameIsStoredTrimmedWithOneAtSignRemoved) {
  Harness h;
  h.state->settings->update([](AppSettings& s) { s.auto_connect = false; }).value();
  struct Case {
    const char* typed;
    Json stored;
  };
  for (const Case& c :
       {Case{"  @alice \t", Json("alice")}, Case{" @ ", Json(nullptr)}, Case{"@Zo_e.22", Json("Zo_e.22")}}) {
    CommandResult view = h.call("set_tiktok_username", {{"username", c.typed}});
    ASSERT_TRUE(view) << c.typed;
    EXPECT_EQ(view->at("tiktok_username"), c.stored) << c.typed;
  }
  EXPECT_TRUE(h.requests().empty()) << "auto-connect is off";
  EXPECT_FALSE(h.call("set_tiktok_username", {{"username", 5}})) << "a mistyped argument fails";
}

// A megabyte @, or one holding a NUL, was stored and answered back whole: what cannot be a TikTok
// @ is refused before anything is stored or asked, the refusal repeating a short part of it.
TEST(ZezaCommands, WhatCannotBeATikTokHandleIsRefusedBeforeAnything) {
  const std::string rule =
      " n'est pas un @TikTok valable : un @TikTok compte 2 à 24 caractères, lettres sans accent, chiffres, « _ » et « "
      ". "
      "», sans point à la fin.";
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"@@bob", "« @bob »"},
      {"Zoé", "« Zoé »"},
      {"deux mots", "« deux mots »"},
      {"a", "« a »"},
      {"lea.", "« lea. »"},
      {std::string("le\0a", 4), "« le\\0a »"},
      {std::string(1 << 20, 'x'), "« " + std::string(80, 'x') + "… »"},
  };
  for (const char* command : {"set_tiktok_username", "connect_tiktok"}) {
    Harness h;
    h.state->settings->update([](AppSettings& s) { s.tiktok_username = "alice"; }).value();
    const auto file_before = trovalen::testing::read_file(h.state->settings->path());
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.typed.substr(0, 12));
      CommandResult refused = h.call(command, {{"username", c.typed}});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), c.shown + rule);
    }
    EXPECT_EQ(h.state->settings->snapshot().tiktok_username, "alice");
    EXPECT_EQ(trovalen::testing::read_file(h.state->settings->path()), file_before);
    EXPECT_TRUE(h.requests().empty());
  }
}

// The settings of a version that took any text may hold such a name: they read as they are, the
// field shows it, and a connection with it is refused in the same words, nothing asked of TikTok.
TEST(ZezaCommands, AnOlderNameThatCannotBeAnAccountStaysButIsNeverConnected) {
  Harness h;
  h.state->settings->update([](AppSettings& s) { s.tiktok_username = "Léa Dupont"; }).value();
  EXPECT_EQ(h.call("connect_tiktok").error(),
            "« Léa Dupont » n'est pas un @TikTok valable : un @TikTok compte 2 à 24 caractères, lettres sans accent, "
            "chiffres, « _ » et « . », sans point à la fin.");
  EXPECT_TRUE(h.requests().empty());
  EXPECT_EQ(h.state->settings->snapshot().tiktok_username, "Léa Dupont");
  EXPECT_EQ(h.call("connect_tiktok", {{"username", "@lea_dupont"}}).value(), Json("lea_dupont"));
  EXPECT_EQ(describe(h.requests()), "connect lea_dupont");
}

// A change of the settings that their file refuses answers the save error alone (the page that
// asked for it says what was not saved), and nothing changes: no name kept, no connection asked.
TEST(ZezaCommands, AChangeTheSettingsFileRefusesAnswersTheSaveErrorAlone) {
  Harness h;
  // A folder where the file should be makes its replacement fail, as root too.
  std::filesystem::create_directories(h.dir.path() / "settings.json" / "occupied");
  for (const auto& [name, args] : {std::pair<std::string_view, Json>{"set_tiktok_username", {{"username", "lea"}}},
                                   {"set_auto_connect", {{"on", false}}},
                                   {"connect_tiktok", {{"username", "lea"}}}}) {
    CommandResult refused = h.call(name, args);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "un dossier occupe la place du fichier") << name;
  }
  EXPECT_FALSE(h.state->settings->snapshot().tiktok_username);
  EXPECT_TRUE(h.state->settings->snapshot().auto_connect);
  EXPECT_TRUE(h.requests().empty());
}

TEST(ZezaCommands, SavingANameWithAutoConnectOnConnectsIt) {
  Harness h;
  ASSERT_TRUE(h.call("set_tiktok_username", {{"username", "@alice"}}));
  EXPECT_EQ(describe(h.requests()), "connect alice");
  ASSERT_TRUE(h.call("set_tiktok_username", {{"username", "ALICE"}}));
  EXPECT_EQ(describe(h.requests()), "") << "the memory already asked for that account";
}

// What the top bar's @ field says while a live is followed: the default @ saved in the settings
// is followed at once, in place of the live followed, when the automatic connection is on (no
// disconnection asked), and only saved when it is off.
TEST(ZezaCommands, ADefaultNameSavedWhileALiveIsFollowedIsFollowedAtOnceOnlyWithAutoConnect) {
  for (const bool auto_connect : {true, false}) {
    Harness h;
    h.state->settings->update([&](AppSettings& s) { s.auto_connect = auto_connect; }).value();
    ASSERT_TRUE(h.call("connect_tiktok", {{"username", "alice"}}));
    ASSERT_EQ(describe(h.requests()), "connect alice");
    h.state->zeza_state->replace(ZezaStatus{ZezaConnected{"alice"}});
    ASSERT_TRUE(h.call("set_tiktok_username", {{"username", "bob"}}));
    EXPECT_EQ(describe(h.requests()), auto_connect ? "connect bob" : "") << auto_connect;
    EXPECT_EQ(h.state->settings->snapshot().tiktok_username, "bob") << auto_connect;
  }
}

TEST(ZezaCommands, ConnectUsesTheGivenOrTheSavedNameAndLiftsThePause) {
  Harness h;
  EXPECT_EQ(h.call("connect_tiktok").error(), kNoUsernameText);
  EXPECT_EQ(h.call("connect_tiktok", {{"username", "   "}}).error(), kNoUsernameText);
  EXPECT_TRUE(h.requests().empty());

  h.state->settings->update([](AppSettings& s) { s.tiktok_username = "  @carol "; }).value();
  const auto file_before = trovalen::testing::read_file(h.state->settings->path());
  EXPECT_EQ(h.call("connect_tiktok", {{"username", nullptr}}).value(), Json("carol"));
  EXPECT_EQ(trovalen::testing::read_file(h.state->settings->path()), file_before) << "the saved name is not rewritten";
  EXPECT_EQ(describe(h.requests()), "connect carol");

  ASSERT_TRUE(h.call("disconnect_tiktok"));
  EXPECT_EQ(describe(h.requests()), "disconnect");
  EXPECT_TRUE(h.state->auto_connect_memo->manual_disconnect.load());
  // Switching auto-connect off and on again does not reconnect after a disconnect by hand.
  ASSERT_TRUE(h.call("set_auto_connect", {{"on", false}}));
  ASSERT_TRUE(h.call("set_auto_connect", {{"on", true}}));
  EXPECT_TRUE(h.requests().empty());

  EXPECT_EQ(h.call("connect_tiktok", {{"username", " @dave"}}).value(), Json("dave"));
  EXPECT_EQ(describe(h.requests()), "connect dave");
  EXPECT_FALSE(h.state->auto_connect_memo->manual_disconnect.load());
  EXPECT_EQ(h.state->settings->snapshot().tiktok_username, "dave");
  EXPECT_EQ(h.state->auto_connect_memo->last_target, "dave");
}

TEST(ZezaCommands, AutoConnectOffStopsOnlyAWaitThatAutoConnectBegan) {
  Harness h;
  h.state->zeza_state->replace(ZezaStatus{ZezaWaiting{"alice", 10000, false}});
  {
    std::lock_guard lock(h.state->auto_connect_memo->mutex);
    h.state->auto_connect_memo->last_target = "alice";
    h.state->auto_connect_memo->requested_by_auto_connect = false;  // asked by hand
  }
  ASSERT_TRUE(h.call("set_auto_connect", {{"on", false}}));
  EXPECT_TRUE(h.requests().empty()) << "a wait begun by hand goes on";

  {
    std::lock_guard lock(h.state->auto_connect_memo->mutex);
    h.state->auto_connect_memo->last_target = "@Alice";
    h.state->auto_connect_memo->requested_by_auto_connect = true;
  }
  CommandResult view = h.call("set_auto_connect", {{"on", false}});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->at("auto_connect"), Json(false));
  EXPECT_EQ(describe(h.requests()), "disconnect");
  EXPECT_FALSE(h.state->auto_connect_memo->last_target);
  EXPECT_FALSE(h.state->auto_connect_memo->manual_disconnect.load()) << "the pause is left as it was";
}

TEST(ZezaCommands, StatusBeforeAnyReportIsIdleAndAGoneLiveTaskIsReported) {
  Harness h;
  EXPECT_EQ(h.call("get_zeza_status").value(), (Json{{"state", "idle"}}));
  h.state->zeza_control.close();
  EXPECT_EQ(h.call("connect_tiktok", {{"username", "alice"}}).error(), kZezaNotStartedText);
  EXPECT_EQ(h.call("disconnect_tiktok").error(), kZezaNotStartedText);
  EXPECT_EQ(h.call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}}).error(), kZezaNotStartedText);
}

TEST(ZezaCommands, ASimulationRefusalSaysItsRealCause) {
  struct Case {
    SimulationAnswer answer;
    std::string_view text;
  };
  const Case cases[] = {
      {SimulationAnswer::live_running,
       "Simulation impossible pendant une connexion au live : déconnectez-vous d'abord."},
      {SimulationAnswer::simulation_running, "Une simulation est déjà en cours : attendez qu'elle se termine."},
      {SimulationAnswer::reconnecting,
       "Simulation impossible pendant la reconnexion au live : déconnectez-vous d'abord."},
  };
  for (const Case& c : cases) {
    Harness h;
    auto reply = std::async(std::launch::async, [&] {
      return h.call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}});
    });
    std::optional<ZezaControl> request;
    for (int i = 0; i < 2000 && !(request = h.state->zeza_control.try_receive()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(request);
    std::get<ZezaControl::Simulate>(request->request).ack->answer(c.answer);
    EXPECT_EQ(reply.get().error(), c.text);
  }
}

// simulate_zeza against a running live task.
TEST(ZezaCommands, SimulationRunsWhileIdleWithClampedBoundsAndIsRefusedDuringALive) {
  Harness h;
  auto sources = std::make_shared<ScriptedSources>();
  std::mutex mutex;
  std::vector<ZezaSimulation> asked;
  SinkParts parts;
  parts.ui = &h.ui;
  parts.status_slot = h.state->zeza_state;
  parts.clock = std::make_shared<ManualClock>(1'700'000'000'000);
  ZezaDeps deps;
  deps.clock = parts.clock;
  deps.sink = std::make_shared<ApplicationEventSink>(std::move(parts));
  deps.source_factory = [sources] { return sources->make(); };
  deps.simulation_factory = [&, sources](const ZezaSimulation& request) {
    std::lock_guard lock(mutex);
    asked.push_back(request);
    return sources->make();
  };
  std::promise<void> ended;
  auto run = [](ZezaDeps d, ZezaControlChannel c, std::promise<void>& done) -> boost::asio::awaitable<void> {
    co_await zeza_task(std::move(d), std::move(c));
    done.set_value();
  };
  h.runtime.spawn(run(std::move(deps), h.state->zeza_control, ended));

  sources->plan(SourcePlan::ending({testing::item_of(ZezaEventKind::Disconnected{})}));
  ASSERT_TRUE(h.call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}}));
  ASSERT_TRUE(h.wait_for_statuses(3)) << "idle at start, simulating, idle when the simulation ended";
  ASSERT_TRUE(h.call("simulate_zeza", {{"giftId", 7},
                                       {"giftName", " Big "},
                                       {"events", 100000},
                                       {"gapMs", 999999},
                                       {"countEach", 0},
                                       {"diamonds", 30},
                                       {"streakable", false},
                                       {"groupId", 4},
                                       {"finishedEach", true}}));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), 2u);
    ZezaSimulation defaults;
    defaults.gift_id = 5655;
    defaults.gift_name = "Rose";
    EXPECT_EQ(asked[0], defaults) << "sim-viewer, SimViewer, 10 gifts of 1 x 1 diamond, 2000 ms apart, streakable";
    EXPECT_EQ(asked[1].events, kMaxSimulationEvents);
    EXPECT_EQ(asked[1].gap_ms, kMaxSimulationGapMs);
    EXPECT_EQ(asked[1].gift_name, " Big ") << "taken as given";
    EXPECT_EQ(asked[1].count_each, 0u);
    EXPECT_EQ(asked[1].group_id, 4u);
  }

  ASSERT_TRUE(h.wait_for_statuses(5)) << "the second simulation ended too";
  auto live = SourcePlan::open({testing::item_of(ZezaEventKind::Connected{})});
  sources->plan(live);
  ASSERT_TRUE(h.call("connect_tiktok", {{"username", "alice"}}));
  for (int i = 0; i < 500 && !std::holds_alternative<ZezaConnected>(zeza_status_snapshot(*h.state->zeza_state)); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(h.call("get_zeza_status").value(), (Json{{"state", "connected"}, {"username", "alice"}}));
  EXPECT_EQ(h.call("simulate_zeza", {{"giftId", 5655}, {"giftName", "Rose"}}).error(), kSimulationRefusedText);

  ASSERT_TRUE(h.call("disconnect_tiktok"));
  h.state->zeza_control.close();
  live->feed.close();
  EXPECT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace trovalen::zeza
