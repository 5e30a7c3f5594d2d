#include "custom_games/transport.h"

#include "async/runtime.h"
#include "bridges/fixtures_test.h"
#include "fakes/fake_rcon_server.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace trovalen::custom_games {
namespace {

using namespace std::chrono_literals;
using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;
using testing::FakeRconAnswer;
using testing::FakeRconServer;

using bridges::test::call;

TEST(CustomGameTransportRules, Repetitions) {
  const std::pair<const char*, std::uint32_t> repetitions[] = {
      {R"({"repetitions": 4})", 4},
      {R"({"repetitions": " +12 "})", 12},
      {R"({"repetitions": 0})", 1},
      {R"({"repetitions": -2})", 1},
      {R"({"repetitions": 2.5})", 1},
      {R"({"repetitions": "abc"})", 1},
      {R"({"repetitions": 500000})", 100000},
      {R"({"repetitions": "99999999999999999999999"})", 1},
      {R"({})", 1},
      {R"([4])", 1},
  };
  for (const auto& [text, expected] : repetitions) {
    EXPECT_EQ(action_repetitions(boost::json::parse(text)), expected) << text;
  }
}

struct TransportFixture : ::testing::Test {
  FakeRconServer server{"pw"};
  async::Runtime runtime;
  async::CancellationToken app;
  std::shared_ptr<platform::RecordingKeyInput> input = std::make_shared<platform::RecordingKeyInput>();
  std::shared_ptr<TransportServices> services = [this] {
    auto s = std::make_shared<TransportServices>();
    s->keys = std::make_shared<bridges::KeySender>(input, 1ms);
    s->blocking_pool = runtime.blocking_pool();
    s->key_lock_retry = 5ms;
    return s;
  }();

  // Key actions press only while the game's program is in front: it is, unless a test says so.
  TransportFixture() { input->set_focused("Game"); }

  CustomGame game(std::optional<std::string> exe = std::nullopt) {
    CustomGame g{"custom-a",
                 "Mon Jeu",
                 std::move(exe),
                 {},
                 RconSettings{ConnectionMethod::rcon, "127.0.0.1", server.port(), "pw"}};
    g.actions.push_back({"jump", "Saut", KeyAction{"Ctrl+A", 0}});
    g.actions.push_back({"jump", "Doublon", KeyAction{"F5", 0}});
    g.actions.push_back({"say", "Dire", RconAction{{"say {pseudo} x{quantite} {joueur}"}, 0}});
    g.actions.push_back({"three", "Trois", RconAction{{"give {pseudo} {cadeau}", "second"}, 0}});
    g.actions.push_back({"empty", "Vide", RconAction{{"   "}, 0}});
    return g;
  }

  std::shared_ptr<CustomGameTransport> transport(CustomGame g) {
    return std::make_shared<CustomGameTransport>(std::move(g), app, services);
  }

  DispatchOutcome run(const std::shared_ptr<CustomGameTransport>& t, BridgeCall c) {
    auto op = [](std::shared_ptr<CustomGameTransport> t, BridgeCall c) -> boost::asio::awaitable<DispatchOutcome> {
      co_return co_await t->dispatch(c);
    };
    return runtime.run_blocking(op(t, std::move(c)));
  }

