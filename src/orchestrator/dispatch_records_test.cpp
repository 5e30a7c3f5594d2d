#include "orchestrator/dispatch_records.h"

#include "base/clock.h"
#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

namespace trovalen::orchestrator {
namespace {

TEST(DispatchStatusNames, JsonTextAndLogNameForEveryStatus) {
  struct Case {
    DispatchStatus status;
    std::string_view text;
    std::string_view log_name;
  };
  for (const Case& c :
       {Case{DispatchStatus::Applied, "applied", "Applied"}, Case{DispatchStatus::Queued, "queued", "Queued"},
        Case{DispatchStatus::Rejected, "rejected", "Rejected"},
        Case{DispatchStatus::Unsupported, "unsupported", "Unsupported"},
        Case{DispatchStatus::NotReady, "not_ready", "NotReady"}}) {
    EXPECT_EQ(dispatch_status_text(c.status), c.text);
    EXPECT_EQ(dispatch_status_log_name(c.status), c.log_name);
    DispatchOutcome outcome{"id-1", "message", false, c.status};
    EXPECT_EQ(json::to_compact(outcome_json(outcome)),
              fmt::format(R"({{"ok":false,"id":"id-1","status":"{}","message":"message"}})", c.text));
  }
}

TEST(DispatchReport, CarriesTheOutcomeWithItsGameAndAction) {
  DispatchOutcome outcome{"abc#0", "Lancé", true, DispatchStatus::Applied};
  DispatchReport report = build_dispatch_report(outcome, "minecraft", "spawn");
  EXPECT_EQ(report, (DispatchReport{true, "abc#0", DispatchStatus::Applied, "Lancé", "minecraft", "spawn"}));
}

TEST(LastDispatches, ALaterOutcomeReplacesTheGamesEntryWithItsTime) {
  auto clock = std::make_shared<ManualClock>(1'700'000'000'999);
  LastDispatches table(clock);
  EXPECT_EQ(json::to_compact(last_dispatch_json(table.find("minecraft"))), "null")
      << "a game never dispatched is shown as null";

  record_last_dispatch(table, "minecraft", DispatchOutcome{"a", "pas prêt", false, DispatchStatus::NotReady});
  clock->advance(5'000);
  record_last_dispatch(table, "minecraft", DispatchOutcome{"b", "fait", true, DispatchStatus::Applied});
  // Ids are compared byte for byte: another letter case is another game.
  record_last_dispatch(table, "Minecraft", DispatchOutcome{"c", "refusé", false, DispatchStatus::Rejected});

  auto entries = table.snapshot();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("minecraft"), (LastDispatch{DispatchStatus::Applied, "fait", 1'700'000'005}));
  EXPECT_EQ(entries.at("Minecraft").message, "refusé");
  EXPECT_EQ(json::to_compact(last_dispatch_json(table.find("minecraft"))),
            R"({"status":"applied","message":"fait","at":1700000005})");
}

TEST(DispatchId, IsAFreshLowerCaseVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string id = new_dispatch_id();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(TiedToLive, OnlyTestAndManualJobsOutliveALiveStop) {
  for (auto [source, tied] : {std::pair{"gift", true}, std::pair{"comment", true}, std::pair{"overlay", true},
                              std::pair{"test", false}, std::pair{"manual", false}, std::pair{"Manual", true}}) {
    DispatchJob job;
    job.context.source = source;
    EXPECT_EQ(tied_to_live(job), tied) << source;
  }
}

}  // namespace
}  // namespace trovalen::orchestrator
