#include "history/periods.h"

#include "base/days.h"
#include "base/saturating.h"

#include <algorithm>

namespace trovalen::history {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::string_view kUnknownPeriod = "Période inconnue";
constexpr std::string_view kBadDate = "Date invalide (format attendu : AAAA-MM-JJ)";

year_month_day plus_days(year_month_day date, int n) { return year_month_day{sys_days{date} + days{n}}; }

int days_between(year_month_day from, year_month_day to) { return (sys_days{to} - sys_days{from}).count(); }

PeriodScope days_scope(year_month_day from, year_month_day to) {
  return PeriodScope{PeriodScope::Kind::days, from, to, {}};
}

PeriodScope zeza_scope(std::string id) { return PeriodScope{PeriodScope::Kind::zeza, {}, {}, std::move(id)}; }

// Rule R: as many days, just before.
PeriodScope before_scope(year_month_day from, year_month_day to) {
  const int n = days_between(from, to) + 1;
  return days_scope(plus_days(from, -n), plus_days(from, -1));
}

PeriodRange of_days(year_month_day from, year_month_day to) {
  return PeriodRange{days_scope(from, to), before_scope(from, to), from, to};
}

year_month_day earlier(year_month_day a, year_month_day b) { return sys_days{a} <= sys_days{b} ? a : b; }
year_month_day later(year_month_day a, year_month_day b) { return sys_days{a} >= sys_days{b} ? a : b; }

// The first day is raised so that the series holds at most kMaxPeriodDays days.
year_month_day capped_first(year_month_day first, year_month_day last) {
  const year_month_day lowest = plus_days(last, -(kMaxPeriodDays - 1));
  return later(first, lowest);
}

}  // namespace

std::expected<Period, std::string> parse_period(const json::Json& value) {
  const auto* object = value.if_object();
  const json::Json* kind = object ? object->if_contains("kind") : nullptr;
  if (!kind || !kind->is_string()) return std::unexpected(std::string(kUnknownPeriod));
  const std::string_view tag = kind->get_string();
  Period period;
  if (tag == "dernier_zeza") {
    period.kind = Period::Kind::dernier_zeza;
  } else if (tag == "7j") {
    period.kind = Period::Kind::j7;
  } else if (tag == "30j") {
    period.kind = Period::Kind::j30;
  } else if (tag == "mois") {
    period.kind = Period::Kind::mois;
  } else if (tag == "3m") {
    period.kind = Period::Kind::m3;
  } else if (tag == "tout") {
    period.kind = Period::Kind::tout;
  } else if (tag == "perso") {
    period.kind = Period::Kind::perso;
    const json::Json* du = object->if_contains("du");
    const json::Json* au = object->if_contains("au");
    if (!du || !au || !du->is_string() || !au->is_string()) return std::unexpected(std::string(kUnknownPeriod));
    // parse_day_key takes exactly the canonical form: 10 characters, a date that exists.
    const auto from = parse_day_key(du->get_string());
    if (!from) return std::unexpected(std::string(kBadDate));
    const auto to = parse_day_key(au->get_string());
    if (!to) return std::unexpected(std::string(kBadDate));
    period.du = *from;
    period.au = *to;
  } else {
    return std::unexpected(std::string(kUnknownPeriod));
  }
  return period;
}

std::vector<const ZezaRecord*> lives_newest_first(const std::vector<SharedRecord>& lives) {
  std::vector<const ZezaRecord*> order;
  order.reserve(lives.size());
  for (const SharedRecord& live : lives) order.push_back(live.get());
  std::stable_sort(order.begin(), order.end(), [](const ZezaRecord* a, const ZezaRecord* b) {
    if (a->started_ms != b->started_ms) return a->started_ms > b->started_ms;
    return a->id > b->id;
  });
  return order;
}

