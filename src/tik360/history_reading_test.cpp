#include "tik360/history_reading.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "tik360/scripted_widget_source.h"

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::tik360 {
namespace {

namespace chr = std::chrono;
using giftboards::HistoryProgress;
using scripted::Donation;
using scripted::ScriptedWidgetSource;

constexpr std::int64_t kDayMs = 86'400'000;

chr::year_month_day ymd(int y, unsigned m, unsigned d) { return {chr::year{y}, chr::month{m}, chr::day{d}}; }
std::int64_t utc_ms(chr::year_month_day date, std::int64_t offset_ms = 0) {
  return chr::sys_days(date).time_since_epoch().count() * kDayMs + offset_ms;
}

struct HistoryReadingTest : ::testing::Test {
  async::Runtime runtime;
  ScriptedWidgetSource source;
  std::vector<HistoryProgress> reports;
  chr::year_month_day today = ymd(2024, 6, 30);
  ~HistoryReadingTest() override { runtime.stop_and_join(); }

  std::expected<giftboards::Tik360History, std::string> read(std::vector<std::uint64_t> gifts,
                                                             async::CancellationToken token = {}) {
    const LocalZone utc = LocalZone::fixed(chr::minutes{0});
    return runtime.run_blocking(read_tik360_history(
        source, std::move(gifts), [utc](chr::year_month_day date) { return day_range_ms(utc, date); },
        [this](const HistoryProgress& p) { reports.push_back(p); }, today, token));
  }
  std::size_t questions_of(std::uint64_t gift) const {
    const auto all = source.questions();
    return std::count_if(all.begin(), all.end(), [&](const auto& q) { return q.gift_id == gift; });
  }
};

TEST_F(HistoryReadingTest, GiftIdsAreSortedOnceWithoutZeroAndEachEndsWithOneReport) {
  const auto history = read({0, 7, 7, 5});
  ASSERT_TRUE(history) << history.error();
  const auto questions = source.questions();
  ASSERT_EQ(questions.size(), 2u);  // neither gift has an all-time row: one question each
  EXPECT_EQ(questions[0].gift_id, 5u);
  EXPECT_EQ(questions[1].gift_id, 7u);
  const std::string step = "Lecture de tes 2 cadeaux, jour par jour…";
  EXPECT_EQ(reports, (std::vector<HistoryProgress>{{step, 0, 2}, {step, 1, 2}, {step, 2, 2}}));
  EXPECT_TRUE(history->days.empty());
}

TEST_F(HistoryReadingTest, TodayBefore2020AsksOnlyTheAllTimeQuestion) {
  today = ymd(2019, 12, 31);
  source.gifts[5] = {Donation{"11", utc_ms(ymd(2019, 5, 1)), 1, 1}};
  const auto history = read({5});
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(source.questions().size(), 1u);
  EXPECT_TRUE(history->days.empty());
  EXPECT_EQ(history->checked, 0u);
}

TEST_F(HistoryReadingTest, BisectionFindsTheOnlyDayAndTheDaysMatchTheAllTimeAnswer) {
  const auto day = ymd(2023, 3, 14);
  source.gifts[5] = {Donation{"11", utc_ms(day, 3'600'000), 2, 10, "Ana"},
                     Donation{"22", utc_ms(day, 7'200'000), 1, 5, "Bo"},
                     Donation{"11", utc_ms(day, 9'000'000), 1, 5, "Ana"}};
  const auto history = read({5});
  ASSERT_TRUE(history) << history.error();
  ASSERT_EQ(history->days.size(), 1u);
  const giftboards::Tally& tally = history->days.at("2023-03-14");
  EXPECT_EQ(tally.gifts.at(5).at("11"), (giftboards::GiftTotals{3, 15}));
  EXPECT_EQ(tally.gifts.at(5).at("22"), (giftboards::GiftTotals{1, 5}));
  EXPECT_EQ(history->checked, 2u);
  EXPECT_EQ(history->mismatches, 0u);
  // All time, the whole run, then both halves at each level down to one day: far fewer than the
  // 1,600-odd days.
  const std::size_t days =
      chr::sys_days(today).time_since_epoch().count() - chr::sys_days(ymd(2020, 1, 1)).time_since_epoch().count() + 1;
  const std::size_t levels = static_cast<std::size_t>(std::ceil(std::log2(static_cast<double>(days))));
  EXPECT_LE(questions_of(5), 2 + 2 * levels);
  EXPECT_GE(questions_of(5), 2 + levels);
}

TEST_F(HistoryReadingTest, AFullDayIsCutInHalvesAndAViewerOfBothHalvesAddsUp) {
  const auto day = ymd(2024, 1, 10);
  std::vector<Donation>& donations = source.gifts[9];
  for (int v = 0; v < 150; ++v) {
    // The first 75 viewers in the morning, the others in the evening; viewer 1 in both.
    const std::int64_t at = v < 75 ? 3'600'000 : 20 * 3'600'000;
    donations.push_back(Donation{std::to_string(1000 + v), utc_ms(day, at), 1, 1});
  }
  donations.push_back(Donation{"1001", utc_ms(day, 21 * 3'600'000), 4, 7});
  const auto history = read({9});
  ASSERT_TRUE(history) << history.error();
  const giftboards::ViewerTotals& totals = history->days.at("2024-01-10").gifts.at(9);
  EXPECT_EQ(totals.size(), 150u);
  EXPECT_EQ(totals.at("1001"), (giftboards::GiftTotals{5, 8}));
  // The two halves were asked, the first one first.
  const auto questions = source.questions();
  const auto first_half = std::find_if(questions.begin(), questions.end(), [&](const auto& q) {
    return q.range && q.range->first == utc_ms(day) && q.range->second == utc_ms(day) + kDayMs / 2 - 1;
  });
  const auto second_half = std::find_if(questions.begin(), questions.end(), [&](const auto& q) {
    return q.range && q.range->first == utc_ms(day) + kDayMs / 2 && q.range->second == utc_ms(day) + kDayMs - 1;
  });
  ASSERT_NE(first_half, questions.end());
  ASSERT_NE(second_half, questions.end());
  EXPECT_LT(first_half, second_half);
}

TEST_F(HistoryReadingTest, AOneMillisecondWindowStillFullIsRecordedAsItIs) {
  const auto day = ymd(2024, 2, 2);
  for (int v = 0; v < 120; ++v) source.gifts[3].push_back(Donation{std::to_string(500 + v), utc_ms(day, 1234), 1, 1});
  const auto history = read({3});
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(history->days.at("2024-02-02").gifts.at(3).size(), 100u);
  const auto questions = source.questions();
  EXPECT_EQ(std::count_if(questions.begin(), questions.end(),
                          [&](const auto& q) {
                            return q.range && q.range->first == utc_ms(day, 1234) &&
                                   q.range->second == utc_ms(day, 1234);
                          }),
            1);
}

TEST_F(HistoryReadingTest, AnAllTimeViewerNoDayHoldsIsOneMismatchLogged) {
  trovalen::testing::LogCapture log;
  source.gifts[5] = {Donation{"11", utc_ms(ymd(2022, 8, 1)), 1, 3}};
  source.all_time_extra[5] = {WidgetRow{.user_id = "77", .gift_count = 2, .total_diamonds_donated = 4}};
  const auto history = read({5});
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(history->checked, 2u);
  EXPECT_EQ(history->mismatches, 1u);
  EXPECT_EQ(log.find(spdlog::level::warn,
                     "historique TIK360 : écart sur le cadeau 5, viewer 77 (depuis toujours 2×/4 pièces, jours lus "
                     "0×/0 pièces)")
                .size(),
            1u);
}

TEST_F(HistoryReadingTest, AFailedGiftEndsTheReadingWithItsErrorAfterTheOthersEnded) {
  source.gifts[1] = {Donation{"11", utc_ms(ymd(2021, 1, 1)), 1, 1}};
  source.gifts[2] = {Donation{"12", utc_ms(ymd(2021, 1, 1)), 1, 1}};
  source.fault = [](const ScriptedWidgetSource::Question& q, std::size_t nth) -> std::optional<std::string> {
    if (q.gift_id == 2 && nth == 2) return std::string(kWidgetSilent);
    return std::nullopt;
  };
  const auto history = read({1, 2});
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error(), kWidgetSilent);
  EXPECT_EQ(questions_of(2), 3u);  // the search of the failed gift stops there
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.back().done, 2u);
}

