#include "history/backstage_commands.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "history/history_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::history::backstage_commands_test {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// 2024-05-03 at 20:00 and 22:00 UTC (the clock's zone).
constexpr std::int64_t kEight = 1714766400000;
constexpr std::int64_t kTen = 1714773600000;

struct ImportFixture : ::testing::Test {
  TempDir dir;
  async::Runtime runtime;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(static_cast<std::uint64_t>(kTen + 7'200'000));
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<HistoryStore> history;

  ImportFixture() {
    fs::create_directories(dir / "lives");
    ZezaRecord eight;
    eight.id = fmt::format("{}-aaaaaaaa", kEight);
    eight.started_ms = kEight;
    eight.ended_ms = kEight + 3'600'000;
    eight.impressions = 1000;
    write_file(dir / "lives" / (eight.id + ".json"), write_zeza_record(eight));
    history = HistoryStore::load(dir / "lives", HistoryClock(clock, clock->zone())).store;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    register_backstage_commands(table, history);
  }
  std::string csv(std::string_view text) {
    write_file(dir / "export.csv", text);
    return (dir / "export.csv").string();
  }
  std::string call(std::string_view name, const boost::json::object& args) {
    auto result = runtime.run_blocking(table.call(ctx, name, args));
    return result ? json::to_compact(*result) : "error: " + result.error();
  }
  const ZezaRecord& live(std::string_view id) {
    kept = history->lives_snapshot();
    for (const SharedRecord& record : kept) {
      if (record->id == id) return *record;
    }
    throw std::runtime_error("no live");
  }
  std::vector<SharedRecord> kept;
};

TEST_F(ImportFixture, AnExportWithoutItsDateColumnIsShownButNeverApplied) {
  const std::string path = csv("Impressions\n1200\n");
  EXPECT_EQ(call("backstage_preview", {{"path", path}}),
            R"({"headers":["Impressions"],"mapping":{"date":null,"time":null,"impressions":0,"views":null,)"
            R"("duration":null},"missing":"Choisissez la colonne de la date du live.","rows":[],"matched":0,)"
            R"("conflicts":0,"unmatched":0})");
  EXPECT_EQ(call("backstage_apply", {{"path", path}, {"mapping", {{"impressions", 0}}}, {"overwrite", true}}),
            "error: Choisissez la colonne de la date du live.");
  EXPECT_EQ(live(fmt::format("{}-aaaaaaaa", kEight)).impressions, 1000u);
  EXPECT_EQ(call("backstage_apply", {{"path", path}, {"overwrite", true}}),
            "error: Demande de la page refusée : il manque une valeur.")
      << "the apply needs its mapping";
  EXPECT_TRUE(call("backstage_preview", {{"path", path}, {"mapping", "date"}})
                  .starts_with("error: Demande de la page refusée : il faut un objet ou une liste, pas un texte."));
  EXPECT_EQ(call("backstage_preview", {{"path", (dir / "none.csv").string()}}),
            "error: Fichier introuvable : « none.csv ».");
}

TEST_F(ImportFixture, ApplyingKeepsOrReplacesValuesAsAskedAndQueuesEveryPairedLive) {
  history->start_zeza("alice");  // the live in progress, started at 00:00 the next day
  const std::string in_progress = history->lives_snapshot().front()->id;
  const std::string id = fmt::format("{}-aaaaaaaa", kEight);
  const std::string path =
      csv(fmt::format("Date,Heure,Impressions,Vues\n2024-05-03,20:05,1200,40\n"
                      "2024-05-04,00:10,7,\n2024-06-01,12:00,5,\n"));
  const boost::json::object mapping{{"date", 0}, {"time", 1}, {"impressions", 2}, {"views", 3}};
  auto preview = call("backstage_preview", {{"path", path}, {"mapping", mapping}});
  EXPECT_NE(preview.find(R"("conflict":true)"), std::string::npos) << preview;

  EXPECT_EQ(call("backstage_apply", {{"path", path}, {"mapping", mapping}, {"overwrite", false}}),
            R"({"lives":2,"impressions":1,"views":1,"kept":1,"unmatched":1})");
  EXPECT_EQ(live(id).impressions, 1000u) << "kept";
  EXPECT_EQ(live(id).backstage_views, 40u) << "new: written";
  EXPECT_EQ(live(in_progress).impressions, 7u) << "the live in progress takes it too";

  EXPECT_EQ(call("backstage_apply", {{"path", path}, {"mapping", mapping}, {"overwrite", true}}),
            R"({"lives":1,"impressions":1,"views":0,"kept":0,"unmatched":1})");
  EXPECT_EQ(live(id).impressions, 1200u);
  EXPECT_EQ(call("backstage_apply", {{"path", path}, {"mapping", mapping}, {"overwrite", true}}),
            R"({"lives":0,"impressions":0,"views":0,"kept":0,"unmatched":1})")
      << "a second time: every value is equal";
  ASSERT_TRUE(history->save_zeza_history());
  auto written = parse_zeza_record(trovalen::testing::read_file(dir / "lives" / (id + ".json")));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->impressions, 1200u) << "the queued live reached its file";
}

}  // namespace
}  // namespace trovalen::history::backstage_commands_test
