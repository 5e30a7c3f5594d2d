#include "history/backstage_pairing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::history::backstage_pairing_test {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

LocalZone paris() { return *LocalZone::named("Europe/Paris"); }

// A live started at a local time of Paris.
SharedRecord live(std::string id, int y, unsigned m, unsigned d, int hours, int minutes, int seconds = 0,
                  std::optional<std::uint64_t> impressions = std::nullopt) {
  ZezaRecord record;
  record.id = std::move(id);
  record.started_ms =
      *paris().instant(year_month_day{year{y}, month{m}, day{d}},
                       std::chrono::hours{hours} + std::chrono::minutes{minutes} + std::chrono::seconds{seconds});
  record.impressions = impressions;
  return std::make_shared<const ZezaRecord>(std::move(record));
}

std::vector<SharedRecord> newest_first(std::vector<SharedRecord> lives) {
  std::sort(lives.begin(), lives.end(), [](const SharedRecord& a, const SharedRecord& b) {
    if (a->started_ms != b->started_ms) return a->started_ms > b->started_ms;
    return a->id > b->id;
  });
  return lives;
}

BackstagePreview analysed(std::string_view csv, const std::vector<SharedRecord>& lives) {
  auto preview = analyse_backstage(csv, std::nullopt, newest_first(lives), paris());
  EXPECT_TRUE(preview) << (preview ? "" : preview.error());
  return preview.value_or(BackstagePreview{});
}