TEST_F(HistoryReadingTest, NamesComeFromTheFirstNonBlankNicknameElseTheUniqueId) {
  const auto day = ymd(2022, 5, 5);
  source.gifts[4] = {Donation{"11", utc_ms(day, 1), 1, 9, "   ", "ana_l"}};
  source.gifts[6] = {Donation{"11", utc_ms(day, 2), 1, 9, "Ana", "ana_l"},
                     Donation{"12", utc_ms(day, 3), 1, 1, "", "bo"}};
  const auto history = read({4, 6});
  ASSERT_TRUE(history) << history.error();
  EXPECT_EQ(history->viewers.at("11").nick, "ana_l");
  EXPECT_EQ(history->viewers.at("12").nick, "bo");
}

TEST_F(HistoryReadingTest, AtMostEightGiftsAreSearchedAtOnceStartingInIdOrder) {
  source.yield = true;
  std::vector<std::uint64_t> gifts;
  for (std::uint64_t g = 30; g >= 1; --g) {
    gifts.push_back(g);
    source.gifts[g] = {Donation{"11", utc_ms(ymd(2020, 1, 1), static_cast<std::int64_t>(g)), 1, 1}};
  }
  const auto history = read(gifts);
  ASSERT_TRUE(history) << history.error();
  EXPECT_LE(source.most_in_flight(), kGiftsSearchedAtOnce);
  EXPECT_GT(source.most_in_flight(), 1u);
  std::vector<std::uint64_t> started;
  for (const auto& q : source.questions()) {
    if (!q.range) started.push_back(q.gift_id);
  }
  EXPECT_TRUE(std::is_sorted(started.begin(), started.end()));
  EXPECT_EQ(history->days.at("2020-01-01").gifts.size(), 30u);
}

