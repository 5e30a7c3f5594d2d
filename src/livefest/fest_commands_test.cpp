// The ZEZA Fest page's commands over a real store and its file.
#include "livefest/fest_commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "livefest/fest_file.h"
#include "livefest/fest_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

namespace trovalen::livefest {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;
using commands::Json;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

struct FestCommands : ::testing::Test {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'796'119'200'000);
  std::function<std::expected<void, std::error_code>(const fs::path&, std::string_view)> save;
  std::shared_ptr<ZezaFest> fest =
      load_livefest(dir.path(), FestOptions{.clock = clock,
                                            .day_clock = clock,
                                            .random = [] { return std::uint64_t{4}; },
                                            .save_for_testing = [this](const fs::path& p,
                                                                       std::string_view t) { return save(p, t); }})
          .fest;
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  FestCommands() {
    save = [](const fs::path& p, std::string_view t) { return jsonfile::save_json_file(p, t); };
    register_livefest_commands(table, fest);
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~FestCommands() override { runtime.stop_and_join(); }

  commands::CommandResult call(std::string_view name, const Json& args = bj::object{}) {
    return runtime.run_blocking(table.call(ctx, name, args));
  }
  // Adds an overlay of `kind`; its key.
  std::string add(std::string_view kind) {
    auto added = call("livefest_add", bj::object{{"kind", kind}});
    EXPECT_TRUE(added) << (added ? "" : added.error());
    return added ? std::string(added->at(1).as_string()) : std::string();
  }
  bj::object overlay_of(const std::string& key) {
    const auto snapshot = call("livefest_get");
    for (const auto& o : snapshot->at("overlays").as_array()) {
      if (o.at("key") == bj::value(key)) return o.as_object();
    }
    return {};
  }
  FestFile file() { return parse_fest_file(read_file(dir / "livefest.json")).value(); }
};

TEST_F(FestCommands, AddGivesTheSnapshotAndTheKeyAndTheKindComesAsAWordOrAOneKeyObject) {
  const struct {
    Json kind;
    std::string_view expected;
  } cases[] = {{"records", "records"}, {"guide", "guide"},
               {"pop", "pop"},         {bj::object{{"pop", nullptr}}, "pop"},
               {"podium", "rang"},     {bj::object{{"x", nullptr}}, "rang"}};
  for (const auto& c : cases) {
    auto added = call("livefest_add", bj::object{{"kind", c.kind}});
    ASSERT_TRUE(added) << added.error();
    const auto& list = added->at(0).at("overlays").as_array();
    const std::string key(added->at(1).as_string());
    EXPECT_TRUE(is_overlay_key(key));
    EXPECT_EQ(list.back().at("key"), bj::value(key));
    EXPECT_EQ(list.back().at("kind"), bj::value(c.expected)) << json::to_compact(c.kind);
  }
  const auto overlays = file().overlays;
  ASSERT_EQ(overlays.size(), 6u);
  EXPECT_EQ(overlays[5].name, "Rang du Fest");
  EXPECT_NE(overlays[0].key, overlays[1].key);
  for (const Json& refused : {Json(3), Json(bj::object{{"pop", 1}}), Json(nullptr)}) {
    auto answer = call("livefest_add", bj::object{{"kind", refused}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Demande de la page refusée : ")) << answer.error();
  }
  EXPECT_FALSE(call("livefest_add"));
}

TEST_F(FestCommands, AddStopsAt40Overlays) {
  fest->with_data([](FestData& d) {
    for (int i = 0; i < 39; ++i) d.overlays.push_back(normalize_overlay(FestOverlay{}));
  });
  EXPECT_TRUE(call("livefest_add", bj::object{{"kind", "guide"}}));
  EXPECT_EQ(call("livefest_add", bj::object{{"kind", "guide"}}).error(), "40 overlays du Fest au plus.");
  EXPECT_EQ(file().overlays.size(), 40u);
}

TEST_F(FestCommands, UpdateReplacesTheWholeOverlayNormalisedAndKeepsItsKindAndPlace) {
  const std::string first = add("records");
  const std::string key = add("pop");
  add("guide");
  bj::object edited = overlay_of(key);
  edited["kind"] = "guide";
  edited["name"] = "";
  edited["taille"] = 500;
  edited["seuil"] = 0;
  edited["multiplicateur"] = 0;
  edited["duree_victoire_s"] = 99;
  bj::array lots;
  for (int i = 0; i < 15; ++i) lots.emplace_back(i == 3 ? "   " : "Lot " + std::to_string(i));
  edited["lots"] = lots;
  edited.erase("message");
  auto updated = call("livefest_update", bj::object{{"overlay", edited}});
  ASSERT_TRUE(updated) << updated.error();
  const FestOverlay stored = file().overlays.at(1);
  EXPECT_EQ(stored.key, key);
  EXPECT_EQ(stored.kind, FestKind::pop);
  EXPECT_EQ(stored.name, "POP FEST");
  EXPECT_EQ(stored.taille, 160u);
  EXPECT_EQ(stored.seuil, 10u);
  EXPECT_EQ(stored.multiplicateur, 1u);
  EXPECT_EQ(stored.duree_victoire_s, 30u);
  ASSERT_EQ(stored.lots.size(), 12u);
  EXPECT_EQ(stored.lots[3], "Lot 4") << "the blank prize went";
  EXPECT_EQ(stored.message, "Bravo {pseudo}") << "a missing field takes its default";
  EXPECT_EQ(file().overlays.at(0).key, first);

  for (const std::string& gone : {std::string("ABCDEF12"), key.substr(0, 7), std::string()}) {
    bj::object other = edited;
    other["key"] = gone;
    EXPECT_EQ(call("livefest_update", bj::object{{"overlay", other}}).error(), "Cet overlay n'existe plus.") << gone;
  }
  bj::object no_key = edited;
  no_key.erase("key");
  EXPECT_EQ(call("livefest_update", bj::object{{"overlay", no_key}}).error(), "Cet overlay n'existe plus.");
  bj::object too_big = edited;
  too_big["taille"] = 70000;
  EXPECT_TRUE(call("livefest_update", bj::object{{"overlay", too_big}})
                  .error()
                  .starts_with("Demande de la page refusée : il faut un nombre entier entre "));
}

TEST_F(FestCommands, DeleteTakesTheBallAndItsWinnerAndBallCommandsNeedAPop) {
  const std::string key = add("pop");
  const std::string guide = add("guide");
  fest->record_gift(FestViewer{"7", "Léa", std::nullopt}, 8503, 1, 10);
  const std::string records = add("records");
  // A key no overlay holds says the ball is gone; another kind of overlay says what the command
  // is for (a records board once answered that its ball was gone).
  const struct {
    std::string_view command;
    std::string key;
    std::string_view refusal;
  } refusals[] = {
      {"livefest_test_burst", records,
       "Le test de victoire est réservé aux boules POP : cet overlay n'en est pas une."},
      {"livefest_test_burst", guide, "Le test de victoire est réservé aux boules POP : cet overlay n'en est pas une."},
      {"livefest_test_burst", "ABCDEF12", "Cette boule n'existe plus."},
      {"livefest_reset_ball", records, "Seule une boule POP se vide : cet overlay n'en est pas une."},
      {"livefest_reset_ball", guide, "Seule une boule POP se vide : cet overlay n'en est pas une."},
      {"livefest_reset_ball", "ABCDEF12", "Cette boule n'existe plus."},
  };
  for (const auto& row : refusals)
    EXPECT_EQ(call(row.command, bj::object{{"key", row.key}}).error(), row.refusal) << row.command << " " << row.key;

  ASSERT_TRUE(call("livefest_test_burst", bj::object{{"key", key}}));
  fest->with_data([&](const FestData& d) {
    EXPECT_EQ(d.wins.at(key), (BallWin{"Spectateur test", std::nullopt, std::nullopt, clock->now_ms() + 6000}));
    EXPECT_EQ(d.counts.balls.at(key).charge, 10u) << "a test leaves the ball as it is";
  });
  ASSERT_TRUE(call("livefest_reset_ball", bj::object{{"key", key}}));
  fest->with_data([&](const FestData& d) {
    EXPECT_FALSE(d.counts.balls.contains(key));
    EXPECT_FALSE(d.wins.contains(key));
    EXPECT_TRUE(d.dirty);
  });

  fest->record_gift(FestViewer{"7", "Léa", std::nullopt}, 8503, 1, 10);
  ASSERT_TRUE(call("livefest_test_burst", bj::object{{"key", key}}));
  auto deleted = call("livefest_delete", bj::object{{"key", key}});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->at("overlays").as_array().size(), 2u);
  fest->with_data([&](const FestData& d) {
    EXPECT_FALSE(d.counts.balls.contains(key));
    EXPECT_FALSE(d.wins.contains(key));
  });
  EXPECT_EQ(call("livefest_delete", bj::object{{"key", key}}).error(), "Cet overlay n'existe plus.");
}

TEST_F(FestCommands, ATestBurstDrawsOneOfTheLots) {
  const std::string key = add("pop");
  bj::object edited = overlay_of(key);
  edited["lots"] = bj::array{"T-shirt", "Choisir la musique", "Un dessin"};
  ASSERT_TRUE(call("livefest_update", bj::object{{"overlay", edited}}));
  ASSERT_TRUE(call("livefest_test_burst", bj::object{{"key", key}}));
  fest->with_data([&](const FestData& d) { EXPECT_EQ(d.wins.at(key).lot, "Choisir la musique") << "4 modulo 3"; });
}

TEST_F(FestCommands, AFailedWriteChangesNothingAndSaysWhy) {
  const std::string key = add("guide");
  fest->record_gift(FestViewer{"7", "Léa", std::nullopt}, 5655, 1, 5);
  save = [](const fs::path&, std::string_view) -> std::expected<void, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::read_only_file_system));
  };
  const auto before = call("livefest_get");
  for (const auto& [name, args] :
       std::vector<std::pair<std::string, bj::object>>{{"livefest_add", {{"kind", "pop"}}},
                                                       {"livefest_update", {{"overlay", overlay_of(key)}}},
                                                       {"livefest_delete", {{"key", key}}}}) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name;
    EXPECT_TRUE(answer.error().starts_with("ZEZA Fest non enregistré : ")) << answer.error();
    EXPECT_EQ(call("livefest_get"), before) << name;
  }
  fest->with_data([](const FestData& d) { EXPECT_TRUE(d.dirty) << "the gift still waits for the writer"; });
}

// A command held the data lock for the whole write: a gift arriving meanwhile waited for the disk.
TEST_F(FestCommands, TheLiveIsNotHeldDuringASlowWrite) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> writing{false};
  save = [&](const fs::path& p, std::string_view t) {
    writing = true;
    released.wait();
    return jsonfile::save_json_file(p, t);
  };
  auto adding = std::async(std::launch::async, [&] { return call("livefest_add", bj::object{{"kind", "pop"}}); });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return writing.load(); }));
  fest->record_gift(FestViewer{"7", "Léa", std::nullopt}, 5655, 1, 5);  // would wait for the write
  EXPECT_EQ(fest->snapshot().total, 5u);
  EXPECT_TRUE(fest->snapshot().overlays.empty()) << "the new overlay counts once written";
  release.set_value();
  ASSERT_TRUE(adding.get());
  EXPECT_EQ(fest->snapshot().overlays.size(), 1u);
  fest->with_data([](const FestData& d) { EXPECT_TRUE(d.dirty) << "the gift came after the text"; });
}

}  // namespace
}  // namespace trovalen::livefest