TEST(BackstageRows, CellsReadAsCountsDatesTimesAndDurations) {
  const std::pair<const char*, std::optional<std::uint64_t>> counts[] = {
      {"1 234", 1234},       {"1,5K", 1500},           {"2.35M", 2'350'000}, {"—", std::nullopt},
      {"N/A", std::nullopt}, {"1.234.567", 1'234'567}, {"1'234", 1234},      {"1,000,000,000", 1'000'000'000},
      {"\u00a0 42 ", 42},
  };
  for (const auto& [cell, value] : counts) {
    auto count = parse_count(cell);
    ASSERT_TRUE(count) << cell;
    EXPECT_EQ(*count, value) << cell;
  }
  for (const char* bad : {"12,5", "1234,567", "1,23", "1,000,000,001", "K", "1.5.5K", "-3", "12a"}) {
    EXPECT_FALSE(parse_count(bad)) << bad;
  }

  const auto date_of = [](const char* cell) -> std::string {
    auto read = parse_date_time(cell);
    if (!read) return "none";
    std::string text = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(read->date.year()),
                                   static_cast<unsigned>(read->date.month()), static_cast<unsigned>(read->date.day()));
    if (read->time)
      text += fmt::format(" {:02}:{:02}:{:02}", read->time->hours, read->time->minutes, read->time->seconds);
    return text;
  };
  const std::pair<const char*, const char*> dates[] = {
      {"2024-05-03", "2024-05-03"},
      {"03/05/2024", "2024-05-03"},
      {"05/13/2024", "2024-05-13"},
      {"2024-05-03T20:15:00Z", "2024-05-03 20:15:00"},
      {"3.5.2024 8:15 PM", "2024-05-03 20:15:00"},
      {"31/04/2024", "none"},
      {"03/05/24", "none"},
      {"2024-05-03 20h15 UTC", "none"},
  };
  for (const auto& [cell, text] : dates) EXPECT_EQ(date_of(cell), text) << cell;

  const std::pair<const char*, std::optional<TimeOfDay>> times[] = {
      {"20:15", TimeOfDay{20, 15, 0}},
      {"20h15", TimeOfDay{20, 15, 0}},
      {"8h15 pm", TimeOfDay{20, 15, 0}},
      {"8 PM", TimeOfDay{20, 0, 0}},
      {"08:15:30", TimeOfDay{8, 15, 30}},
      {"20:15:00.000", TimeOfDay{20, 15, 0}},
      {"8.30 pm", TimeOfDay{20, 0, 0}},
      {"12 am", TimeOfDay{0, 0, 0}},
      {"20h", std::nullopt},
      {"20", std::nullopt},
      {"13 pm", std::nullopt},
      {"20.15", std::nullopt},
  };
  for (const auto& [cell, time] : times) EXPECT_EQ(parse_time(cell), time) << cell;

  const std::pair<const char*, std::optional<std::uint64_t>> durations[] = {
      {"1:30", 90'000},
      {"1:02:03", 3'723'000},
      {"1:75", 135'000},
      {"2 h 05 min", 7'500'000},
      {"1h 30m", 5'400'000},
      {"45 minutes", 2'700'000},
      {"3 heures", 10'800'000},
      {"1 h 30", std::nullopt},
      {"0 min", std::nullopt},
      {"1h30", std::nullopt},
      {"Durée : 3 heures", std::nullopt},
  };
  for (const auto& [cell, ms] : durations) EXPECT_EQ(parse_duration(cell), ms) << cell;
}

TEST(BackstageRows, RowsPairWithTheClosestLiveWithinTwoHours) {
  const auto lives =
      std::vector{live("a", 2024, 5, 3, 20, 0), live("b", 2024, 5, 4, 23, 30), live("c", 2024, 5, 6, 18, 0)};
  const BackstagePreview preview = analysed(
      "Date,Heure,Impressions,Vues\n"
      "2024-05-03,22:00:59,100,10\n"  // 2 h 0 min 59 s after a: pairs
      "2024-05-03,20:10,50,\n"        // closer to a: takes it from the row above
      "2024-05-05,00:15,7,\n"         // the next day, 45 minutes after b
      "2024-05-06,20:01,8,\n"         // 2 h 1 min after c: too far
      "2024-05-06,,9,\n"              // a day alone, one live that day
      "2024-05-07,21:00,,\n",         // nothing to read
      lives);
  ASSERT_EQ(preview.rows.size(), 6u);
  EXPECT_EQ(preview.rows[0].problem, "Ce live correspond déjà à la ligne 3.");
  EXPECT_EQ(preview.rows[0].date, "2024-05-03");
  EXPECT_EQ(preview.rows[0].impressions, 100u);
  EXPECT_EQ(preview.rows[1].zeza_id, "a");
  EXPECT_EQ(preview.rows[1].time, "20:10");
  EXPECT_EQ(preview.rows[2].zeza_id, "b");
  EXPECT_EQ(preview.rows[3].problem, "Aucun live enregistré à ±2 h de cette heure.");
  EXPECT_EQ(preview.rows[4].zeza_id, "c") << "by day alone, after the timed rows";
  EXPECT_EQ(preview.rows[5].problem, "Ni impressions ni vues sur cette ligne.");
  EXPECT_FALSE(preview.rows[5].date) << "a row that did not read shows its problem alone";
  EXPECT_EQ(preview.matched, 3u);
  EXPECT_EQ(preview.unmatched, 3u);
}

TEST(BackstageRows, DayOnlyRowsNeedOneLiveThatDayAndConflictsAreCounted) {
  const auto lives = std::vector{live("a", 2024, 5, 3, 18, 0, 0, 500), live("b", 2024, 5, 3, 22, 0, 0, 500)};
  const BackstagePreview by_day = analysed("Date,Impressions\n2024-05-03,600\n2024-05-09,1\n", lives);
  EXPECT_EQ(by_day.rows[0].problem, "Plusieurs lives ce jour-là : ajoutez la colonne de l'heure de début.");
  EXPECT_EQ(by_day.rows[1].problem, "Aucun live enregistré ce jour-là.");

  const BackstagePreview timed = analysed(
      "Date,Heure de début,Impressions\n03/05/2024,18:05,600\n03/05/2024,22:02,500\n31/04/2024,20:00,1\n", lives);
  EXPECT_EQ(timed.rows[0].zeza_id, "a");
  EXPECT_TRUE(timed.rows[0].conflict);
  EXPECT_EQ(timed.rows[0].current_impressions, 500u);
  EXPECT_EQ(timed.rows[1].zeza_id, "b");
  EXPECT_FALSE(timed.rows[1].conflict) << "the same value";
  EXPECT_EQ(timed.rows[2].problem, "Date illisible.");
  EXPECT_EQ(timed.conflicts, 1u);

  const BackstagePreview in_time_cell = analysed("Heure,Vues\n2024-05-03 18:10,5\n", lives);
  EXPECT_EQ(in_time_cell.rows[0].zeza_id, "a") << "a time cell holding the day gives both";
  EXPECT_EQ(in_time_cell.rows[0].views, 5u);

  const BackstagePreview missing = analysed("Impressions,Vues\n5,6\n", lives);
  EXPECT_EQ(missing.missing, "Choisissez la colonne de la date du live.");
  EXPECT_TRUE(missing.rows.empty());
  EXPECT_EQ(json::to_compact(preview_json(missing)),
            R"({"headers":["Impressions","Vues"],"mapping":{"date":null,"time":null,"impressions":0,"views":1,)"
            R"("duration":null},"missing":"Choisissez la colonne de la date du live.","rows":[],"matched":0,)"
            R"("conflicts":0,"unmatched":0})");
}

TEST(BackstagePreviewAnswer, ARowsMembersInOrderWithNullsForWhatIsUnknown) {
  BackstagePreview preview;
  preview.headers = {"Date", "Vues"};
  preview.mapping.date = 0;
  preview.mapping.views = 1;
  PreviewRow paired;
  paired.line = 2;
  paired.date = "2024-05-03";
  paired.time = "18:10";
  paired.impressions = 1200;
  paired.views = 5;
  paired.duration_ms = 3'600'000;
  paired.zeza_id = "a";
  paired.zeza_started_ms = -1;
  paired.current_impressions = 1100;
  paired.current_backstage_views = 4;
  paired.conflict = true;
  PreviewRow unpaired;
  unpaired.line = 3;
  unpaired.problem = "Date illisible.";
  preview.rows = {paired, unpaired};
  preview.matched = 1;
  preview.conflicts = 1;
  preview.unmatched = 1;
  EXPECT_EQ(
      json::to_compact(preview_json(preview)),
      R"({"headers":["Date","Vues"],"mapping":{"date":0,"time":null,"impressions":null,"views":1,"duration":null},)"
      R"("missing":null,"rows":[{"line":2,"date":"2024-05-03","time":"18:10","impressions":1200,"views":5,)"
      R"("duration_ms":3600000,"zeza_id":"a","zeza_started_ms":-1,"current_impressions":1100,)"
      R"("current_backstage_views":4,"conflict":true,"problem":null},{"line":3,"date":null,"time":null,)"
      R"("impressions":null,"views":null,"duration_ms":null,"zeza_id":null,"zeza_started_ms":null,)"
      R"("current_impressions":null,"current_backstage_views":null,"conflict":false,)"
      R"("problem":"Date illisible."}],"matched":1,"conflicts":1,"unmatched":1})");
}

}  // namespace
}  // namespace trovalen::history::backstage_pairing_test
