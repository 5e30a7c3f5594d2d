#include "overlay_live/linked_rules.h"

#include "async/runtime.h"
#include "base/json.h"
#include "fakes/log_capture.h"
#include "orchestrator/dispatch_records.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlay_launch.h"
#include "overlay_live/overlays_state_fake_for_test.h"

#include <gtest/gtest.h>

#include <deque>

namespace trovalen::overlay_live {
namespace {

using overlay_store::OverlayKind;

ActionRef lr_action(std::string game, std::string id, std::string_view params = "{}") {
  return ActionRef{std::move(game), std::move(id), json::parse_strict(params).value()};
}

RuleLink lr_link(std::string scene_id, std::string rule_id) {
  return RuleLink{.rule_id = std::move(rule_id), .scene_id = std::move(scene_id)};
}

presets::PresetsFile lr_scenes(std::vector<ActionRef> actions) {
  presets::Rule rule;
  rule.id = "r1";
  rule.name = "Jackpot";
  rule.enabled = false;  // a linked rule runs whatever its switch says
  rule.actions = std::move(actions);
  presets::Preset scene;
  scene.id = "s1";
  scene.name = "Soirée";
  scene.game = "minecraft";
  scene.rules = {rule};
  presets::PresetsFile file;
  file.presets = {scene};
  return file;
}

// A linked run's surroundings that record what they are handed; the live task's control channel
// holds `channel_room` batches before it is full (0: full or closed).
struct LinkedFixture : TickFixture {
  LinkedFixture()
      : TickFixture({tick_overlay("slots", OverlayKind::slots), tick_overlay("wheel", OverlayKind::wheel)}) {}

  LinkedRuleContext context() {
    LinkedRuleContext c;
    c.find_rule = [this](std::string_view scene, std::string_view rule) {
      return find_linked_rule(scenes, scene, rule);
    };
    c.state = state;
    c.submit_linked_jobs = [this](std::vector<DispatchJob> jobs) {
      events.push_back("batch of " + std::to_string(jobs.size()));
      if (channel_room == 0) return false;
      --channel_room;
      batches.push_back(std::move(jobs));
      return true;
    };
    c.report_dispatch = [this](DispatchReport report) {
      events.push_back("report " + report.message);
      reports.push_back(std::move(report));
    };
    c.emit_overlay_result = [this](const OverlayResult& result) {
      events.push_back("result");
      results.push_back(result);
    };
    c.launch = [this](const LaunchRequest& request) -> std::expected<LaunchOutcome, std::string> {
      launches.push_back(request);
      if (request.overlay_id == "wheel") return LaunchOutcome{};
      return LaunchOutcome{LaunchOutcome::Kind::queued, 1};
    };
    return c;
  }

  LinkedRun run(std::optional<RuleLink> link, bool test = false) {
    LinkedRun r{"slots", "Léa", "https://a/l.png", "v1"};
    r.outcome = LinkedOutcome{"7 7 7", std::move(link)};
    r.test = test;
    return r;
  }

