#include "presets/scene_commands.h"

#include "base/jsonfile.h"
#include "fakes/log_capture.h"
#include "presets/checks.h"
#include "presets/internal/scene_commands_fixture_test.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::presets::scene_commands_test {
namespace {

TEST_F(SceneCommands, GetPresetsAnswersTheWholeStoreInItsJsonForm) {
  EXPECT_EQ(ok("get_presets"), json::to_json(sample_scenes()));
  EXPECT_TRUE(journal.all_steps().empty()) << "reading changes nothing and tells nobody";
}

TEST_F(SceneCommands, CreatePresetAppendsANewEmptySceneAndLeavesTheActiveSceneAlone) {
  ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    f.active.reset();
    return {};
  }));
  const Json created = ok("create_preset", {{"game", "minecraft"}, {"name", "  Nouvelle\u00a0"}});
  const PresetsFile after = store->presets_snapshot();
  ASSERT_EQ(after.presets.size(), 3u);
  const Preset& scene = after.presets.back();
  EXPECT_TRUE(std::regex_match(scene.id, kUuid)) << scene.id;
  EXPECT_EQ(scene.name, "Nouvelle");
  EXPECT_EQ(scene.game, "minecraft");
  EXPECT_TRUE(scene.rules.empty());
  EXPECT_EQ(scene.created_at_ms, 1'700'000'000'123);
  EXPECT_FALSE(after.active.has_value());
  EXPECT_EQ(created, json::to_json(scene));
  EXPECT_FALSE(created.as_object().contains("overlay"));
  EXPECT_EQ(on_disk(), after);

  // A game registered while the application runs is as good as a catalogue game.
  EXPECT_EQ(ok("create_preset", {{"game", "custom-quiz"}, {"name", "Quiz"}}).at("game"), "custom-quiz");
}

// Every refusal leaves the store, presets.json and the change counter as they were, and tells
// neither the live history, nor the live task, nor the pages.
TEST_F(SceneCommands, RefusalsChangeNothingAndTellNobody) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"create_preset", R"({"game": "pas-un-jeu", "name": "   "})", "Nom de scène invalide."},
      {"create_preset", R"({"game": "Minecraft", "name": "Casse"})", "Jeu inconnu."},
      {"create_preset", R"({"game": "overlay", "name": "Réservé"})", "Jeu inconnu."},
      {"rename_preset", R"({"id": "nulle-part", "name": ""})", "Nom de scène invalide."},
      {"rename_preset", R"({"id": "nulle-part", "name": "Gamma"})", "Scène introuvable."},
      {"rename_preset", R"({"id": "SCENE-A", "name": "Gamma"})", "Scène introuvable."},
      {"duplicate_preset", R"({"id": "nulle-part"})", "Scène introuvable."},
      {"delete_preset", R"({"id": "nulle-part"})", "Scène introuvable."},
      {"set_active_preset", R"({"id": "nulle-part"})", "Scène introuvable."},
      {"reorder_presets", R"({"ids": ["scene-b"]})", "Ordre invalide."},
      {"reorder_presets", R"({"ids": ["scene-b", "nulle-part"]})", "Ordre invalide."},
      {"reorder_presets", R"({"ids": ["scene-b", "scene-b"]})", "Ordre invalide."},
      {"reorder_presets", R"({"ids": ["scene-b", "scene-a", "scene-c"]})", "Ordre invalide."},
      {"save_preset_rules", R"({"id": "nulle-part", "rules": []})", "Scène introuvable."},
  };
  const std::string bytes = testing::read_file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto reply = call(c.command, parse(c.args));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_EQ(store->presets_snapshot(), sample_scenes());
    EXPECT_EQ(testing::read_file(path), bytes);
    EXPECT_EQ(store->revision().version(), 0u);
    EXPECT_TRUE(journal.all_steps().empty());
  }
}

// The copy is saved before it replaces the store: when presets.json cannot be written, the store
// keeps its scenes and nothing is announced.
TEST_F(SceneCommands, AFailedSaveLeavesStoreAndFileUntouchedAndSendsNothing) {
  const std::string bytes = testing::read_file(path);
  // The new text cannot be written beside presets.json: a folder holds its temporary name.
  std::filesystem::create_directories(dir / "presets.json.tmp" / "occupied");
  const std::pair<const char*, const char*> changes[] = {
      {"create_preset", R"({"game": "minecraft", "name": "Gamma"})"},
      {"rename_preset", R"({"id": "scene-a", "name": "Gamma"})"},
      {"duplicate_preset", R"({"id": "scene-a"})"},
      {"delete_preset", R"({"id": "scene-a"})"},
      {"set_active_preset", R"({"id": "scene-b"})"},
      {"reorder_presets", R"({"ids": ["scene-b", "scene-a"]})"},
      {"save_preset_rules", R"({"id": "scene-b", "rules": []})"},
  };
  for (const auto& [command, args] : changes) {
    SCOPED_TRACE(command);
    auto reply = call(command, parse(args));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("Impossible d'enregistrer les scènes : ")) << reply.error();
    EXPECT_GT(reply.error().size(), kSaveFailedPrefix.size()) << "the cause follows";
    EXPECT_EQ(ok("get_presets"), json::to_json(sample_scenes()));
    EXPECT_EQ(testing::read_file(path), bytes);
    EXPECT_EQ(store->revision().version(), 0u);
    EXPECT_TRUE(journal.all_steps().empty());
  }
}

