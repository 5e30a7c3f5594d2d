#include "tik360/history_import.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/jsonfile.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/fake_widget_peer.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "giftboards/boards.h"
#include "live_records/zeza_status.h"
#include "tik360/scripted_widget_source.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::tik360 {
namespace {

namespace bj = boost::json;
namespace chr = std::chrono;
namespace fs = std::filesystem;
using giftboards::HistoryProgress;
using scripted::Donation;
using scripted::ScriptedWidgetSource;
using trovalen::testing::FakeWidgetPeer;
using trovalen::testing::TempDir;

constexpr std::uint64_t kHistoryNow = 1718712000000;  // 18 June 2024, noon UTC
constexpr std::int64_t kHistoryHourMs = 3'600'000;

std::int64_t at_utc_ms(int y, unsigned m, unsigned d, std::int64_t offset_ms = 0) {
  const chr::year_month_day date{chr::year{y}, chr::month{m}, chr::day{d}};
  return chr::sys_days(date).time_since_epoch().count() * 24 * kHistoryHourMs + offset_ms;
}

// Hands the import a source the test keeps.
class Forwarding final : public WidgetSource {
 public:
  explicit Forwarding(WidgetSource& to) : to_(to) {}
  boost::asio::awaitable<WidgetRows> fetch_tik360_history(std::uint64_t gift, std::optional<TimeRangeMs> r) override {
    return to_.fetch_tik360_history(gift, r);
  }
  boost::asio::awaitable<std::expected<bool, std::string>> gift_has_rows(std::uint64_t gift) override {
    return to_.gift_has_rows(gift);
  }

 private:
  WidgetSource& to_;
};

struct HistoryImportTest : ::testing::Test {
  async::Runtime runtime;
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kHistoryNow);
  std::shared_ptr<giftboards::GiftBoardsState> boards = giftboards::load_gift_boards(dir.path(), clock, clock).state;
  std::shared_ptr<ZezaStatusSlot> status = std::make_shared<ZezaStatusSlot>();
  ScriptedWidgetSource source;
  std::vector<std::uint64_t> catalogue;
  std::size_t connections = 0;
  HistoryImportDeps deps;
  std::vector<HistoryProgress> reports;

  HistoryImportTest() {
    deps.boards = boards;
    deps.catalogue_gift_ids = [this] { return catalogue; };
    deps.zeza_status = status;
    deps.dates = clock;
    deps.probed_gift_ids = 100;
    deps.probe_report_every = 20;
    deps.connect = [this]() -> boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>> {
      ++connections;
      co_return std::unique_ptr<WidgetSource>(std::make_unique<Forwarding>(source));
    };
  }
  ~HistoryImportTest() override { runtime.stop_and_join(); }

  std::expected<giftboards::Tik360HistoryReport, std::string> run() {
    return runtime.run_blocking(import_tik360_gift_history(
        deps, [this](const HistoryProgress& p) { reports.push_back(p); }, runtime.blocking_pool()));
  }
  std::map<std::string, giftboards::Tally> stored_days() {
    return boards->tallies.with([](const giftboards::TallyState& t) { return t.tik360_days; });
  }
  bool running() {
    return deps.running->with([](bool& r) { return r; });
  }
};

