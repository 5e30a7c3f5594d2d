#include "history/backstage_pairing.h"

#include "base/days.h"
#include "base/json_mapping.h"
#include "base/text.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace trovalen::history {
namespace {

using std::chrono::year_month_day;

bool ascii_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> small_number(std::string_view digits) {
  if (!ascii_digits(digits) || digits.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

std::optional<year_month_day> date_of(std::uint64_t year, std::uint64_t month, std::uint64_t day) {
  if (year > 9999 || month > 12 || day > 31) return std::nullopt;
  const year_month_day date{std::chrono::year{static_cast<int>(year)}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string_view trim_ascii_suffix(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// The text without the Unicode white space, the apostrophes and the right single quotation marks.
std::string without_separators(std::string_view cell) {
  std::string out;
  std::size_t i = 0;
  while (i < cell.size()) {
    UChar32 c = 0;
    const std::size_t start = i;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(cell.data()), i, cell.size(), c);
    if (c < 0) {
      out.append(cell.substr(start, i - start));
      continue;
    }
    if (u_isUWhiteSpace(c) || c == U'\'' || c == 0x2019) continue;
    out.append(cell.substr(start, i - start));
  }
  return out;
}

std::optional<std::uint64_t> duration_piece(std::string_view piece) {
  piece = trim_white_space(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  return small_number(piece);
}

std::optional<std::uint64_t> unit_seconds(std::string_view unit) {
  static constexpr std::array<std::string_view, 7> kHours{"h", "hr", "hrs", "hour", "heure", "hours", "heures"};
  static constexpr std::array<std::string_view, 6> kMinutes{"m", "mn", "min", "mins", "minute", "minutes"};
  static constexpr std::array<std::string_view, 6> kSeconds{"s", "sec", "secs", "seconde", "seconds", "secondes"};
  const auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), unit) != list.end(); };
  if (in(kHours)) return 3600;
  if (in(kMinutes)) return 60;
  if (in(kSeconds)) return 1;
  return std::nullopt;
}

struct ParsedRow {
  std::uint64_t line = 0;
  std::optional<std::string> problem;
  year_month_day date{};
  std::optional<TimeOfDay> time;
  std::optional<std::uint64_t> impressions;
  std::optional<std::uint64_t> views;
  std::optional<std::uint64_t> duration_ms;
};

std::string_view cell_of(const BackstageRecord& record, const std::optional<std::size_t>& column) {
  if (!column || *column >= record.fields.size()) return {};
  return trim_white_space(record.fields[*column]);
}

ParsedRow parse_row(const BackstageRecord& record, const Mapping& mapping) {
  ParsedRow row;
  row.line = record.line;
  const auto fail = [&](std::string text) {
    row.problem = std::move(text);
    return row;
  };
  std::optional<DateTimeCell> from_date;
  if (const std::string_view cell = cell_of(record, mapping.date); !cell.empty()) {
    from_date = parse_date_time(cell);
    if (!from_date) return fail("Date illisible.");
  }
  std::optional<TimeOfDay> time;
  std::optional<year_month_day> day_from_time;
  if (const std::string_view cell = cell_of(record, mapping.time); !cell.empty()) {
    if (auto t = parse_time(cell)) {
      time = t;
    } else if (auto both = parse_date_time(cell)) {
      day_from_time = both->date;
      time = both->time;
    } else {
      return fail("Heure illisible.");
    }
  }
  if (from_date) {
    row.date = from_date->date;
  } else if (day_from_time) {
    row.date = *day_from_time;
  } else {
    return fail("Date manquante.");
  }
  row.time = time ? time : (from_date ? from_date->time : std::nullopt);
  for (auto [column, out, label] : {std::tuple{mapping.impressions, &row.impressions, "Impressions"},
                                    std::tuple{mapping.views, &row.views, "Vues"}}) {
    if (const std::string_view cell = cell_of(record, column); !cell.empty()) {
      auto count = parse_count(cell);
      if (!count) return fail(fmt::format("{} illisibles : nombre entier attendu (0 à 1 000 000 000).", label));
      *out = *count;
    }
  }
  if (!row.impressions && !row.views) return fail("Ni impressions ni vues sur cette ligne.");
  if (const std::string_view cell = cell_of(record, mapping.duration); !cell.empty())
    row.duration_ms = parse_duration(cell);
  return row;
}

struct Candidate {
  std::int64_t distance = 0;
  std::size_t row = 0;
  std::size_t zeza = 0;
};

std::int64_t local_ms_of(year_month_day date, const TimeOfDay& time) {
  return std::chrono::sys_days{date}.time_since_epoch().count() * 86'400'000 +
         (static_cast<std::int64_t>(time.hours) * 3600 + time.minutes * 60 + time.seconds) * 1000;
}

}  // namespace

std::optional<TimeOfDay> parse_time(std::string_view cell) {
  std::string text(trim_white_space(cell));
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return ascii_lower(c); });
  std::optional<bool> pm;
  const auto ends = [&](std::string_view suffix) { return std::string_view(text).ends_with(suffix); };
  if (ends("pm")) {
    pm = true;
    text.resize(text.size() - 2);
  } else if (text.size() >= 4 && ends("p.m.")) {
    pm = true;
    text.resize(text.size() - 4);
  } else if (ends("am")) {
    pm = false;
    text.resize(text.size() - 2);
  } else if (text.size() >= 4 && ends("a.m.")) {
    pm = false;
    text.resize(text.size() - 4);
  }
  std::string_view rest = trim_white_space(text);
  std::string colons(rest);
  std::replace(colons.begin(), colons.end(), 'h', ':');
  std::string_view clock = colons;
  if (const auto dot = clock.find('.'); dot != std::string_view::npos) clock = clock.substr(0, dot);
  clock = trim_ascii_suffix(clock, ':');
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto colon = clock.find(':', start);
    pieces.push_back(clock.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (pieces.empty() || pieces.size() > 3) return std::nullopt;
  std::array<unsigned, 3> values{0, 0, 0};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty() || pieces[i].size() > 2 || !ascii_digits(pieces[i])) return std::nullopt;
    values[i] = static_cast<unsigned>(*small_number(pieces[i]));
  }
  if (pieces.size() == 1 && !pm) return std::nullopt;
  unsigned hours = values[0];
  if (pm) {
    if (hours < 1 || hours > 12) return std::nullopt;
    if (*pm && hours != 12) hours += 12;
    if (!*pm && hours == 12) hours = 0;
  }
  if (hours >= 24 || values[1] >= 60 || values[2] >= 60) return std::nullopt;
  return TimeOfDay{hours, values[1], values[2]};
}

