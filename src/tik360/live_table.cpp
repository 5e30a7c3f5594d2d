#include "tik360/live_table.h"

#include "base/logging.h"
#include "base/text.h"
#include "packages/digests.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace trovalen::tik360 {
namespace {

constexpr auto zeza_read_log = logging::logger<"trovalen_app::points::tik360_zeza">;
constexpr std::size_t kJournalLines = 200;

enum Column : std::size_t { kId, kHandle, kName, kPoints, kTaps, kLives, kFirst, kLast, kColumns };

std::optional<double> number_of(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Ranks for the activity cells: a text that is not a number ranks below every number.
bool ranks_below(std::string_view a, std::string_view b) {
  const auto x = number_of(a);
  const auto y = number_of(b);
  if (!x) return y.has_value();
  return y && *x < *y;
}

std::string quoted_cell(std::string_view cell) {
  std::string out = "\"";
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

void ReadJournal::append(std::string line) {
  zeza_read_log().info("TIK360 lecture : {}", line);
  const std::lock_guard hold(mutex_);
  if (lines_.size() < kJournalLines) {
    lines_.push_back(std::move(line));
  } else if (lines_.size() == kJournalLines) {
    lines_.push_back("… (journal tronqué)");
  }
}

std::vector<std::string> ReadJournal::lines() const {
  const std::lock_guard hold(mutex_);
  return lines_;
}

std::string address_for_journal(std::string_view url) {
  return std::string(url.substr(0, std::min(url.find('?'), url.find('#'))));
}

const std::vector<std::string>& live_table_header() {
  static const std::vector<std::string> header = {"ID TikTok", "Pseudo", "Nom affiché",       "Points",
                                                  "Tapotages", "Lives",  "Première activité", "Dernière activité"};
  return header;
}

std::vector<CsvRow> merge_live_rows(const std::vector<RawRow>& points, const std::vector<RawRow>& likers) {
  std::vector<CsvRow> rows;
  std::unordered_map<std::string, std::size_t> at;
  const auto take = [&](const RawRow& raw, Column board) {
    const std::string key(trim_white_space(raw.user_id));
    auto [found, made] = at.try_emplace(key, rows.size());
    if (made) {
      const std::string_view handle = trim_white_space(raw.unique_id);
      rows.push_back(CsvRow{
          static_cast<std::uint32_t>(rows.size() + 1),
          {key, handle.empty() ? std::string() : "@" + std::string(handle), raw.nickname, "0", "0", "", "", ""}});
    }
    std::vector<std::string>& cells = rows[found->second].cells;
    if (cells[board] == "0") cells[board] = std::string(trim_white_space(board == kPoints ? raw.points : raw.likes));
    const std::string lives(trim_white_space(raw.lives));
    if (number_of(lives).value_or(0) > number_of(cells[kLives]).value_or(0)) cells[kLives] = lives;
    if (const std::string first(trim_white_space(raw.first)); !first.empty()) {
      if (cells[kFirst].empty() || ranks_below(first, cells[kFirst])) cells[kFirst] = first;
    }
    if (const std::string last(trim_white_space(raw.last)); !last.empty()) {
      if (cells[kLast].empty() || ranks_below(cells[kLast], last)) cells[kLast] = last;
    }
  };
  for (const RawRow& row : points) take(row, kPoints);
  for (const RawRow& row : likers) take(row, kTaps);
  return rows;
}

std::string live_table_fingerprint(const std::vector<CsvRow>& rows) {
  std::vector<const CsvRow*> sorted;
  sorted.reserve(rows.size());
  for (const CsvRow& row : rows) sorted.push_back(&row);
  std::sort(sorted.begin(), sorted.end(),
            [](const CsvRow* a, const CsvRow* b) { return a->cells[kId] < b->cells[kId]; });
  std::string text;
  for (std::size_t i = 0; i < live_table_header().size(); ++i) {
    if (i) text += ';';
    text += quoted_cell(live_table_header()[i]);
  }
  for (const CsvRow* row : sorted) {
    text += '\n';
    for (std::size_t i = 0; i < row->cells.size(); ++i) {
      if (i) text += ';';
      text += quoted_cell(row->cells[i]);
    }
  }
  return packages::sha256_hex(text);
}

std::string raw_row_debug(const RawRow& row) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"user_id", &row.user_id}, {"unique_id", &row.unique_id}, {"nickname", &row.nickname}, {"points", &row.points},
      {"likes", &row.likes},     {"lives", &row.lives},         {"first", &row.first},       {"last", &row.last}};
  std::string out = "RawRow {";
  bool first = true;
  for (const auto& [name, value] : fields) {
    out += first ? " " : ", ";
    first = false;
    out += fmt::format("{}: {}", name, quoted_text(*value));
  }
  out += " }";
  return out;
}

std::expected<LiveReading, Tik360Status> build_live_reading(const std::vector<RawRow>& points,
                                                            const std::vector<RawRow>& likers, std::size_t gift_rows,
                                                            const LocalZone& zone, ReadJournal& journal) {
  const std::vector<CsvRow> rows = merge_live_rows(points, likers);
  auto reading = read_export_table(live_table_header(), rows, zone);
  if (!reading)
    return std::unexpected(Tik360Status{Tik360Status::Kind::bad_page, reading.error(), Tik360Board::points});
  const auto check = [&](const char* label, const std::optional<BoardReading>& board, const std::vector<RawRow>& read,
                         Tik360Board which) -> std::optional<Tik360Status> {
    const std::size_t accepted = board ? board->rows.size() : 0;
    journal.append(fmt::format("{} : {} lignes lues → {} viewers retenus ({} illisibles, {} à zéro, {} en double)",
                               label, read.size(), accepted, board ? board->invalid : 0, board ? board->zero : 0,
                               board ? board->duplicates : 0));
    if (accepted > 0) return std::nullopt;
    const std::string example =
        read.empty() ? std::string() : std::string(first_chars(raw_row_debug(read.front()), 300));
    journal.append(fmt::format("{} : aucune ligne utilisable, exemple : {}", label, example));
    return Tik360Status{Tik360Status::Kind::bad_page,
                        fmt::format("{} lignes lues, aucune avec un ID TikTok et une valeur lisibles", read.size()),
                        which};
  };
  if (auto failed = check("Points", reading->points, points, Tik360Board::points)) return std::unexpected(*failed);
  if (auto failed = check("Tapotages", reading->taps, likers, Tik360Board::taps)) return std::unexpected(*failed);
  journal.append(fmt::format("terminé : {} viewers avec points, {} tapoteurs, {} lignes de cadeaux",
                             reading->points ? reading->points->rows.size() : 0,
                             reading->taps ? reading->taps->rows.size() : 0, gift_rows));
  return LiveReading{std::move(*reading), live_table_fingerprint(rows)};
}

}  // namespace trovalen::tik360