// Mended: presets.json cut short by another program while the program runs, then a rename: the
// broken text was replaced without a trace. It is now set aside beside the file, and the backup
// is a version that parses.
TEST_F(SceneCommands, StopFaultAFileBrokenByAnotherProgramWasOverwrittenUnseenByTheNextChange) {
  const std::string whole = testing::read_file(path);
  const std::string cut = whole.substr(0, whole.size() / 2);
  testing::write_file(path, cut);
  ok("rename_preset", {{"id", "scene-a"}, {"name", "Gamma"}});
  EXPECT_EQ(on_disk(), store->presets_snapshot());
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (jsonfile::is_set_aside_name("presets.json", entry.path().filename().string()))
      aside.push_back(testing::read_file(entry.path()));
  }
  EXPECT_EQ(aside, std::vector<std::string>{cut});
  const std::filesystem::path backup = jsonfile::json_backup_path(path);
  if (std::filesystem::exists(backup)) {
    EXPECT_TRUE(read_presets_file(testing::read_file(backup)));
  }
}

// After every saved change: the live history first (when the active scene changed, with the file
// already written), then the reload request, then presets_changed carrying the store as it is.
TEST_F(SceneCommands, ASavedChangeTellsTheHistoryThenReloadsThenPushesTheScenes) {
  struct Case {
    const char* command;
    const char* args;
    std::optional<ActiveScene> noted;
  };
  const ActiveScene none{"Aucune scène", std::nullopt, std::nullopt};
  const Case cases[] = {
      {"rename_preset", R"({"id": "scene-a", "name": "Alpha 2"})", ActiveScene{"Alpha 2", "scene-a", "minecraft"}},
      {"rename_preset", R"({"id": "scene-b", "name": "Beta 2"})", std::nullopt},
      {"rename_preset", R"({"id": "scene-a", "name": "Alpha 2"})", std::nullopt},
      {"set_active_preset", R"({"id": "scene-b"})", ActiveScene{"Beta 2", "scene-b", "minecraft"}},
      {"set_active_preset", R"({"id": "scene-b"})", std::nullopt},
      {"duplicate_preset", R"({"id": "scene-b"})", std::nullopt},
      {"create_preset", R"({"game": "minecraft", "name": "Delta"})", std::nullopt},
      {"save_preset_rules", R"({"id": "scene-b", "rules": []})", std::nullopt},
      {"delete_preset", R"({"id": "scene-b"})", none},
      {"set_active_preset", R"({"id": "scene-a"})", ActiveScene{"Alpha 2", "scene-a", "minecraft"}},
      {"set_active_preset", R"({})", none},
  };
  std::uint64_t revision = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    {
      std::lock_guard lock(journal.mutex);
      journal.steps.clear();
      journal.noted.clear();
      journal.events.clear();
      journal.disk_at_note.clear();
    }
    auto reply = call(c.command, parse(c.args));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(store->revision().version(), ++revision);
    std::vector<std::string> expected_steps = {"reload", "event:presets_changed"};
    if (c.noted) expected_steps.insert(expected_steps.begin(), "note");
    EXPECT_EQ(journal.all_steps(), expected_steps);
    std::lock_guard lock(journal.mutex);
    if (c.noted) {
      EXPECT_EQ(journal.noted.at(0), *c.noted);
      EXPECT_EQ(read_presets_file(journal.disk_at_note.at(0)).value(), store->presets_snapshot())
          << "saved before the history hears of it";
    }
    EXPECT_EQ(journal.events.at(0), json::to_json(store->presets_snapshot()));
    EXPECT_EQ(on_disk(), store->presets_snapshot());
  }
}