TEST_F(HistoryImportTest, KnownAndDiscoveredGiftsAreReadAndSavedOnce) {
  catalogue = {7, 0, 7};
  source.gifts[7] = {Donation{"11", at_utc_ms(2023, 5, 1, kHistoryHourMs), 2, 20, "Ana"}};
  source.gifts[42] = {Donation{"12", at_utc_ms(2024, 6, 1, kHistoryHourMs), 1, 99, "Bo"}};
  const auto report = run();
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->days, 2u);
  EXPECT_EQ(report->first_day, "2023-05-01");
  EXPECT_EQ(report->last_day, "2024-06-01");
  EXPECT_EQ(report->checked, 2u);
  EXPECT_EQ(report->mismatches, 0u);
  const auto days = stored_days();
  EXPECT_EQ(days.at("2023-05-01").gifts.at(7).at("11"), (giftboards::GiftTotals{2, 20}));
  EXPECT_EQ(days.at("2024-06-01").gifts.at(42).at("12"), (giftboards::GiftTotals{1, 99}));
  // Gift 7, in the catalogue and found by the discovery, is read once.
  std::size_t all_time_of_7 = 0;
  for (const auto& q : source.questions()) all_time_of_7 += !q.probe && !q.range && q.gift_id == 7;
  EXPECT_EQ(all_time_of_7, 1u);
  EXPECT_FALSE(running());
  // The discovery's run of reports, then the reading's.
  std::vector<std::uint64_t> discovery;
  for (const auto& p : reports) {
    if (p.step == kDiscoveryStep) discovery.push_back(p.done);
  }
  EXPECT_EQ(discovery, (std::vector<std::uint64_t>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(reports.back(), (HistoryProgress{"Lecture de tes 2 cadeaux, jour par jour…", 2, 2}));
}

TEST_F(HistoryImportTest, RefusalsBeforeTheChannelChangeNothing) {
  struct Case {
    std::string_view name;
    std::optional<ZezaStatus> status;
    bool already_running;
    std::string_view error;
  };
  const Case cases[] = {
      {"connected", ZezaConnected{"moi"}, false, kHistoryDuringLive},
      {"connecting", ZezaConnecting{"moi", 1}, false, kHistoryDuringLive},
      {"reconnecting", ZezaReconnecting{"moi"}, false, kHistoryDuringLive},
      {"another import", ZezaWaiting{"moi", 0, true}, true, kHistoryBusy},
  };
  for (const Case& c : cases) {
    status->replace(c.status);
    deps.running->replace(c.already_running);
    const auto report = run();
    ASSERT_FALSE(report) << c.name;
    EXPECT_EQ(report.error(), c.error) << c.name;
    EXPECT_EQ(connections, 0u) << c.name;
    EXPECT_EQ(running(), c.already_running) << c.name;  // the flag is the running import's
  }
  // Once that import ended, after the live, a new one runs.
  deps.running->replace(false);
  status->replace(ZezaWaiting{"moi", 0, true});
  source.gifts[3] = {Donation{"11", at_utc_ms(2024, 1, 1), 1, 1}};
  EXPECT_TRUE(run());
}

TEST_F(HistoryImportTest, TheFirstFailedProbeStopsTheDiscoveryAndNothingIsSaved) {
  deps.probed_gift_ids = 3'000;
  source.gifts[3] = {Donation{"11", at_utc_ms(2024, 1, 1), 1, 1}};
  source.fault = [](const ScriptedWidgetSource::Question& q, std::size_t) -> std::optional<std::string> {
    if (q.probe && q.gift_id == 5) return std::string(kWidgetSilent);
    return std::nullopt;
  };
  const auto report = run();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "Import TIK360 interrompu, rien n'a changé : TIK360 ne répond plus.");
  EXPECT_LE(source.questions().size(), 5u + deps.probes_at_once);
  EXPECT_TRUE(stored_days().empty());
  EXPECT_FALSE(running());
}

TEST_F(HistoryImportTest, EndsWithoutSavingWhenTheChannelOrTheReadingFails) {
  struct Case {
    std::string_view name;
    bool channel_opens;
    std::string error;
  };
  const Case cases[] = {
      {"TIK360 not open", false, std::string(kWidgetNotOpen)},
      {"a reading question fails", true, "Import TIK360 interrompu, rien n'a changé : TIK360 a fermé son canal local."},
      {"no gift anywhere", true, std::string(kHistoryNothing)},
  };
  for (const Case& c : cases) {
    source.gifts.clear();
    if (c.name == "a reading question fails") source.gifts[3] = {Donation{"11", at_utc_ms(2024, 1, 1), 1, 1}};
    source.fault = [](const ScriptedWidgetSource::Question& q, std::size_t) -> std::optional<std::string> {
      if (!q.probe && q.range) return std::string(kWidgetClosed);
      return std::nullopt;
    };
    if (!c.channel_opens) {
      deps.connect = []() -> boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>> {
        co_return std::unexpected(std::string(kWidgetNotOpen));
      };
    } else {
      deps.connect = [this]() -> boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>> {
        co_return std::unique_ptr<WidgetSource>(std::make_unique<Forwarding>(source));
      };
    }
    const auto report = run();
    ASSERT_FALSE(report) << c.name;
    EXPECT_EQ(report.error(), c.error) << c.name;
    EXPECT_TRUE(stored_days().empty()) << c.name;
    EXPECT_FALSE(running()) << c.name;
  }
}

