#include "overlay_store/commands.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "overlay_store/store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

namespace trovalen::overlay_store {
namespace {

class FixedClock : public Clock {
 public:
  std::uint64_t now_ms() const override { return 1'700'000'000'000; }
};

class InstanceCommands : public ::testing::Test {
 protected:
  testing::TempDir dir;
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<OverlayInstanceStore> store = load_overlay_instances(dir.path(), 1).store;
  std::vector<Json> changes;
  // The state kept beside the overlays; the local day is 2023-11-14 (the fixed clock, in UTC).
  std::shared_ptr<GoalsStore> goals = std::make_shared<GoalsStore>(dir.path() / "goals.json", Goals{});
  std::shared_ptr<JarsStore> jars = std::make_shared<JarsStore>(dir.path() / "jars.json", JarStates{});
  std::shared_ptr<WordBoardStore> boards = std::make_shared<WordBoardStore>(dir.path() / "words.json", WordBoards{});
  std::shared_ptr<GamesStore> games = std::make_shared<GamesStore>(dir.path() / "games.json", GameStates{});

  InstanceCommands() {
    store->set_change_listener([this](const InstanceList& list) { changes.push_back(write_overlay_instances(list)); });
    register_instance_commands(table, {.store = store,
                                       .clock = std::make_shared<FixedClock>(),
                                       .goals = goals,
                                       .jars = jars,
                                       .word_boards = boards,
                                       .games = games,
                                       .day_clock = std::make_shared<ManualClock>(1'700'000'000'000)});
    ctx->executor = runtime.executor();
  }
  ~InstanceCommands() override { runtime.stop_and_join(); }

  commands::CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, json::parse_strict(args).value()));
  }
  Json ok(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }
  std::string error(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply) << name;
    return reply ? std::string() : reply.error();
  }
  std::string id_at(std::size_t i) { return std::string(ok("overlays_list", "{}").at(i).at("id").as_string()); }
};

TEST_F(InstanceCommands, ListHandsTheLegacyBoardSettingsOverOnce) {
  const Json list = ok("overlays_list", R"({"legacy": [{"board": "combo", "design": 3, "lignes": 8, "periode": "jour"},
      {"board": "gifteur", "design": 7, "lignes": 0}, {"board": "Tapoteurs", "design": 2}, {"board": "tapoteurs",
      "design": 3.5, "periode": "toujours"}, 5]})");
  EXPECT_EQ(list.at(1).at("design"), 3);
  EXPECT_EQ(list.at(1).at("settings").at("lignes"), 8);
  EXPECT_EQ(list.at(1).at("settings").at("periode"), "jour");
  EXPECT_EQ(list.at(0).at("design"), 1);
  EXPECT_EQ(list.at(0).at("settings").at("lignes"), 5);
  EXPECT_EQ(list.at(2).at("design"), 1);
  EXPECT_FALSE(store->default_boards());
  EXPECT_TRUE(changes.empty()) << "listing announces nothing";
  // Once saved, later hand-overs are ignored.
  EXPECT_EQ(ok("overlays_list", R"({"legacy": [{"board": "combo", "design": 5}]})").at(1).at("design"), 3);
}

TEST_F(InstanceCommands, CreateNamesLeaderboardsByMetricAndRefusesAtTheLimit) {
  Json board = ok("overlays_create", R"({"kind": "leaderboard", "name": "   ", "metric": "likes"})");
  EXPECT_EQ(board.at("name"), "Top tapoteurs");
  EXPECT_EQ(board.at("settings").at("metric"), "likes");
  EXPECT_EQ(board.at("created_ms"), 1'700'000'000'000u);
  Json chat = ok("overlays_create", R"({"kind": {"chat": null}, "metric": "likes"})");
  EXPECT_EQ(chat.at("name"), "Chat à l'écran");
  EXPECT_EQ(chat.at("kind"), "chat");
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes.back(), ok("overlays_list", "{}"));
  EXPECT_FALSE(call("overlays_create", R"({"kind": "Chat"})"));

  while (store->snapshot()->size() < kMaxInstances) ok("overlays_create", R"({"kind": "viewers"})");
  EXPECT_EQ(error("overlays_create", R"({"kind": "viewers"})"), "100 overlays au maximum.");
  EXPECT_EQ(error("overlays_duplicate", R"({"id": "absent"})"), "100 overlays au maximum.");
}