  std::size_t presses() const {
    std::size_t downs = 0;
    for (const auto& e : input->events()) downs += e.down ? 1 : 0;
    return downs;
  }
};

TEST_F(TransportFixture, KeyActionsPressTheFirstMatchingActionByCountAndRepetitions) {
  auto t = transport(game("Game.exe"));
  auto c = call("jump", 3);
  c.params = boost::json::parse(R"({"repetitions": 2})");
  EXPECT_EQ(run(t, c), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  // Ctrl+A six times: two keys down per press, the first action of that id.
  EXPECT_EQ(presses(), 12u);
  EXPECT_EQ(input->events().front(), (platform::RecordingKeyInput::Event{0x1D, true}));

  EXPECT_EQ(run(t, call("JUMP")),
            (DispatchOutcome{"d-1", "Action inconnue pour Mon Jeu : JUMP", false, DispatchStatus::Unsupported}));
}

// An action the checks refused in the store file is kept switched off: it never runs, and the
// refusal says why.
TEST_F(TransportFixture, ASwitchedOffActionNeverRuns) {
  CustomGame g = game("Game.exe");
  g.actions[0].switched_off = "Touche inconnue";
  EXPECT_EQ(run(transport(g), call("jump")),
            (DispatchOutcome{"d-1", "action « Saut » désactivée : Touche inconnue", false, DispatchStatus::Rejected}));
  EXPECT_EQ(presses(), 0u);
}

TEST_F(TransportFixture, KeyActionsNeedTheGameInFront) {
  auto t = transport(game("Game.exe"));
  input->set_focused("C:\\Windows\\explorer.exe");
  EXPECT_EQ(run(t, call("jump")), (DispatchOutcome{"d-1", "jeu pas au premier plan (Game.exe) : touche non envoyée",
                                                   false, DispatchStatus::NotReady}));
  EXPECT_EQ(presses(), 0u);
  input->set_focused("C:\\Jeux\\GAME.exe");
  EXPECT_TRUE(run(t, call("jump", 2)).ok);
  EXPECT_EQ(presses(), 4u);

  input->fail_at(5);  // the first event of the second press
  EXPECT_EQ(run(t, call("jump", 5)), (DispatchOutcome{"d-1", "envoi de la touche impossible après 1 appui(s)", false,
                                                      DispatchStatus::Rejected}));
}

// A game that names no program used to get its keys pressed into whatever window was in front
// (an imported game's Alt+F4 closed another program). Keys need the game's program, in front.
TEST_F(TransportFixture, NoProgramFaultAGameThatNamesNoProgramNeverGetsKeys) {
  auto t = transport(game());
  for (const char* focused : {"Game", "C:\\Windows\\explorer.exe", ""}) {
    input->set_focused(focused);
    EXPECT_EQ(run(t, call("jump", 3)),
              (DispatchOutcome{"d-1", "aucun programme indiqué pour Mon Jeu : touche non envoyée", false,
                               DispatchStatus::NotReady}))
        << focused;
  }
  EXPECT_EQ(run(transport(game("  ")), call("jump")).message,
            "aucun programme indiqué pour Mon Jeu : touche non envoyée");
  EXPECT_EQ(presses(), 0u);
}

// On Linux the program in front carries no ".exe", while the game's program is stored with one:
// the whole names never matched and a custom game never got its keys.
TEST_F(TransportFixture, ProgramNameFaultTheProgramInFrontMatchesWithoutItsExe) {
  auto t = transport(game("MonJeu.exe"));
  input->set_focused("monjeu");
  EXPECT_EQ(run(t, call("jump", 2)), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  EXPECT_EQ(presses(), 4u);
  input->set_focused("monjeu2");
  EXPECT_EQ(run(t, call("jump")).status, DispatchStatus::NotReady);
  EXPECT_EQ(presses(), 4u);
}

// A key run cut by the time limit was reported applied: it is a failure that says how far it went.
TEST_F(TransportFixture, InterruptedFaultKeyTimeLimitEndsLongRunsAsAFailure) {
  services->time_limit = 30ms;
  auto t = transport(game("Game.exe"));
  auto c = call("jump", 1000);
  auto outcome = run(t, c);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.status, DispatchStatus::Rejected);
  EXPECT_TRUE(outcome.message.starts_with("interrompu après ")) << outcome.message;
  EXPECT_TRUE(outcome.message.ends_with("/1000 appuis")) << outcome.message;
}

TEST_F(TransportFixture, KeyRunsWaitForTheGlobalKeyLockAndCanBeCancelledWhileWaiting) {
  auto t = transport(game("Game.exe"));
  std::unique_lock held(bridges::key_press_lock());
  auto waiting = std::async(std::launch::async, [&] { return run(t, call("jump", 1, "gift", 1)); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(presses(), 0u);
  // The live stops: the waiting run gives up without pressing anything.
  t->on_zeza_generation(2);
  EXPECT_EQ(waiting.get(), (DispatchOutcome{"d-1", "séquence annulée (live arrêté)", false, DispatchStatus::Rejected}));

  auto queued = std::async(std::launch::async, [&] { return run(t, call("jump", 1, "test")); });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(presses(), 0u);
  held.unlock();
  EXPECT_TRUE(queued.get().ok);
  EXPECT_EQ(presses(), 2u);
}

TEST_F(TransportFixture, OldLivesAndRemovedGamesAreRefusedAtOnce) {
  auto t = transport(game("Game.exe"));
  t->on_zeza_generation(4);
  EXPECT_EQ(run(t, call("jump", 1, "gift", 3)),
            (DispatchOutcome{"d-1", "séquence annulée (live arrêté)", false, DispatchStatus::Rejected}));
  EXPECT_TRUE(run(t, call("jump", 1, "test", 0)).ok);
  t->shutdown();
  for (const char* source : {"gift", "test"}) {
    EXPECT_EQ(run(t, call("jump", 1, source, 9)),
              (DispatchOutcome{"d-1", std::string(kGameRemovedText), false, DispatchStatus::Rejected}));
  }
}

TEST_F(TransportFixture, RconActionsFillValuesAndRepeatByQuantity) {
  server.set_handler([](const std::string&) { return FakeRconAnswer::text("ok"); });
  auto t = transport(game());
  auto c = call("say", 3);
  c.event_context.nick = "Zoe Martin!";
  EXPECT_EQ(run(t, c), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  auto three = call("three", 2);
  EXPECT_TRUE(run(t, three).ok);
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"say Zoe_Martin x3 {joueur}", "give viewer cadeau", "second",
                                                         "give viewer cadeau", "second"}));
  EXPECT_EQ(run(t, call("empty")), (DispatchOutcome{"d-1", "commande RCON vide", false, DispatchStatus::Rejected}));
}

TEST_F(TransportFixture, ReadinessAsksWhetherTheGameRuns) {
  std::optional<bool> running;
  std::vector<std::string> asked;
  services->process_running = [&](const std::string& exe) {
    asked.push_back(exe);
    return running;
  };
  const auto ready = [&](const std::shared_ptr<CustomGameTransport>& t) {
    auto op = [](std::shared_ptr<CustomGameTransport> t) -> boost::asio::awaitable<std::optional<std::string>> {
      co_return co_await t->check_ready();
    };
    return runtime.run_blocking(op(t));
  };
  EXPECT_EQ(ready(transport(game())), std::nullopt);  // no executable: no opinion
  EXPECT_TRUE(asked.empty());
  auto t = transport(game("Game.exe"));
  EXPECT_EQ(ready(t), std::nullopt);  // no list of processes: no opinion
  running = true;
  EXPECT_EQ(ready(t), std::nullopt);
  running = false;
  EXPECT_EQ(ready(t), "Mon Jeu n'est pas lancé (Game.exe)");
  EXPECT_EQ(asked, (std::vector<std::string>(3, "Game.exe")));
}

TEST_F(TransportFixture, RconLinksFollowTheSettings) {
  auto g = game();
  g.rcon->password.reset();
  auto t = transport(g);
  EXPECT_EQ(run(t, call("say")), (DispatchOutcome{"d-1", "RCON non configuré pour ce jeu (mot de passe manquant)",
                                                  false, DispatchStatus::NotReady}));
  g.rcon.reset();
  t->replace_snapshot(g);
  EXPECT_EQ(run(t, call("say")),
            (DispatchOutcome{"d-1", "RCON non configuré pour ce jeu", false, DispatchStatus::NotReady}));

  g = game();
  t->replace_snapshot(g);
  auto first = t->link();
  ASSERT_TRUE(first);
  g.name = "Autre nom";
  t->replace_snapshot(g);
  EXPECT_EQ(t->link()->sender, first->sender);
  g.rcon->port = static_cast<std::uint16_t>(server.port() + 1);
  t->replace_snapshot(g);
  EXPECT_NE(t->link()->sender, first->sender);
  EXPECT_NE(t->link()->backoff, first->backoff);
}

}  // namespace
}  // namespace trovalen::custom_games