  presets::PresetsFile scenes;
  int channel_room = 1;
  std::vector<std::string> events;
  std::vector<std::vector<DispatchJob>> batches;
  std::vector<DispatchReport> reports;
  std::vector<OverlayResult> results;
  std::vector<LaunchRequest> launches;
};

TEST(LinkedRules, LinksThatAreAbsentMalformedOrMissing) {
  struct Case {
    const char* name;
    std::optional<RuleLink> link;
    bool missing;
  };
  const Case cases[] = {
      {"no link", std::nullopt, false},
      {"a scene id of 65 characters", lr_link(std::string(65, 's'), "r1"), false},
      {"a space in the rule id", lr_link("s1", "r 1"), false},
      {"an accented letter", lr_link("scène", "r1"), false},
      {"a scene that does not exist", lr_link("s2", "r1"), true},
      {"a rule that does not exist", lr_link("s1", "r2"), true},
  };
  for (const auto& c : cases) {
    trovalen::testing::LogCapture logs;
    LinkedFixture f;
    f.scenes = lr_scenes({lr_action("minecraft", "tnt")});
    run_linked_overlay_actions(f.context(), f.run(c.link));
    ASSERT_EQ(f.results.size(), 1U) << c.name;
    EXPECT_EQ(f.results[0], (OverlayResult{"Overlay slots", "Léa", "7 7 7", std::nullopt, std::nullopt, c.missing}))
        << c.name;
    EXPECT_TRUE(f.batches.empty() && f.reports.empty()) << c.name;
    EXPECT_EQ(logs.find(spdlog::level::info, "overlay « Overlay slots » : scène liée introuvable").size(),
              c.missing ? 1U : 0U)
        << c.name;
  }
}

TEST(LinkedRules, AnInstalledHookRunsTheLinkedRulesOfTheEffects) {
  LinkedFixture f;
  f.scenes = lr_scenes({lr_action("minecraft", "tnt")});
  install_linked_hook(*f.state, f.context());
  OverlayEffects effects;
  effects.linked = {f.run(lr_link("s1", "r1")), f.run(std::nullopt)};
  run_overlay_effects(*f.state, std::move(effects));
  EXPECT_EQ(f.events, (std::vector<std::string>{"batch of 1", "result", "result"}));
}

TEST(LinkedRules, NoOutcomeOrNoStateDoesNothing) {
  LinkedFixture f;
  f.scenes = lr_scenes({lr_action("minecraft", "tnt")});
  LinkedRun without{"slots", "Léa"};
  run_linked_overlay_actions(f.context(), without);
  auto context = f.context();
  context.state.reset();
  run_linked_overlay_actions(context, f.run(lr_link("s1", "r1")));
  EXPECT_TRUE(f.events.empty());
}

TEST(LinkedRules, OverlayActionsReportBeforeTheGameBatchIsHandedOver) {
  LinkedFixture f;
  f.scenes =
      lr_scenes({lr_action("minecraft", "tnt"), lr_action("overlay", "launch", R"({"overlay_id":"wheel"})"),
                 lr_action("overlay", "timer_pause", R"({"overlay_id":"wheel"})"), lr_action("minecraft", "zombie")});
  run_linked_overlay_actions(f.context(), f.run(lr_link("s1", "r1")));

  EXPECT_EQ(f.events,
            (std::vector<std::string>{"report Lancé : Overlay wheel", "report Action d'overlay inconnue : timer_pause",
                                      "batch of 2", "result"}));
  ASSERT_EQ(f.reports.size(), 2U);
  EXPECT_TRUE(f.reports[0].ok);
  EXPECT_EQ(f.reports[0].status, DispatchStatus::Applied);
  EXPECT_EQ(f.reports[0].action, "launch");
  EXPECT_EQ(f.reports[0].game, "overlay");
  EXPECT_EQ(f.reports[0].dispatch_id.size(), 36U);
  EXPECT_FALSE(f.reports[1].ok);
  EXPECT_EQ(f.reports[1].status, DispatchStatus::Rejected);
  EXPECT_EQ(f.reports[1].action, "launch") << "an unknown overlay action is reported as a launch";

  ASSERT_EQ(f.launches.size(), 1U);
  EXPECT_EQ(f.launches[0].overlay_id, "wheel");
  EXPECT_EQ(f.launches[0].chain, std::vector<std::string>{"slots"});
  EXPECT_EQ(f.launches[0].viewer, (LaunchViewer{"Léa", "https://a/l.png", "v1"}));
  EXPECT_FALSE(f.launches[0].manual);

  ASSERT_EQ(f.batches.size(), 1U);
  ASSERT_EQ(f.batches[0].size(), 2U);
  const DispatchJob& first = f.batches[0][0];
  EXPECT_EQ(first.action.action_id, "tnt");
  EXPECT_EQ(first.context.source, "overlay");
  EXPECT_EQ(first.context.nick, "Léa");
  EXPECT_EQ(first.context.user_id, "v1");
  EXPECT_EQ(first.count, 1U);
  EXPECT_EQ(first.created_at, kTickT0 / 1000);
  EXPECT_EQ(first.dispatch_id.size(), 36U);
  EXPECT_NE(first.dispatch_id, f.batches[0][1].dispatch_id);
  EXPECT_EQ(f.results.at(0), (OverlayResult{"Overlay slots", "Léa", "7 7 7", "Soirée", "Jackpot", false, false}));
}

TEST(LinkedRules, AFullOrClosedControlChannelLeavesTheGameActionsUnsent) {
  struct Case {
    const char* name;
    int channel_room;
    std::vector<ActionRef> actions;
    bool not_sent;
    std::size_t batches_offered;
  };
  const Case cases[] = {
      {"room for the batch", 1, {lr_action("minecraft", "tnt")}, false, 1},
      {"full or closed", 0, {lr_action("minecraft", "tnt"), lr_action("minecraft", "zombie")}, true, 1},
      {"no game action: nothing offered", 0, {}, false, 0},
  };
  for (const auto& c : cases) {
    trovalen::testing::LogCapture logs;
    LinkedFixture f;
    f.channel_room = c.channel_room;
    f.scenes = lr_scenes(c.actions);
    run_linked_overlay_actions(f.context(), f.run(lr_link("s1", "r1")));
    ASSERT_EQ(f.results.size(), 1U) << c.name;
    EXPECT_EQ(f.results[0].not_sent, c.not_sent) << c.name;
    EXPECT_EQ(
        std::count_if(f.events.begin(), f.events.end(), [](const std::string& e) { return e.starts_with("batch"); }),
        static_cast<std::ptrdiff_t>(c.batches_offered))
        << c.name;
    EXPECT_EQ(logs.find(spdlog::level::warn,
                        "overlay « Overlay slots » : actions de la scène liée non envoyées (application occupée)")
                  .size(),
              c.not_sent ? 1U : 0U)
        << c.name;
    EXPECT_EQ(logs.find(spdlog::level::info, "règle liée « Jackpot » de la scène « Soirée », " +
                                                 std::to_string(c.actions.size()) + " action(s) de jeu envoyée(s)")
                  .size(),
              1U)
        << c.name;
  }
}

TEST(LinkedRules, ATestRunIsManualAndAQueuedLaunchSaysItsPlace) {
  LinkedFixture f;
  f.scenes = lr_scenes({lr_action("overlay", "launch", R"({"overlay_id":"other"})"), lr_action("minecraft", "tnt")});
  run_linked_overlay_actions(f.context(), f.run(lr_link("s1", "r1"), true));
  ASSERT_EQ(f.reports.size(), 1U);
  EXPECT_EQ(f.reports[0].status, DispatchStatus::Queued);
  EXPECT_EQ(f.reports[0].message, "En attente (1)");
  ASSERT_EQ(f.launches.size(), 1U);
  EXPECT_TRUE(f.launches[0].manual);
  EXPECT_EQ(f.batches.at(0).at(0).context.source, "manual");
}

TEST(LinkedRules, ALinkedLaunchFromAShowLaunchedByHandIsMadeByHand) {
  LinkedFixture f;
  f.scenes = lr_scenes({lr_action("overlay", "launch", R"({"overlay_id":"wheel"})")});
  auto run = f.run(lr_link("s1", "r1"));
  run.manual = true;  // a show the streamer launched; not a test
  run_linked_overlay_actions(f.context(), run);
  ASSERT_EQ(f.launches.size(), 1U);
  EXPECT_TRUE(f.launches[0].manual);
  EXPECT_EQ(f.launches[0].chain, std::vector<std::string>{"slots"});
}

TEST(LinkedRules, LaunchesOfALinkedRuleGoThroughTheLoopGuard) {
  struct Case {
    const char* name;
    std::string producer;
    std::vector<std::string> chain;
    std::string target;
    DispatchStatus status;
    std::string message;
  };
  const std::string loop = "Lancement ignoré : cet overlay se relancerait lui-même (boucle).";
  const std::string deep = "Lancement ignoré : profondeur maximale 2 atteinte.";
  const Case cases[] = {
      {"another overlay starts", "wheel", {}, "slots", DispatchStatus::Applied, "Lancé : Overlay slots"},
      {"the producer itself", "wheel", {}, "wheel", DispatchStatus::Rejected, loop},
      {"a loop told before the depth", "wheel", {"slots"}, "slots", DispatchStatus::Rejected, loop},
      {"a third overlay in the chain", "slots", {"card"}, "wheel", DispatchStatus::Rejected, deep},
      {"a missing overlay", "wheel", {}, "absent", DispatchStatus::Rejected, "Overlay introuvable."},
  };
  trovalen::testing::LogCapture logs;
  for (const auto& c : cases) {
    LinkedFixture f;
    f.scenes = lr_scenes({lr_action("overlay", "launch", R"({"overlay_id":")" + c.target + R"("})")});
    auto context = f.context();
    context.launch = overlay_launcher(f.state);
    auto run = f.run(lr_link("s1", "r1"));
    run.overlay_id = c.producer;
    run.chain = c.chain;
    run_linked_overlay_actions(context, run);
    ASSERT_EQ(f.reports.size(), 1U) << c.name;
    EXPECT_EQ(f.reports[0].status, c.status) << c.name;
    EXPECT_EQ(f.reports[0].message, c.message) << c.name;
  }
  // Each refusal is logged under the name of the overlay that was to launch.
  EXPECT_EQ(logs.find(spdlog::level::info, "overlay « Overlay wheel » : " + loop).size(), 1U);
  EXPECT_EQ(logs.find(spdlog::level::info, "overlay « Overlay slots » : " + loop).size(), 1U);
  EXPECT_EQ(logs.find(spdlog::level::info, "overlay « Overlay wheel » : " + deep).size(), 1U);
}

TEST(LinkedRules, ADeletedProducerStillRunsTheRuleUnderAnEmptyName) {
  LinkedFixture f;
  f.scenes = lr_scenes({lr_action("minecraft", "tnt")});
  auto run = f.run(lr_link("s1", "r1"));
  run.overlay_id = "gone";
  run_linked_overlay_actions(f.context(), run);
  EXPECT_EQ(f.batches.size(), 1U);
  EXPECT_EQ(f.results.at(0).overlay, "");
  EXPECT_EQ(json::to_compact(overlay_result_json(f.results.at(0))),
            R"({"overlay":"","who":"Léa","result":"7 7 7","scene":"Soirée","rule":"Jackpot","missing":false,)"
            R"("not_sent":false})");
}

TEST(LinkedRules, TimerActionsOfALinkedRule) {
  auto timer = tick_overlay("chrono", OverlayKind::timer);
  TickFixture f({timer, tick_overlay("slots", OverlayKind::slots)});
  struct Case {
    const char* name;
    std::string overlay_id;
    std::string action;
    bool ok;
  };
  const Case cases[] = {
      {"a timer that does not exist", "nope", "timer_reset", false},
      {"an overlay that is not a timer", "slots", "timer_reset", false},
      {"time added to a timer never started", "chrono", "timer_add", false},
      {"the timer restarted", "chrono", "timer_reset", true},
      {"time added to the running timer", "chrono", "timer_add", true},
  };
  for (const auto& c : cases) {
    const auto answer = apply_overlay_timer_action(
        *f.state, c.overlay_id,
        lr_action("overlay", c.action, R"({"overlay_id":")" + c.overlay_id + R"(","seconds":30})"),
        Viewer{"", "Léa", std::nullopt});
    EXPECT_EQ(answer.has_value(), c.ok) << c.name;
  }
  EXPECT_TRUE(
      f.stores->state.games->read([](const overlay_store::GameStates& games) { return games.contains("chrono"); }));
}

TEST(LinkedLookups, WordBoardsAndActionFeedPresence) {
  TickFixture f({tick_overlay("feed", OverlayKind::action_feed)});
  TickFixture without({tick_overlay("chat", OverlayKind::chat)});
  EXPECT_TRUE(has_action_feed_overlay(*f.state));
  EXPECT_FALSE(has_action_feed_overlay(*without.state));

  auto& boards = *f.stores->state.word_boards;
  boards.with([](overlay_store::WordBoards& all) {
    all.boards["empty"];
    all.boards["timed"].ends_at = 5000;
    auto& played = all.boards["played"];
    played.key = "fruits";
    played.entries.push_back({"v1", "Léa", std::nullopt, 3, 1});
  });
  struct Case {
    const char* name;
    std::string id;
    bool reset;
  };
  const Case cases[] = {
      {"never played", "never", false},
      {"an empty state", "empty", false},
      {"an end time without entries", "timed", true},
      {"entries", "played", true},
  };
  EXPECT_TRUE(word_board_has_entries(boards, "played", "fruits"));
  EXPECT_FALSE(word_board_has_entries(boards, "played", "légumes")) << "another word list";
  EXPECT_EQ(word_board_ends_at(boards, "timed"), 5000U);
  EXPECT_EQ(word_board_ends_at(boards, "played"), std::nullopt);
  for (const auto& c : cases) {
    boards.with([](overlay_store::WordBoards& all) { all.dirty = false; });
    EXPECT_EQ(reset_word_board_state(boards, c.id), c.reset) << c.name;
    EXPECT_EQ(boards.with([](overlay_store::WordBoards& all) { return all.dirty; }), c.reset) << c.name;
  }
  EXPECT_FALSE(word_board_has_entries(boards, "played", "fruits"));
}

TEST(LinkedLookups, RunLinkedActionsInOrderAndNothingWithoutAHook) {
  TickFixture f({});
  std::vector<LinkedRun> runs{LinkedRun{"a"}, LinkedRun{"b"}, LinkedRun{"c"}};
  run_linked_actions(*f.state, runs);  // no hook: nothing
  std::string seen;
  f.state->linked_hook.set([&](const LinkedRun& run) { seen += run.overlay_id; });
  run_linked_actions(*f.state, runs);
  EXPECT_EQ(seen, "abc");
}

TEST(OverlayGame, AnswersOfTheOverlayGameToSceneRules) {
  struct Case {
    const char* name;
    std::string action_id;
    std::string params;
    bool ok;
    DispatchStatus status;
    std::string message;
  };
  const Case cases[] = {
      {"a capital letter in the overlay id", "launch", R"({"overlay_id":"Wheel"})", false, DispatchStatus::Rejected,
       "Choisissez l'overlay à lancer."},
      {"an idle overlay starts", "launch", R"({"overlay_id":"wheel"})", true, DispatchStatus::Applied,
       "Lancé : Overlay wheel"},
      {"a busy overlay queues", "launch", R"({"overlay_id":"slots"})", true, DispatchStatus::Queued, "En attente (1)"},
      {"too little time", "timer_add", R"({"overlay_id":"chrono","seconds":0.005})", false, DispatchStatus::Rejected,
       "Le temps doit être d'au moins 0,01 s."},
      {"a timer restarted", "timer_reset", R"({"overlay_id":"chrono"})", true, DispatchStatus::Applied, ""},
      {"an unknown action", "timer_pause", R"({"overlay_id":"chrono"})", false, DispatchStatus::Rejected,
       "Action d'overlay inconnue : timer_pause"},
      {"a screen page without screens", "launch", R"({"overlay_id":"ecran-1"})", false, DispatchStatus::Rejected,
       "Écrans indisponibles."},
  };
  TickFixture f({tick_overlay("wheel", OverlayKind::wheel), tick_overlay("slots", OverlayKind::slots),
                 tick_overlay("chrono", OverlayKind::timer)});
  std::vector<LaunchRequest> launches;
  OverlayGameDeps deps;
  deps.launch = [&](const LaunchRequest& request) -> std::expected<LaunchOutcome, std::string> {
    launches.push_back(request);
    if (request.overlay_id == "wheel") return LaunchOutcome{};
    return LaunchOutcome{LaunchOutcome::Kind::queued, 1};
  };
  orchestrator::GameRouter router;
  ASSERT_TRUE(register_overlay_game(router, f.state, deps));
  auto game = router.lookup_game_transport("overlay");
  ASSERT_TRUE(game);
  async::Runtime runtime;
  for (const auto& c : cases) {
    orchestrator::BridgeCall call;
    call.dispatch_id = "d-1";
    call.action_id = c.action_id;
    call.params = json::parse_strict(c.params).value();
    call.event_context.nick = "Léa";
    call.event_context.source = "gift";
    const auto answer = runtime.run_blocking(game->dispatch(call));
    EXPECT_EQ(answer.ok, c.ok) << c.name;
    EXPECT_EQ(answer.status, c.status) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(answer.message, c.message) << c.name;
    }
    EXPECT_EQ(answer.dispatch_id, "d-1") << c.name;
  }
  ASSERT_EQ(launches.size(), 2U);
  EXPECT_FALSE(launches[0].manual);
  EXPECT_TRUE(launches[0].chain.empty());

