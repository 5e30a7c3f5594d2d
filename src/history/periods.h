// The statistics periods: what the statistics page picks (the last live; the last 7, 30 or 90
// days; this month; everything; two dates of the streamer's), read from a command's argument,
// resolved against today's local date and the recorded lives into what it selects, the period it
// is compared with and the days of its daily series, and the figures of a live within it.
#pragma once

#include "base/json.h"
#include "history/history_store.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::history {

// The days a period's series holds at most.
inline constexpr int kMaxPeriodDays = 3660;

// A period as the page sends it: {"kind": ...}, "perso" with "du" and "au" ("%Y-%m-%d").
struct Period {
  enum class Kind { dernier_zeza, j7, j30, mois, m3, tout, perso };
  Kind kind = Kind::j30;
  std::chrono::year_month_day du{};  // "perso" only
  std::chrono::year_month_day au{};
};

// What a period selects: the lives' day entries between two dates (both included), one live by
// id (an empty id selects none), or every live whole.
struct PeriodScope {
  enum class Kind { days, zeza, all };
  Kind kind = Kind::all;
  std::chrono::year_month_day from{};
  std::chrono::year_month_day to{};
  std::string id;
  friend bool operator==(const PeriodScope&, const PeriodScope&) = default;
};

struct PeriodRange {
  PeriodScope scope;
  std::optional<PeriodScope> previous;  // the period compared with; never every live
  std::chrono::year_month_day first_day{};
  std::chrono::year_month_day last_day{};
};

// Reads the period argument: "Période inconnue" for a value of the wrong shape, "Date invalide
// (format attendu : AAAA-MM-JJ)" for a custom date that is not a canonical date.
[[nodiscard]] std::expected<Period, std::string> parse_period(const json::Json& value);

// Resolves a period on `today` against the lives (any order). Never fails: custom dates are
// brought into 2000-01-01 .. today + 365 days and swapped when reversed, a series holds at most
// 3,660 days.
[[nodiscard]] PeriodRange period_date_range(const Period& period, const std::vector<SharedRecord>& lives,
                                            std::chrono::year_month_day today);

// The lives in display order: started_ms descending, equal starts by id descending.
[[nodiscard]] std::vector<const ZezaRecord*> lives_newest_first(const std::vector<SharedRecord>& lives);

// A live's figures within a scope, nothing when it has no part in it: for days, its day entries
// in the range added up (the peak the largest); for one live or every live, its totals.
[[nodiscard]] std::optional<Totals> scope_totals(const ZezaRecord& live, const PeriodScope& scope);

// The earliest and the latest date among the live's day keys (keys that are no date passed over).
[[nodiscard]] std::optional<std::pair<std::chrono::year_month_day, std::chrono::year_month_day>> zeza_day_span(
    const ZezaRecord& live);

}  // namespace trovalen::history