TEST_F(InstanceCommands, ErrorsAreWordForWord) {
  const std::string gifteur = id_at(0);
  struct Case {
    const char* command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"overlays_update", R"({"instance": {"id": "absent", "kind": "viewers"}})", "Overlay introuvable."},
      {"overlays_update", R"({"instance": {"id": "gifteur", "kind": "viewers"}})",
       "Le type d'un overlay ne peut pas changer."},
      {"overlays_update", R"({"instance": {"id": "gifteur", "kind": "leaderboard", "settings": {"lignes": 300}}})",
       "Réglages invalides : lignes : entier de 0 à 255 attendu"},
      {"overlays_duplicate", R"({"id": "absent"})", "Overlay introuvable."},
      {"overlays_delete", R"({"id": "absent"})", "Overlay introuvable."},
      {"overlays_reorder", R"({"ids": ["gifteur", "combo"]})", "Ordre des overlays invalide."},
      {"overlays_reorder", R"({"ids": ["gifteur", "combo", "combo"]})", "Ordre des overlays invalide."},
      {"overlays_reorder", R"({"ids": ["gifteur", "combo", "autre"]})", "Ordre des overlays invalide."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string got = error(c.command, c.args);
    if (std::string_view(c.error).starts_with("Réglages invalides : ")) {
      EXPECT_TRUE(got.starts_with("Réglages invalides : lignes")) << got;
    } else {
      EXPECT_EQ(got, c.error);
    }
  }
  EXPECT_EQ(error("overlays_update", R"({"instance": {"id": "gifteur"}})"),
            "Demande de la page refusée : il manque une valeur.");
  EXPECT_TRUE(changes.empty());
}

TEST_F(InstanceCommands, UpdateDuplicateDeleteAndReorderKeepTheListInStep) {
  Json updated = ok("overlays_update",
                    R"({"instance": {"id": "combo", "kind": "leaderboard", "name": "  Mon top  ", "design": 90,
                        "created_ms": 5, "settings": {"metric": "likes", "alterner": "likes"}, "style": {"a": 1}}})");
  EXPECT_EQ(updated.at("name"), "Mon top");
  EXPECT_EQ(updated.at("design"), 1);
  EXPECT_EQ(updated.at("created_ms"), 1u) << "the stored creation time stays";
  EXPECT_TRUE(updated.at("settings").at("alterner").is_null());

  std::string long_name(60, 'n');
  ok("overlays_update",
     fmt::format(R"({{"instance": {{"id": "gifteur", "kind": "leaderboard", "name": "{}"}}}})", long_name));
  Json copy = ok("overlays_duplicate", R"({"id": "gifteur"})");
  EXPECT_EQ(copy.at("name").as_string(), std::string(51, 'n') + " (copie)");
  EXPECT_EQ(id_at(1), std::string(copy.at("id").as_string()));

  EXPECT_TRUE(ok("overlays_delete", R"({"id": "gifteur"})").is_null());
  Json reordered = ok("overlays_reorder", fmt::format(R"({{"ids": ["tapoteurs", "combo", "{}"]}})",
                                                      std::string(copy.at("id").as_string())));
  EXPECT_EQ(reordered.at(0).at("id"), "tapoteurs");
  EXPECT_EQ(changes.size(), 5u);
  // Everything above is in the file: a new load sees the same list.
  EXPECT_EQ(write_overlay_instances(*load_overlay_instances(dir.path(), 2).store->snapshot()),
            ok("overlays_list", "{}"));
}

// The overlay's instance with its settings changed as `edit` says, sent back through overlays_update.
Json with_settings(Json instance, const std::function<void(boost::json::object&)>& edit) {
  edit(instance.as_object()["settings"].as_object());
  return Json{{"instance", instance}};
}

GoalState goal_of(GoalsStore& goals, const std::string& id) {
  return goals.with([&](Goals& content) { return content.goals.at(id); });
}
bool goals_marked(GoalsStore& goals) {
  return goals.with([](Goals& content) { return std::exchange(content.dirty, false); });
}