TEST_F(HistoryImportTest, TheProgramEndingStopsTheImportAndNothingIsSaved) {
  deps.probed_gift_ids = 3'000;
  source.gifts[3] = {Donation{"11", at_utc_ms(2024, 1, 1), 1, 1}};
  source.fault = [this](const ScriptedWidgetSource::Question&, std::size_t) -> std::optional<std::string> {
    if (source.questions().size() == 300) deps.token.cancel();
    return std::nullopt;
  };
  const auto report = run();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), kHistoryCancelled);
  EXPECT_LE(source.questions().size(), 300u + deps.probes_at_once);
  EXPECT_TRUE(stored_days().empty());
  EXPECT_FALSE(running());
}

TEST_F(HistoryImportTest, AFailedSaveIsTheCommandsErrorAndKeepsThePreviousHistory) {
  source.gifts[3] = {Donation{"11", at_utc_ms(2024, 1, 1), 1, 1}};
  ASSERT_TRUE(run());
  const auto before = stored_days();
  source.gifts[3] = {Donation{"11", at_utc_ms(2024, 1, 1), 1, 1}, Donation{"12", at_utc_ms(2024, 2, 2), 4, 4}};
  const auto stop = jsonfile::SaveStopForTesting(dir / "gift-tallies" / "tik360-days.new" / "2024-02-02.json",
                                                 jsonfile::SaveStep::staged);
  const auto report = run();
  ASSERT_FALSE(report);
  EXPECT_TRUE(report.error().starts_with("Historique TIK360 non enregistré : jour 2024-02-02 non enregistré : "))
      << report.error();
  EXPECT_EQ(stored_days(), before);
  EXPECT_FALSE(running());
}

// The command over the widget socket itself: the questions in TIK360's words, answered from a
// small history, and the report the page reads.
TEST_F(HistoryImportTest, TheCommandReadsTheHistoryOverTheWidgetSocket) {
  const std::int64_t day = at_utc_ms(2024, 3, 3, 5 * kHistoryHourMs);
  FakeWidgetPeer peer([day](const FakeWidgetPeer::Question& q) {
    const std::uint64_t gift = q.params.at("giftId").to_number<std::uint64_t>();
    bj::array data;
    const bool in_range = !q.params.as_object().contains("startTimestamp") ||
                          (q.params.at("startTimestamp").to_number<std::int64_t>() <= day &&
                           day <= q.params.at("endTimestamp").to_number<std::int64_t>());
    if (gift == 9 && in_range) {
      data.push_back(bj::object{
          {"user_id", "31"}, {"nickname", "<img src=x>"}, {"gift_count", 3}, {"total_diamonds_donated", "15"}});
    }
    return std::vector<std::string>{FakeWidgetPeer::ack(q.id, bj::array{bj::object{{"data", data}}})};
  });
  deps.probed_gift_ids = 40;
  deps.connect =
      [this,
       port = peer.port()]() -> boost::asio::awaitable<std::expected<std::unique_ptr<WidgetSource>, std::string>> {
    WidgetEndpoint endpoint;
    endpoint.port = port;
    auto client = co_await connect_widget(runtime.executor(), std::move(endpoint));
    if (!client) co_return std::unexpected(client.error());
    co_return std::unique_ptr<WidgetSource>(std::move(*client));
  };
  commands::CommandTable table;
  register_gift_history_command(table, std::make_shared<const HistoryImportDeps>(deps));
  RecordingUiEvents ui;
  auto ctx = std::make_shared<commands::CommandContext>(
      commands::CommandContext{&ui, runtime.executor(), runtime.blocking_pool()});
  const auto reply = runtime.run_blocking(table.call(ctx, "gift_boards_tik360_history", bj::object{}));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(bj::serialize(*reply),
            R"({"days":1,"first_day":"2024-03-03","last_day":"2024-03-03","gifts":1,"viewers":1,"sent":3,"coins":15,)"
            R"("own_days":0,"checked":1,"mismatches":0})");
  const auto progress = ui.named("gift_boards_history_progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(bj::serialize(progress.front().payload),
            R"({"step":"Recherche de tes cadeaux dans TIK360…","done":0,"total":40})");
  EXPECT_EQ(bj::serialize(progress.back().payload),
            R"({"step":"Lecture de tes 1 cadeaux, jour par jour…","done":1,"total":1})");
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return peer.open_connections() == 0; }));  // the channel was dropped
}

}  // namespace
}  // namespace trovalen::tik360
