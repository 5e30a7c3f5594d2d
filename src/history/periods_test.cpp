#include "history/periods.h"

#include "base/days.h"

#include <gtest/gtest.h>

namespace trovalen::history::periods_test {
namespace {

using std::chrono::year_month_day;

year_month_day d(std::string_view key) { return *parse_day_key(key); }

std::string text_of(const std::optional<PeriodScope>& scope) {
  if (!scope) return "none";
  switch (scope->kind) {
    case PeriodScope::Kind::all: return "all";
    case PeriodScope::Kind::zeza: return "zeza " + scope->id;
    case PeriodScope::Kind::days: return day_key(scope->from) + ".." + day_key(scope->to);
  }
  return "?";
}

SharedRecord live(std::string id, std::int64_t started, std::vector<std::string> days) {
  ZezaRecord record;
  record.id = std::move(id);
  record.started_ms = started;
  for (std::string& day : days) record.days[day].likes = 1;
  return std::make_shared<const ZezaRecord>(std::move(record));
}

TEST(HistoryPeriods, EachKindResolvesToItsDaysAndThePeriodBefore) {
  struct Case {
    const char* period;
    const char* today;
    const char* scope;
    const char* previous;
  };
  const Case cases[] = {
      {R"({"kind": "7j"})", "2024-03-05", "2024-02-28..2024-03-05", "2024-02-21..2024-02-27"},
      {R"({"kind": "30j"})", "2024-03-05", "2024-02-05..2024-03-05", "2024-01-06..2024-02-04"},
      {R"({"kind": "3m"})", "2024-03-05", "2023-12-07..2024-03-05", "2023-09-08..2023-12-06"},
      {R"({"kind": "mois"})", "2024-03-31", "2024-03-01..2024-03-31", "2024-02-01..2024-02-29"},
      {R"({"kind": "mois"})", "2024-03-15", "2024-03-01..2024-03-15", "2024-02-01..2024-02-15"},
      {R"({"kind": "mois"})", "2024-03-01", "2024-03-01..2024-03-01", "2024-02-01..2024-02-01"},
      {R"({"kind": "mois"})", "2024-01-10", "2024-01-01..2024-01-10", "2023-12-01..2023-12-10"},
      {R"({"kind": "perso", "du": "2024-03-31", "au": "2024-03-01"})", "2024-04-10", "2024-03-01..2024-03-31",
       "2024-01-30..2024-02-29"},
      {R"({"kind": "perso", "du": "2024-03-01", "au": "2024-03-01", "extra": 1})", "2024-04-10",
       "2024-03-01..2024-03-01", "2024-02-29..2024-02-29"},
      {R"({"kind": "perso", "du": "1990-01-01", "au": "2099-12-31"})", "2024-03-05", "2015-02-27..2025-03-05",
       "2005-02-19..2015-02-26"},
      {R"({"kind": "perso", "du": "2000-01-01", "au": "2024-03-31"})", "2024-04-10", "2014-03-25..2024-03-31",
       "2004-03-17..2014-03-24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    auto period = parse_period(*json::parse_strict(c.period));
    ASSERT_TRUE(period) << period.error();
    const PeriodRange range = period_date_range(*period, {}, d(c.today));
    EXPECT_EQ(text_of(range.scope), c.scope);
    EXPECT_EQ(text_of(range.previous), c.previous);
    EXPECT_EQ(day_key(range.first_day) + ".." + day_key(range.last_day), c.scope);
  }
}

TEST(HistoryPeriods, MalformedPeriodsAndDatesAreRefusedWithTheirTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"kind": "perso", "du": "2024-02-30", "au": "2024-03-01"})", "Date invalide (format attendu : AAAA-MM-JJ)"},
      {R"({"kind": "perso", "du": "2024-03-01", "au": "2024-3-01"})", "Date invalide (format attendu : AAAA-MM-JJ)"},
      {R"({"kind": "perso", "du": "2024-03-01 ", "au": "2024-03-01"})", "Date invalide (format attendu : AAAA-MM-JJ)"},
      {R"({"kind": "perso", "du": "05/03/2024", "au": "2024-03-01"})", "Date invalide (format attendu : AAAA-MM-JJ)"},
      {R"({"kind": "perso", "du": "2024-03-01"})", "Période inconnue"},
      {R"({"kind": "semaine"})", "Période inconnue"},
      {R"({"kind": "Tout"})", "Période inconnue"},
      {R"({"kind": 7})", "Période inconnue"},
      {R"("7j")", "Période inconnue"},
      {R"({"du": "2024-03-01"})", "Période inconnue"},
  };
  for (const auto& [text, error] : cases) {
    auto period = parse_period(*json::parse_strict(text));
    ASSERT_FALSE(period) << text;
    EXPECT_EQ(period.error(), error) << text;
  }
}

TEST(HistoryPeriods, TheLastLiveAndEverythingDependOnTheRecordedLives) {
  const year_month_day today = d("2024-03-05");
  const Period last{Period::Kind::dernier_zeza, {}, {}};
  const Period all{Period::Kind::tout, {}, {}};

  PeriodRange none = period_date_range(last, {}, today);
  EXPECT_EQ(text_of(none.scope), "zeza ");
  EXPECT_EQ(text_of(none.previous), "none");
  EXPECT_EQ(none.first_day, today);
  EXPECT_EQ(text_of(period_date_range(all, {}, today).scope), "all");
  EXPECT_EQ(period_date_range(all, {}, today).first_day, today);

  const std::vector<SharedRecord> lives{live("5-a", 5, {"2024-02-01", "2024-02-02"}),
                                        live("9-a", 9, {"2024-03-10", "x"}), live("9-b", 9, {})};
  const PeriodRange newest = period_date_range(last, lives, today);
  EXPECT_EQ(text_of(newest.scope), "zeza 9-b") << "equal starts: the greater id";
  EXPECT_EQ(text_of(newest.previous), "zeza 9-a");
  EXPECT_EQ(newest.first_day, today) << "no dated day: today";
  const PeriodRange everything = period_date_range(all, lives, today);
  EXPECT_EQ(day_key(everything.first_day) + ".." + day_key(everything.last_day), "2024-02-01..2024-03-10")
      << "a live in the future of the clock ends the series";
  EXPECT_EQ(text_of(everything.previous), "none");

  // A live belongs to days only by its day entries inside them.
  const PeriodScope march{PeriodScope::Kind::days, d("2024-03-01"), d("2024-03-31"), {}};
  EXPECT_FALSE(scope_totals(*lives[0], march));
  EXPECT_EQ(scope_totals(*lives[1], march)->likes, 1u) << "the key \"x\" is passed over";
  EXPECT_EQ(scope_totals(*lives[0], PeriodScope{PeriodScope::Kind::all, {}, {}, {}})->likes, 0u)
      << "every live whole: its totals";
}

}  // namespace
}  // namespace trovalen::history::periods_test