std::optional<DateTimeCell> parse_date_time(std::string_view cell) {
  const std::string_view text = trim_white_space(cell);
  const std::size_t cut = text.find_first_of(" T");
  const std::string_view date_part = trim_white_space(text.substr(0, cut));
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto separator = date_part.find_first_of(".-/", start);
    pieces.push_back(
        date_part.substr(start, separator == std::string_view::npos ? std::string_view::npos : separator - start));
    if (separator == std::string_view::npos) break;
    start = separator + 1;
  }
  if (pieces.size() != 3) return std::nullopt;
  std::array<std::uint64_t, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto number = small_number(pieces[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  std::optional<year_month_day> date;
  if (pieces[0].size() == 4) {
    date = date_of(numbers[0], numbers[1], numbers[2]);
  } else if (pieces[2].size() == 4) {
    date = date_of(numbers[2], numbers[1], numbers[0]);
    if (!date) date = date_of(numbers[2], numbers[0], numbers[1]);
  }
  if (!date) return std::nullopt;
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : text.substr(cut);
  while (!rest.empty() && rest.front() == 'T') rest.remove_prefix(1);
  rest = trim_ascii_suffix(trim_white_space(rest), 'Z');
  if (rest.empty()) return DateTimeCell{*date, std::nullopt};
  const auto time = parse_time(rest);
  if (!time) return std::nullopt;
  return DateTimeCell{*date, time};
}

std::expected<std::optional<std::uint64_t>, std::monostate> parse_count(std::string_view cell) {
  std::string text = without_separators(cell);
  for (std::string_view placeholder : {"", "-", "\u2013", "\u2014", "NA", "N/A", "n/a"}) {
    if (text == placeholder) return std::nullopt;
  }
  int shift = 0;  // the multiplier's power of ten
  if (text.back() == 'K' || text.back() == 'k') {
    shift = 3;
  } else if (text.back() == 'M' || text.back() == 'm') {
    shift = 6;
  }
  if (shift != 0) {
    text.pop_back();
    if (text.empty()) return std::unexpected(std::monostate{});
  }
  if (!std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.'; })) {
    return std::unexpected(std::monostate{});
  }
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(text.front()) || !digit(text.back())) return std::unexpected(std::monostate{});
  std::uint64_t value = 0;
  if (shift != 0) {
    const std::size_t separators =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '.'; }));
    if (separators > 1) return std::unexpected(std::monostate{});
    const auto point = text.find_first_of(",.");
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() > 10) return std::unexpected(std::monostate{});
    // The fraction's first `shift` digits are whole units; the digit after them rounds (half up).
    std::string units = fraction.substr(0, std::min<std::size_t>(fraction.size(), static_cast<std::size_t>(shift)));
    units.resize(static_cast<std::size_t>(shift), '0');
    const bool round_up =
        fraction.size() > static_cast<std::size_t>(shift) && fraction[static_cast<std::size_t>(shift)] >= '5';
    value = (whole.empty() ? 0 : *small_number(whole)) * (shift == 3 ? 1000 : 1'000'000) + *small_number(units) +
            (round_up ? 1 : 0);
  } else {
    std::vector<std::string> groups;
    std::string group;
    for (char c : text) {
      if (c == ',' || c == '.') {
        groups.push_back(std::move(group));
        group.clear();
      } else {
        group.push_back(c);
      }
    }
    groups.push_back(std::move(group));
    std::string joined;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups.size() > 1 && ((i == 0 && groups[i].size() > 3) || (i > 0 && groups[i].size() != 3))) {
        return std::unexpected(std::monostate{});
      }
      joined += groups[i];
    }
    if (joined.size() > 12) return std::unexpected(std::monostate{});
    value = *small_number(joined);
  }
  if (value > kMaxBackstageCount) return std::unexpected(std::monostate{});
  return value;
}