TEST_F(HistoryReadingTest, ACancelledReadingStopsAskingAndReturnsNothing) {
  async::CancellationToken token;
  for (std::uint64_t g = 1; g <= 20; ++g) source.gifts[g] = {Donation{"11", utc_ms(ymd(2023, 1, 1)), 1, 1}};
  source.fault = [&](const ScriptedWidgetSource::Question&, std::size_t) -> std::optional<std::string> {
    if (source.questions().size() == 15) token.cancel();
    return std::nullopt;
  };
  const auto history = read({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, token);
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error(), kHistoryCancelled);
  EXPECT_LE(source.questions().size(), 15u + kGiftsSearchedAtOnce);
}

TEST(LocalMidnight, AMidnightTheClocksSkippedGivesTheFirstHourThatExists) {
  const auto zone = LocalZone::named("America/Sao_Paulo");
  if (!zone) GTEST_SKIP() << "no time-zone database";
  // 2018-11-04: clocks went from 00:00 to 01:00 (UTC-3 to UTC-2).
  const auto skipped = ymd(2018, 11, 4);
  EXPECT_EQ(local_midnight_ms(*zone, skipped), utc_ms(skipped, 3 * 3'600'000));  // 01:00 at UTC-2
  EXPECT_EQ(day_range_ms(*zone, ymd(2018, 11, 3)).second, utc_ms(skipped, 3 * 3'600'000) - 1);
  EXPECT_EQ(day_range_ms(*zone, ymd(2018, 11, 3)).first, utc_ms(ymd(2018, 11, 3), 3 * 3'600'000));
  const auto fixed = LocalZone::fixed(chr::minutes{60});
  EXPECT_EQ(day_range_ms(fixed, ymd(2024, 1, 1)),
            (TimeRangeMs{utc_ms(ymd(2024, 1, 1), -3'600'000), utc_ms(ymd(2024, 1, 2), -3'600'000) - 1}));
}

}  // namespace
}  // namespace trovalen::tik360