  auto gone = make_overlay_game(std::weak_ptr<OverlaysState>(), {});
  orchestrator::BridgeCall call;
  call.action_id = "launch";
  call.params = json::parse_strict(R"({"overlay_id":"wheel"})").value();
  const auto answer = runtime.run_blocking(gone->dispatch(call));
  EXPECT_EQ(answer.status, DispatchStatus::NotReady);
  EXPECT_EQ(answer.message, "Overlays indisponibles.");
  runtime.stop_and_join();
}

TEST(OverlayGame, ACardOrAScreenLaunchedByAScene) {
  TickFixture f({tick_overlay("card", OverlayKind::tap_card)});
  orchestrator::GameRouter router;
  ASSERT_TRUE(register_overlay_game(router, f.state, overlay_game_deps(f.state)));
  auto game = router.lookup_game_transport("overlay");
  async::Runtime runtime;
  const auto launch = [&](const std::string& target) {
    orchestrator::BridgeCall call;
    call.action_id = "launch";
    call.params = json::parse_strict(R"({"overlay_id":")" + target + R"("})").value();
    call.event_context.nick = "Léa";
    call.event_context.source = "gift";
    call.event_context.user_id = "v1";
    const auto answer = runtime.run_blocking(game->dispatch(call));
    return std::pair{answer.status, answer.message};
  };
  EXPECT_EQ(launch("card"), std::pair(DispatchStatus::Applied, std::string("Lancé : Overlay card")));
  EXPECT_EQ(launch("card"), std::pair(DispatchStatus::Queued, std::string("En attente (1)")));
  const auto cards = f.state->live.with([](const LiveData& live) { return live.cards.at("card"); });
  ASSERT_TRUE(cards.cards.current);
  EXPECT_EQ(cards.cards.current->item.viewer, (Viewer{"v1", "Léa", std::nullopt})) << "a live viewer's own card";

  EXPECT_EQ(launch("ecran-1"), std::pair(DispatchStatus::Rejected, std::string("Écrans indisponibles.")));
  std::vector<std::string> screens;
  f.state->screen_launcher.set(
      [&](const std::string& page, const std::string& payload) -> std::expected<std::string, std::string> {
        screens.push_back(page + " " + payload);
        return "Podium";
      });
  EXPECT_EQ(launch("ecran-1"), std::pair(DispatchStatus::Applied, std::string("Affiché : Podium")));
  EXPECT_EQ(screens, std::vector<std::string>{"ecran-1 Léa"});
  runtime.stop_and_join();
}

TEST(OverlayGame, TheViewerOfAJob) {
  struct Case {
    const char* name;
    std::string nick;
    std::string source;
    std::optional<std::string> user_id;
    LaunchViewer expected;
  };
  const Case cases[] = {
      {"a test without a nick", "", "test", std::nullopt, {"Le streamer", std::nullopt, std::nullopt}},
      {"a live job without a nick", " ", "gift", "v1", {"Un viewer", std::nullopt, std::nullopt}},
      {"a live viewer keeps the id", "Léa", "gift", " v1 ", {"Léa", std::nullopt, "v1"}},
      {"a manual job has no id", "Léa", "manual", "v1", {"Léa", std::nullopt, std::nullopt}},
      {"an id over 64 characters", "Léa", "gift", std::string(65, '1'), {"Léa", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    MatchContext context;
    context.nick = c.nick;
    context.source = c.source;
    context.user_id = c.user_id;
    context.avatar = "http://example.org/a.png";
    EXPECT_EQ(launch_viewer_from_job(context), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace trovalen::overlay_live