TEST_F(SceneCommands, TheActiveSceneNamesItsGameThroughTheLabelLookUp) {
  ActiveSceneSource labelled(store, [](std::string_view game) -> std::optional<std::string> {
    if (game == "minecraft") return "Minecraft";
    return std::nullopt;
  });
  EXPECT_EQ(labelled.active_scene(), (ActiveScene{"Alpha", "scene-a", "Minecraft"}));
  ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    f.active = "gone";
    return {};
  }));
  EXPECT_EQ(labelled.active_scene(), (ActiveScene{"Aucune scène", std::nullopt, std::nullopt}));
}

// The live task not running, or the pages out of reach, do not undo a saved change.
TEST_F(SceneCommands, AnUndeliveredReloadOrEventIsAWarningAndTheChangeStands) {
  testing::LogCapture logs;
  SceneCommandDeps without_live = deps();
  without_live.send_reload_rules = nullptr;
  use(without_live);
  EXPECT_TRUE(ok("rename_preset", {{"id", "scene-b"}, {"name", "Sans live"}}).is_null());
  auto warned = logs.find(spdlog::level::warn, "preset saved, rules not reloaded: Le live n'est pas démarré");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].target, "trovalen_app::commands");
  EXPECT_EQ(on_disk().presets.at(1).name, "Sans live");
  EXPECT_EQ(journal.all_steps(), std::vector<std::string>{"event:presets_changed"});

  use(deps());
  reload_answer = std::unexpected(std::string("channel closed"));
  ui.failure = "fenêtre fermée";
  EXPECT_TRUE(call("delete_preset", {{"id", "scene-b"}}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "preset saved, rules not reloaded: channel closed").size(), 1u);
  warned = logs.find(spdlog::level::warn, "emit presets_changed: fenêtre fermée");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].target, "trovalen_app::commands");
  EXPECT_EQ(on_disk().presets.size(), 1u);
}

TEST_F(SceneCommands, DuplicatePresetCopiesTheSceneUnderNewIdsAndMovesItsBoardCards) {
  const Json reply = ok("duplicate_preset", {{"id", "scene-a"}});
  const PresetsFile after = store->presets_snapshot();
  ASSERT_EQ(after.presets.size(), 3u);
  EXPECT_EQ(after.presets.at(0), sample_scenes().presets.at(0)) << "the source is untouched";
  EXPECT_EQ(after.active, "scene-a");
  const Preset& copy = after.presets.back();
  EXPECT_EQ(reply, json::to_json(copy));
  EXPECT_TRUE(std::regex_match(copy.id, kUuid));
  EXPECT_EQ(copy.name, "Alpha (copie)");
  EXPECT_EQ(copy.created_at_ms, 1'700'000'000'123);
  ASSERT_EQ(copy.rules.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::regex_match(copy.rules[i].id, kUuid));
    Rule same = copy.rules[i];
    same.id = sample_scenes().presets.at(0).rules[i].id;
    EXPECT_EQ(same, sample_scenes().presets.at(0).rules[i]) << "only the id changes";
  }
  ASSERT_TRUE(copy.overlay);
  EXPECT_TRUE(std::regex_match(std::string(copy.overlay->key()), kShortId));
  EXPECT_NE(copy.overlay->key(), "abcd1234");
  EXPECT_EQ(copy.overlay->fields.at("title"), "Cartes");
  // The cards follow their rules to the new ids, in id order; the card of a rule that left goes.
  std::map<std::string, Json> expected_items = {{copy.rules[0].id, parse(R"({"x": 1})")},
                                                {copy.rules[1].id, parse(R"({"x": 2})")}};
  boost::json::object expected;
  for (auto& [id, settings] : expected_items) expected.emplace(id, settings);
  EXPECT_EQ(json::to_compact(*std::as_const(*copy.overlay).items()), json::to_compact(expected));

  // A copy of the copy gets the suffix once more; a scene without board settings gets none.
  const Json again = ok("duplicate_preset", {{"id", copy.id}});
  EXPECT_EQ(again.at("name"), "Alpha (copie) (copie)");
  EXPECT_FALSE(ok("duplicate_preset", {{"id", "scene-b"}}).as_object().contains("overlay"));
}

TEST_F(SceneCommands, DuplicatedRulesSharingAnIdTakeTheLaterRulesNewIdForTheirCard) {
  ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    f.presets.at(0).rules.at(1).id = "r1";
    return {};
  }));
  const Json reply = ok("duplicate_preset", {{"id", "scene-a"}});
  const auto& rules = reply.at("rules").as_array();
  const auto& items = reply.at("overlay").at("items").as_object();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->key(), rules.at(1).at("id").as_string());
  EXPECT_EQ(items.begin()->value(), parse(R"({"x": 1})"));
}