TEST_F(InstanceCommands, AGoalStartsAfreshWhenItsCountChangesAndKeepsItsCountWhenItsTargetDoes) {
  Json goal = ok("overlays_create", R"({"kind": "goal_bar"})");
  const std::string id(goal.at("id").as_string());
  EXPECT_EQ(goal_of(*goals, id), (GoalState{.current = 0, .target = 1000, .fired = 0}));
  goals->with([&](Goals& content) {
    content.goals.at(id).current = 2500;
    content.goals.at(id).laps = 2;
    content.dirty = false;
  });

  // The title alone: the progress stays, nothing to save.
  goal = ok("overlays_update", json::to_compact(with_settings(goal, [](auto& s) { s["titre"] = "Objectif du soir"; })));
  EXPECT_EQ(goal_of(*goals, id).current, 2500u);
  EXPECT_FALSE(goals_marked(*goals));

  // A higher target on a looping goal: the count stays, the laps are those of the new target, and
  // the laps already reached are not celebrated again.
  goal = ok("overlays_update", json::to_compact(with_settings(goal, [](auto& s) {
              s["target"] = 1200;
              s["on_reach"] = "loop";
            })));
  GoalState kept = goal_of(*goals, id);
  EXPECT_EQ(kept.current, 2500u - 2 * 1200);
  EXPECT_EQ(kept.target, 1200u);
  EXPECT_EQ(kept.laps, 2u);
  EXPECT_EQ(kept.fired, 2u);
  EXPECT_TRUE(goals_marked(*goals));

  // From the live to the day: afresh, with today's day.
  ok("overlays_update", json::to_compact(with_settings(goal, [](auto& s) { s["periode"] = "jour"; })));
  EXPECT_EQ(goal_of(*goals, id), (GoalState{.current = 0, .target = 1200, .day = "2023-11-14", .fired = 0}));

  // A copy starts from nothing, whatever its source reached.
  goals->with([&](Goals& content) { content.goals.at(id).current = 40; });
  const std::string copy(ok("overlays_duplicate", fmt::format(R"({{"id": "{}"}})", id)).at("id").as_string());
  EXPECT_EQ(goal_of(*goals, copy).current, 0u);
  EXPECT_EQ(goal_of(*goals, id).current, 40u);
}

TEST_F(InstanceCommands, AWordBoardForgetsItsCountsOnlyWhenItsWordsChange) {
  Json board = ok("overlays_create", R"({"kind": "word_board"})");
  const std::string id(board.at("id").as_string());
  board = ok("overlays_update", json::to_compact(with_settings(board, [](auto& s) { s["words"] = "Pomme, Éclair"; })));
  auto seed = [&] {
    boards->with([&](WordBoards& content) {
      content.boards[id] = WordState{.seq = 3, .ends_at = 99};
      content.dirty = false;
    });
  };
  auto held = [&] { return boards->with([&](WordBoards& content) { return content.boards.contains(id); }); };

  seed();
  board = ok("overlays_update", json::to_compact(with_settings(board, [](auto& s) { s["words"] = "POMME, eclair"; })));
  EXPECT_TRUE(held()) << "the same words in another case or without accents";
  board =
      ok("overlays_update",
         json::to_compact(with_settings(board, [](auto& s) { s["round_enabled"] = !s["round_enabled"].as_bool(); })));
  EXPECT_FALSE(boards->with([&](WordBoards& content) { return content.boards.at(id).ends_at.has_value(); }))
      << "switching the timed round ends the round that runs";
  board = ok("overlays_update", json::to_compact(with_settings(board, [](auto& s) { s["words"] = "Poire"; })));
  EXPECT_FALSE(held());
}

TEST_F(InstanceCommands, ADeletedOverlayLeavesNoStateBehindAndMarksOnlyTheStoresThatHeldSome) {
  const std::string id(ok("overlays_create", R"({"kind": "goal_bar"})").at("id").as_string());
  goals_marked(*goals);
  jars->change([&](JarStates& content) { content[id] = JarState{}; });
  games->change([&](GameStates& content) { content.insert_or_assign(id, GameState{TimerState{}}); });
  ASSERT_TRUE(save_jars_file(*jars));
  ASSERT_TRUE(save_games_file(*games, 1));

  ok("overlays_delete", fmt::format(R"({{"id": "{}"}})", id));
  EXPECT_FALSE(goals->with([&](Goals& content) { return content.goals.contains(id); }));
  EXPECT_TRUE(goals_marked(*goals));
  EXPECT_FALSE(jars->read([&](const JarStates& content) { return content.contains(id); }));
  EXPECT_TRUE(jars->changed());
  EXPECT_FALSE(games->read([&](const GameStates& content) { return content.contains(id); }));
  EXPECT_TRUE(games->changed());
  EXPECT_FALSE(boards->with([](WordBoards& content) { return content.dirty; })) << "it had no word board";

  // An overlay that never had any state marks none of the stores.
  ASSERT_TRUE(save_jars_file(*jars));
  ASSERT_TRUE(save_games_file(*games, 1));
  ok("overlays_delete", R"({"id": "combo"})");
  EXPECT_FALSE(goals_marked(*goals));
  EXPECT_FALSE(jars->changed());
  EXPECT_FALSE(games->changed());
}

}  // namespace
}  // namespace trovalen::overlay_store