std::optional<std::pair<year_month_day, year_month_day>> zeza_day_span(const ZezaRecord& live) {
  std::optional<std::pair<year_month_day, year_month_day>> span;
  for (const auto& [key, totals] : live.days) {
    const auto date = parse_day_key(key);
    if (!date) continue;
    if (!span) {
      span.emplace(*date, *date);
    } else {
      span->first = earlier(span->first, *date);
      span->second = later(span->second, *date);
    }
  }
  return span;
}

PeriodRange period_date_range(const Period& period, const std::vector<SharedRecord>& lives, year_month_day today) {
  switch (period.kind) {
    case Period::Kind::j7: return of_days(plus_days(today, -6), today);
    case Period::Kind::j30: return of_days(plus_days(today, -29), today);
    case Period::Kind::m3: return of_days(plus_days(today, -89), today);
    case Period::Kind::mois: {
      const year_month_day first{today.year(), today.month(), std::chrono::day{1}};
      // Rule M: as many days of the previous month, cut at its end.
      const year_month_day previous_first{sys_days{first} - days{1}};
      const year_month_day p{previous_first.year(), previous_first.month(), std::chrono::day{1}};
      const int d = static_cast<int>(static_cast<unsigned>(today.day())) - 1;
      const year_month_day previous_last = earlier(plus_days(p, d), previous_first);
      return PeriodRange{days_scope(first, today), days_scope(p, previous_last), first, today};
    }
    case Period::Kind::perso: {
      const year_month_day lowest{std::chrono::year{2000}, std::chrono::month{1}, std::chrono::day{1}};
      const year_month_day highest = plus_days(today, 365);
      const auto bounded = [&](year_month_day date) { return earlier(later(date, lowest), highest); };
      const year_month_day a = bounded(period.du);
      const year_month_day b = bounded(period.au);
      year_month_day to = later(a, b);
      year_month_day from = capped_first(earlier(a, b), to);
      return of_days(from, to);
    }
    case Period::Kind::tout: {
      year_month_day first = today;
      year_month_day last = today;
      for (const SharedRecord& live : lives) {
        if (auto span = zeza_day_span(*live)) {
          first = earlier(first, span->first);
          last = later(last, span->second);
        }
      }
      return PeriodRange{PeriodScope{PeriodScope::Kind::all, {}, {}, {}}, std::nullopt, capped_first(first, last),
                         last};
    }
    case Period::Kind::dernier_zeza: {
      const auto order = lives_newest_first(lives);
      if (order.empty()) return PeriodRange{zeza_scope(""), std::nullopt, today, today};
      PeriodRange range{zeza_scope(order[0]->id), std::nullopt, today, today};
      if (order.size() >= 2) range.previous = zeza_scope(order[1]->id);
      if (auto span = zeza_day_span(*order[0])) {
        range.first_day = span->first;
        range.last_day = span->second;
      }
      range.first_day = capped_first(range.first_day, range.last_day);
      return range;
    }
  }
  return of_days(plus_days(today, -29), today);
}

std::optional<Totals> scope_totals(const ZezaRecord& live, const PeriodScope& scope) {
  switch (scope.kind) {
    case PeriodScope::Kind::all: return live.totals;
    case PeriodScope::Kind::zeza:
      if (live.id == scope.id) return live.totals;
      return std::nullopt;
    case PeriodScope::Kind::days: {
      const std::string from = day_key(scope.from);
      const std::string to = day_key(scope.to);
      std::optional<Totals> sum;
      for (auto it = live.days.lower_bound(from); it != live.days.end() && it->first <= to; ++it) {
        if (!sum) sum = Totals{};
        const Totals& day = it->second;
        sum->diamonds = add_saturating(sum->diamonds, day.diamonds);
        sum->likes = add_saturating(sum->likes, day.likes);
        sum->follows = add_saturating(sum->follows, day.follows);
        sum->gifts = add_saturating(sum->gifts, day.gifts);
        sum->connected_ms = add_saturating(sum->connected_ms, day.connected_ms);
        sum->peak_viewers = std::max(sum->peak_viewers, day.peak_viewers);
      }
      return sum;
    }
  }
  return std::nullopt;
}

}  // namespace trovalen::history