// A copy's name used to be the source's name plus " (copie)" whatever its length, so the copy of
// a long name could not be imported back (scene names hold at most 60 characters).
TEST(DuplicateNameFault, TheCopyOfALongNameStillPassesTheSceneNameCheck) {
  auto chars = [](std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string source;
    std::string copy;
  };
  const Case cases[] = {
      {"Alpha", "Alpha (copie)"},
      {chars("a", 52), chars("a", 52) + " (copie)"},
      {chars("a", 53), chars("a", 52) + " (copie)"},
      {chars("é", 60), chars("é", 52) + " (copie)"},
      {chars("🎁", 60), chars("🎁", 52) + " (copie)"},
      {chars("a", 51) + "é🎁", chars("a", 51) + "é (copie)"},
  };
  for (const Case& c : cases) {
    const std::string copy = duplicate_name(c.source);
    EXPECT_EQ(copy, c.copy);
    auto checked = check_scene_name(copy);
    ASSERT_TRUE(checked) << copy;
    EXPECT_EQ(*checked, copy);
  }
}

TEST_F(SceneCommands, DeletingTheActiveSceneLeavesNoneActiveAndTheLastSceneLeavesAnEmptyList) {
  ok("delete_preset", {{"id", "scene-a"}});
  PresetsFile after = store->presets_snapshot();
  EXPECT_FALSE(after.active.has_value()) << "no other scene is made active";
  ASSERT_EQ(after.presets.size(), 1u);
  EXPECT_EQ(after.presets[0].id, "scene-b");
  ok("delete_preset", {{"id", "scene-b"}});
  EXPECT_TRUE(store->presets_snapshot().presets.empty());
  EXPECT_TRUE(on_disk().presets.empty());
}

TEST_F(SceneCommands, DeleteRemovesEveryMatchingSceneAndSetActiveNullClearsTheActiveScene) {
  ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    f.presets.push_back(f.presets.at(1));
    f.presets.back().name = "Beta bis";
    return {};
  }));
  ok("delete_preset", {{"id", "scene-b"}});
  EXPECT_EQ(names(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(store->presets_snapshot().active, "scene-a");
  ok("set_active_preset", parse(R"({"id": null})"));
  EXPECT_FALSE(store->presets_snapshot().active.has_value());
  EXPECT_FALSE(on_disk().active.has_value());
}

TEST_F(SceneCommands, ReorderPutsTheScenesInTheGivenOrderAndTheSameOrderStillAnnounces) {
  ok("create_preset", {{"game", "minecraft"}, {"name", "Gamma"}});
  const std::string gamma = store->presets_snapshot().presets.at(2).id;
  ok("reorder_presets", {{"ids", {gamma, "scene-a", "scene-b"}}});
  EXPECT_EQ(names(), (std::vector<std::string>{"Gamma", "Alpha", "Beta"}));
  EXPECT_EQ(store->presets_snapshot().active, "scene-a");
  EXPECT_EQ(on_disk(), store->presets_snapshot());
  journal.steps.clear();
  ok("reorder_presets", {{"ids", {gamma, "scene-a", "scene-b"}}});
  EXPECT_EQ(journal.all_steps(), (std::vector<std::string>{"reload", "event:presets_changed"}));

  ok("delete_preset", {{"id", gamma}});
  ok("delete_preset", {{"id", "scene-a"}});
  ok("delete_preset", {{"id", "scene-b"}});
  EXPECT_TRUE(ok("reorder_presets", {{"ids", boost::json::array{}}}).is_null()) << "no scenes, empty order";
}

// Two changes sent at once are applied one after the other: both are in presets.json and each
// pushes its own presets_changed.
TEST_F(SceneCommands, TwoConcurrentChangesAreBothKept) {
  auto both = [this]() -> asio::awaitable<std::pair<CommandResult, CommandResult>> {
    using namespace asio::experimental::awaitable_operators;
    auto first = table->call(ctx, "rename_preset", parse(R"({"id": "scene-a", "name": "Alpha 2"})"));
    auto second = table->call(ctx, "delete_preset", parse(R"({"id": "scene-b"})"));
    auto results = co_await (std::move(first) && std::move(second));
    co_return std::make_pair(std::get<0>(results), std::get<1>(results));
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
      f = sample_scenes();
      return {};
    }));
    journal.events.clear();
    auto [renamed, deleted] = runtime.run_blocking(both());
    ASSERT_TRUE(renamed && deleted);
    EXPECT_EQ(names(), std::vector<std::string>{"Alpha 2"});
    EXPECT_EQ(on_disk(), store->presets_snapshot());
    EXPECT_EQ(journal.events.size(), 2u);
  }
}

}  // namespace
}  // namespace trovalen::presets::scene_commands_test
