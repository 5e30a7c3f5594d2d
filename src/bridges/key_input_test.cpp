#include "bridges/key_input.h"

#include "async/runtime.h"
#include "bridges/fixtures_test.h"

#include <gtest/gtest.h>

namespace trovalen::bridges {
namespace {

using namespace std::chrono_literals;
using Event = platform::RecordingKeyInput::Event;
using test::call;

TEST(KeyBindings, ParseNamesCodesAndErrors) {
  struct Case {
    std::string binding;
    std::optional<KeyChord> chord;
    std::string error;
  };
  std::vector<Case> cases = {
      {"KEY_lctrl KEY_c", KeyChord{{0x1D}, 0x2E}, ""},
      {"KEY_up", KeyChord{{}, 0xC8}, ""},
      {"KEY_kp_8", KeyChord{{}, 0x48}, ""},
      {"  KEY_a \t KEY_b ", KeyChord{{0x1E}, 0x30}, ""},
      {"KEY_F05", KeyChord{{}, 0x3F}, ""},
      {"KEY_f+5", KeyChord{{}, 0x3F}, ""},
      {"KEY_f5", KeyChord{{}, 0x3F}, ""},
      {"KEY_f", KeyChord{{}, 0x21}, ""},
      {"KEY_F24", KeyChord{{}, 0x76}, ""},
      {"KEY_Kp_Plus", KeyChord{{}, 0x4E}, ""},
      {"KEY_lctrl KEY_lshift KEY_1", KeyChord{{0x1D, 0x2A}, 0x02}, ""},
      {"KEY_f0", std::nullopt, "touche inconnue \"KEY_f0\""},
      {"KEY_f25", std::nullopt, "touche inconnue \"KEY_f25\""},
      {"KEY_f-5", std::nullopt, "touche inconnue \"KEY_f-5\""},
      {"KEY_f+", std::nullopt, "touche inconnue \"KEY_f+\""},
      {"KEY_f+11", std::nullopt, "touche inconnue \"KEY_f+11\""},
      {"key_a", std::nullopt, "touche inconnue \"key_a\""},
      {"KEY_", std::nullopt, "touche inconnue \"KEY_\""},
      {"KEY_é", std::nullopt, "touche inconnue \"KEY_é\""},
      {"KEY_a KEY_\"", std::nullopt, "touche inconnue \"KEY_\\\"\""},
      {"", std::nullopt, "raccourci clavier vide"},
      {" \t ", std::nullopt, "raccourci clavier vide"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_key_name(c.binding);
    if (c.chord) {
      ASSERT_TRUE(parsed) << c.binding << ": " << parsed.error();
      EXPECT_EQ(*parsed, *c.chord) << c.binding;
    } else {
      ASSERT_FALSE(parsed) << c.binding;
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
  EXPECT_EQ(parse_modifier("altgr"), ModifierKey::RightAlt);
  EXPECT_EQ(parse_modifier("maj"), ModifierKey::LeftShift);
  EXPECT_EQ(parse_modifier("Ctrl"), std::nullopt);
  EXPECT_EQ(invalid_key_message("F99"), "Touche invalide : « F99 » (exemples : F5, Ctrl+Shift+1, Num1)");
}

TEST(KeySenderTest, PressesInOrderAndReleasesAfterAFailure) {
  auto input = std::make_shared<platform::RecordingKeyInput>();
  KeySender sender(input, 1ms);
  ASSERT_TRUE(sender.press("KEY_lctrl KEY_c"));
  EXPECT_EQ(input->events(), (std::vector<Event>{{0x1D, true}, {0x2E, true}, {0x2E, false}, {0x1D, false}}));
  // The main key refused: the held key that went down comes up again.
  auto failing = std::make_shared<platform::RecordingKeyInput>();
  failing->fail_at(2);
  auto failed = KeySender(failing, 1ms).press("KEY_lctrl KEY_c");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "appui sur la touche 0x2e impossible : refusé");
  EXPECT_EQ(failing->events(), (std::vector<Event>{{0x1D, true}, {0x1D, false}}));
  EXPECT_EQ(KeySender(input, 1ms).press("nope").error(), "touche inconnue \"nope\"");
  // The hold: never below the minimum.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(KeySender(input, 40ms).press_for("KEY_a", 10ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
}

struct KeyBridgeFixture : ::testing::Test {
  async::Runtime runtime;
  async::CancellationToken app;
  std::shared_ptr<platform::RecordingKeyInput> input = std::make_shared<platform::RecordingKeyInput>();
  std::shared_ptr<KeyPressBridge> bridge;

  void SetUp() override {
    input->set_focused("Game.exe");
    auto catalog = test::catalog_from(R"({"game": "demokeys", "label": "K", "transport": "keyinput",
      "game_process_names": ["game.exe"],
      "actions": [{"id": "jump", "label": "J", "category": "c", "binding": "KEY_space"},
                  {"id": "bad", "label": "B", "category": "c", "binding": "Space"},
                  {"id": "none", "label": "N", "category": "c"}]})");
    bridge = key_transport_from_catalog(catalog, std::make_shared<KeySender>(input, 0ms), app, runtime.blocking_pool());
  }

  DispatchOutcome run(BridgeCall c) {
    auto op = [](std::shared_ptr<KeyPressBridge> b, BridgeCall c) -> boost::asio::awaitable<DispatchOutcome> {
      co_return co_await b->dispatch(c);
    };
    return runtime.run_blocking(op(bridge, std::move(c)));
  }
};

TEST_F(KeyBridgeFixture, PressesByQuantityOnlyWhileTheGameIsInFront) {
  EXPECT_EQ(run(call("jump", 0)), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  EXPECT_EQ(input->events().size(), 2u);
  EXPECT_EQ(run(call("jump", 250000)),
            (DispatchOutcome{"d-1", "limité à 100000 appuis", true, DispatchStatus::Applied}));
  EXPECT_EQ(input->events().size(), 2u + 200000u);
  EXPECT_EQ(run(call("none")),
            (DispatchOutcome{"d-1", "aucune touche pour l'action none", false, DispatchStatus::Unsupported}));
  EXPECT_EQ(run(call("bad")),
            (DispatchOutcome{"d-1", "envoi de la touche impossible", false, DispatchStatus::Rejected}));

  input->set_focused("firefox");
  auto before = input->events().size();
  EXPECT_EQ(run(call("jump", 3)), (DispatchOutcome{"d-1", "le jeu n'est pas au premier plan : touche non envoyée",
                                                   false, DispatchStatus::NotReady}));
  EXPECT_EQ(input->events().size(), before);
}

TEST_F(KeyBridgeFixture, StopsAtTheFirstFailedPress) {
  input->fail_at(5);  // the key-down of the third press
  EXPECT_EQ(run(call("jump", 5)), (DispatchOutcome{"d-1", "envoi de la touche impossible (après 2 appui(s))", false,
                                                   DispatchStatus::Rejected}));
  EXPECT_EQ(input->events().size(), 4u);
}

TEST_F(KeyBridgeFixture, LongRunsStopOnLiveStopRemovalAndExit) {
  auto slow = std::make_shared<KeySender>(input, 20ms);
  auto catalog = test::catalog_from(R"({"game": "slow", "label": "K", "transport": "keyinput",
      "game_process_names": ["game.exe"], "actions": [{"id": "jump", "label": "J", "category": "c", "binding": "KEY_a"}]})");
  bridge = key_transport_from_catalog(catalog, slow, app, runtime.blocking_pool());
  auto stop_later = [&](std::function<void()> stop) {
    return std::thread([stop] {
      std::this_thread::sleep_for(200ms);
      stop();
    });
  };
  // The live stops once the run has pressed, however late a loaded machine starts it.
  auto live = std::thread([&] {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (input->events().empty() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    bridge->on_zeza_generation(1);
  });
  auto outcome = run(call("jump", 100000));
  live.join();
  EXPECT_EQ(outcome.status, DispatchStatus::Rejected);
  EXPECT_TRUE(outcome.message.starts_with("séquence annulée (live arrêté) (après ")) << outcome.message;
  // An older live's job presses nothing; a test still runs.
  EXPECT_EQ(run(call("jump", 1, "gift", 0)).message, "séquence annulée (live arrêté)");
  EXPECT_TRUE(run(call("jump", 1, "test")).ok);

  auto removal = stop_later([&] { bridge->shutdown(); });
  EXPECT_TRUE(run(call("jump", 100000, "test")).message.starts_with("action annulée (jeu retiré)"));
  removal.join();

  bridge = key_transport_from_catalog(catalog, slow, app, runtime.blocking_pool());
  auto exit = stop_later([&] { app.cancel(); });
  EXPECT_TRUE(run(call("jump", 100000, "gift", 1)).message.starts_with("action annulée (arrêt de l'application)"));
  exit.join();
}

}  // namespace
}  // namespace trovalen::bridges