std::optional<std::uint64_t> parse_duration(std::string_view cell) {
  const std::string key = normalize_header(cell);
  if (key.empty()) return std::nullopt;
  const std::string_view text = trim_white_space(cell);
  std::uint64_t seconds = 0;
  if (text.find(':') != std::string_view::npos) {
    std::vector<std::uint64_t> pieces;
    std::size_t start = 0;
    while (true) {
      const auto colon = text.find(':', start);
      const auto piece =
          duration_piece(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
      if (!piece) return std::nullopt;
      pieces.push_back(*piece);
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    if (pieces.size() == 2) {
      seconds = pieces[0] * 60 + pieces[1];
    } else if (pieces.size() == 3) {
      seconds = pieces[0] * 3600 + pieces[1] * 60 + pieces[2];
    } else {
      return std::nullopt;
    }
  } else {
    std::optional<std::uint64_t> waiting;
    std::size_t start = 0;
    while (start <= key.size()) {
      const auto space = key.find(' ', start);
      const std::string_view token =
          std::string_view(key).substr(start, space == std::string::npos ? std::string::npos : space - start);
      start = space == std::string::npos ? key.size() + 1 : space + 1;
      if (ascii_digits(token)) {
        waiting = small_number(token);
        if (!waiting) return std::nullopt;
        continue;
      }
      std::size_t digits = 0;
      while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') ++digits;
      std::optional<std::uint64_t> number;
      if (digits > 0) {
        number = small_number(token.substr(0, digits));
      } else {
        number = std::exchange(waiting, std::nullopt);
      }
      const auto unit = unit_seconds(token.substr(digits));
      if (!number || !unit) return std::nullopt;
      seconds += *number * *unit;
    }
    if (waiting) return std::nullopt;
  }
  if (seconds == 0) return std::nullopt;
  return seconds * 1000;
}

std::expected<BackstagePreview, std::string> analyse_backstage(std::string_view bytes,
                                                               const std::optional<Mapping>& mapping,
                                                               const std::vector<SharedRecord>& lives,
                                                               const LocalZone& zone) {
  auto table = read_backstage_table(bytes, mapping);
  if (!table) return std::unexpected(std::move(table.error()));
  BackstagePreview preview;
  preview.headers = std::move(table->headers);
  preview.mapping = table->mapping;
  preview.missing = std::move(table->missing);
  if (preview.missing) return preview;

  std::vector<ParsedRow> rows;
  rows.reserve(table->records.size());
  for (const BackstageRecord& record : table->records) rows.push_back(parse_row(record, preview.mapping));

  // The lives' starts as local wall-clock times, as the export writes its rows.
  std::vector<std::optional<LocalDateTime>> starts;
  starts.reserve(lives.size());
  for (const SharedRecord& live : lives) starts.push_back(zone.local(live->started_ms));

  std::vector<Candidate> candidates;
  std::vector<std::optional<std::string>> pairing_problem(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ParsedRow& row = rows[r];
    if (row.problem) continue;
    if (row.time) {
      const std::int64_t at = local_ms_of(row.date, *row.time);
      bool any = false;
      for (std::size_t z = 0; z < starts.size(); ++z) {
        if (!starts[z]) continue;
        const std::int64_t start = std::chrono::sys_days{starts[z]->date}.time_since_epoch().count() * 86'400'000 +
                                   starts[z]->time_of_day.count();
        const std::int64_t minutes = std::abs((start - at) / 1000 / 60);
        if (minutes <= kPairingMaxMinutes) {
          candidates.push_back({minutes, r, z});
          any = true;
        }
      }
      if (!any) pairing_problem[r] = "Aucun live enregistré à ±2 h de cette heure.";
    } else {
      std::vector<std::size_t> same_day;
      for (std::size_t z = 0; z < starts.size(); ++z) {
        if (starts[z] && starts[z]->date == row.date) same_day.push_back(z);
      }
      if (same_day.empty()) {
        pairing_problem[r] = "Aucun live enregistré ce jour-là.";
      } else if (same_day.size() > 1) {
        pairing_problem[r] = "Plusieurs lives ce jour-là : ajoutez la colonne de l'heure de début.";
      } else {
        candidates.push_back({kPairingByDayOnly, r, same_day.front()});
      }
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.row != b.row) return a.row < b.row;
    return a.zeza < b.zeza;
  });
  std::vector<std::optional<std::size_t>> live_of_row(rows.size());
  std::vector<std::optional<std::size_t>> row_of_live(lives.size());
  std::vector<std::optional<std::size_t>> first_choice(rows.size());
  for (const Candidate& candidate : candidates) {
    if (!first_choice[candidate.row]) first_choice[candidate.row] = candidate.zeza;
    if (live_of_row[candidate.row] || row_of_live[candidate.zeza]) continue;
    live_of_row[candidate.row] = candidate.zeza;
    row_of_live[candidate.zeza] = candidate.row;
  }

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ParsedRow& parsed = rows[r];
    PreviewRow row;
    row.line = parsed.line;
    if (parsed.problem) {
      // A row that did not read shows its line and its problem alone.
      row.problem = parsed.problem;
      ++preview.unmatched;
      preview.rows.push_back(std::move(row));
      continue;
    }
    row.date = day_key(parsed.date);
    if (parsed.time) row.time = fmt::format("{:02}:{:02}", parsed.time->hours, parsed.time->minutes);
    row.impressions = parsed.impressions;
    row.views = parsed.views;
    row.duration_ms = parsed.duration_ms;
    if (live_of_row[r]) {
      const ZezaRecord& live = *lives[*live_of_row[r]];
      row.zeza_id = live.id;
      row.zeza_started_ms = live.started_ms;
      row.current_impressions = live.impressions;
      row.current_backstage_views = live.backstage_views;
      row.conflict = (row.impressions && live.impressions && *row.impressions != *live.impressions) ||
                     (row.views && live.backstage_views && *row.views != *live.backstage_views);
      ++preview.matched;
      if (row.conflict) ++preview.conflicts;
    } else if (pairing_problem[r]) {
      row.problem = pairing_problem[r];
      ++preview.unmatched;
    } else {
      // Its closest live went to another row.
      const std::size_t winner = *row_of_live[*first_choice[r]];
      row.problem = fmt::format("Ce live correspond déjà à la ligne {}.", rows[winner].line);
      ++preview.unmatched;
    }
    preview.rows.push_back(std::move(row));
  }
  return preview;
}

// The preview's answer, members in their order, what is unknown as null.
BOOST_DESCRIBE_STRUCT(PreviewRow, (),
                      (line, date, time, impressions, views, duration_ms, zeza_id, zeza_started_ms, current_impressions,
                       current_backstage_views, conflict, problem))
BOOST_DESCRIBE_STRUCT(BackstagePreview, (), (headers, mapping, missing, rows, matched, conflicts, unmatched))

json::Json preview_json(const BackstagePreview& preview) { return json::to_json(preview); }

}  // namespace trovalen::history
