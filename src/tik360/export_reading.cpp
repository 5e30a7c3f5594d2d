#include "tik360/export_reading.h"

#include "base/files.h"
#include "base/saturating.h"
#include "base/text.h"
#include "commands/named_file.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <deque>
#include <limits>

namespace trovalen::tik360 {
namespace {

constexpr std::uint64_t kFirstActivityMs = 1'451'606'400'000;  // 2016-01-01 00:00 UTC
constexpr std::uint64_t kLastActivityMs = 4'102'444'800'000;   // 2100-01-01 00:00 UTC
constexpr std::size_t kMaxIdBytes = 24;

bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_u64(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The normalised name of a header cell: folded, then only its letters and digits.
std::string header_key(std::string_view cell) {
  std::string key;
  for (const std::string& word : word_tokens(cell)) key += word;
  return key;
}

std::optional<std::size_t> find_column(const std::vector<std::string>& keys,
                                       std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == name) return i;
    }
  }
  return std::nullopt;
}

// The rows of a text as views of their cells: a cell is a view of the text itself unless its
// quotes or line ends made it differ from the bytes it came from; only those few are kept as
// texts of their own. A file of 330,000 viewers made a string of each of its two million cells,
// most of them read once.
class CellRows {
 public:
  [[nodiscard]] std::size_t size() const { return lines_.size(); }
  [[nodiscard]] std::size_t width(std::size_t row) const { return starts_[row + 1] - starts_[row]; }
  [[nodiscard]] std::string_view cell(std::size_t row, std::size_t column) const {
    return cells_[starts_[row] + column];
  }
  [[nodiscard]] std::uint32_t line(std::size_t row) const { return lines_[row]; }

  void reserve(std::size_t rows, std::size_t cells) {
    lines_.reserve(rows);
    starts_.reserve(rows + 1);
    cells_.reserve(cells);
  }
  void add_cell(std::string_view cell) { cells_.push_back(cell); }
  // A cell whose text is not in the source, kept here for as long as the rows.
  void add_own_cell(std::string&& cell) { add_cell(kept_.emplace_back(std::move(cell))); }
  [[nodiscard]] std::size_t open_cells() const { return cells_.size() - starts_.back(); }
  [[nodiscard]] std::string_view open_cell(std::size_t at) const { return cells_[starts_.back() + at]; }
  void end_row(std::uint32_t line) {
    lines_.push_back(line);
    starts_.push_back(cells_.size());
  }
  void drop_open_row() {
    // Only a row of one cell is ever dropped: its text, if kept, was the last one kept.
    if (cells_.size() > starts_.back() && !kept_.empty() && kept_.back().data() == cells_.back().data()) {
      kept_.pop_back();
    }
    cells_.resize(starts_.back());
  }

 private:
  std::vector<std::string_view> cells_;
  std::vector<std::size_t> starts_{0};
  std::vector<std::uint32_t> lines_;
  std::deque<std::string> kept_;  // a deque: its texts never move, so their views stay valid
};

// The rows of a CellRows after its first (the header).
struct BodyRows {
  const CellRows& rows;
  [[nodiscard]] std::size_t size() const { return rows.size() - 1; }
  [[nodiscard]] std::size_t width(std::size_t row) const { return rows.width(row + 1); }
  [[nodiscard]] std::string_view cell(std::size_t row, std::size_t column) const { return rows.cell(row + 1, column); }
  [[nodiscard]] std::uint32_t line(std::size_t row) const { return rows.line(row + 1); }
};

// The same reading over the rows a caller built.
struct ListRows {
  const std::vector<CsvRow>& rows;
  [[nodiscard]] std::size_t size() const { return rows.size(); }
  [[nodiscard]] std::size_t width(std::size_t row) const { return rows[row].cells.size(); }
  [[nodiscard]] std::string_view cell(std::size_t row, std::size_t column) const { return rows[row].cells[column]; }
  [[nodiscard]] std::uint32_t line(std::size_t row) const { return rows[row].line; }
};

template <class Rows>
std::optional<std::string_view> cell_at(const Rows& rows, std::size_t row, const std::optional<std::size_t>& column) {
  if (!column || *column >= rows.width(row)) return std::nullopt;
  return rows.cell(row, *column);
}

// The text of the cell being read: a view of the source while it is one run of its bytes, a text
// of its own once it is not.
class CellText {
 public:
  // Adds bytes of the source.
  void append(std::string_view piece) {
    if (owned_) {
      own_.append(piece);
    } else if (view_.empty()) {
      view_ = piece;
    } else if (view_.data() + view_.size() == piece.data()) {
      view_ = std::string_view(view_.data(), view_.size() + piece.size());
    } else {
      own().append(piece);
    }
  }
  // Adds a character that is not the source's own byte at this place.
  void append_other(char c) { own() += c; }
  [[nodiscard]] std::string_view text() const { return owned_ ? std::string_view(own_) : view_; }
  [[nodiscard]] bool empty() const { return text().empty(); }
  void clear() {
    owned_ = false;
    own_.clear();
    view_ = {};
  }
  void move_to(CellRows& rows) {
    if (owned_) {
      rows.add_own_cell(std::move(own_));
    } else {
      rows.add_cell(view_);
    }
    clear();
  }

 private:
  std::string& own() {
    if (!owned_) {
      own_.assign(view_);
      owned_ = true;
    }
    return own_;
  }
  bool owned_ = false;
  std::string own_;
  std::string_view view_;
};

CellRows split_cells(std::string_view text, char separator) {
  CellRows rows;
  // A guess from the first line's cells and the bytes of a line, so that the tables rarely grow.
  {
    const std::size_t first_end = std::min(text.find('\n'), text.size());
    const auto first_cells =
        static_cast<std::size_t>(std::count(text.begin(), text.begin() + first_end, separator)) + 1;
    const std::size_t lines = text.size() / std::max<std::size_t>(first_end + 1, 16) + 1;
    rows.reserve(lines + lines / 8, (lines + lines / 8) * first_cells);
  }
  std::uint32_t line = 1;
  std::uint32_t row_line = 1;
  CellText cell;
  bool quote_opened = false;
  bool in_quotes = false;
  const auto end_row = [&] {
    cell.move_to(rows);
    const bool blank = rows.open_cells() == 1 && trim_white_space(rows.open_cell(0)).empty() && !quote_opened;
    if (blank) {
      rows.drop_open_row();
    } else {
      rows.end_row(row_line);
    }
    quote_opened = false;
  };
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < n && text[i + 1] == '"') {
          cell.append(text.substr(i, 1));
          i += 2;
        } else {
          in_quotes = false;  // the next character is read as outside quotes
          ++i;
        }
      } else if (c == '\n' || c == '\r') {
        if (c == '\n') {
          cell.append(text.substr(i, 1));
        } else {
          cell.append_other('\n');
        }
        ++line;
        ++i;
        if (c == '\r' && i < n && text[i] == '\n') ++i;
      } else {
        std::size_t j = i + 1;
        while (j < n && text[j] != '"' && text[j] != '\n' && text[j] != '\r') ++j;
        cell.append(text.substr(i, j - i));
        i = j;
      }
      continue;
    }
    if (c == separator) {
      cell.move_to(rows);
      ++i;
    } else if (c == '\n' || c == '\r') {
      ++i;
      if (c == '\r' && i < n && text[i] == '\n') ++i;
      end_row();
      ++line;
      row_line = line;
    } else if (c == '"' && trim_white_space(cell.text()).empty()) {
      cell.clear();
      quote_opened = true;
      in_quotes = true;
      ++i;
    } else if (c == '"') {
      cell.append(text.substr(i, 1));
      ++i;
    } else {
      std::size_t j = i + 1;
      while (j < n && text[j] != separator && text[j] != '\n' && text[j] != '\r' && text[j] != '"') ++j;
      cell.append(text.substr(i, j - i));
      i = j;
    }
  }
  if (!cell.empty() || rows.open_cells() > 0 || quote_opened) end_row();
  return rows;
}

std::optional<std::uint32_t> read_lives(std::string_view cell) {
  std::string_view text = trim_white_space(cell);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (!all_ascii_digits(text)) return std::nullopt;
  const auto value = parse_u64(text);
  if (!value || *value == 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

void note_problem(BoardReading& board, std::string reason, std::uint32_t line) {
  if (board.problems.size() < kMaxSamples) board.problems.push_back({std::move(reason), line});
}

// The text without the characters that group digits: spaces, apostrophes, no-break spaces.
std::string without_group_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\'') {
      ++i;
    } else if (text.substr(i).starts_with("\u00A0")) {
      i += 2;
    } else if (text.substr(i).starts_with("\u202F")) {
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

constexpr std::string_view kMinusSign = "\u2212";

// Whether the bytes are valid UTF-8, as utf8_lossy reads them (it would keep them unchanged).
// An ASCII byte is a character of its own and never part of another one, so only the runs of
// other bytes need reading, each on its own.
bool is_utf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x80) ++j;
    const std::string_view run = bytes.substr(i, j - i);
    if (utf8_lossy(run) != run) return false;
    i = j;
  }
  return true;
}

// normalize_handle, without its Unicode reading for the usual handle in plain ASCII.
std::optional<std::string> export_handle(std::string_view cell) {
  std::string_view text = trim_white_space(cell);
  if (text.starts_with('@')) text.remove_prefix(1);
  text = trim_white_space(text);
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return normalize_handle(cell);
  if (text.empty() || text.size() > 64) return std::nullopt;
  for (const char c : text) {
    // Control characters, ASCII white space and "@" inside refuse the handle.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '@') return std::nullopt;
  }
  return ascii_lower(text);
}

// Whether collapse_white_space would give the text back unchanged: no white space but single
// inner spaces. Bytes that may begin another White_Space character count as white space.
bool collapsed_already(std::string_view text) {
  if (text.starts_with(' ') || text.ends_with(' ')) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b >= 0x09 && b <= 0x0D) return false;
      if (b == ' ' && p[i + 1] == ' ') return false;  // never the last byte: it is not a space
    } else if (b == 0xC2 || b == 0xE1 || b == 0xE3) {
      return false;
    } else if (b == 0xE2 && i + 1 < n && (p[i + 1] == 0x80 || p[i + 1] == 0x81)) {
      return false;
    }
  }
  return true;
}

// The display name of a name cell, as the import keeps it.
std::string cleaned_name(std::string_view cell) {
  if (collapsed_already(cell)) return sanitize_text(cell, 64);
  return sanitize_text(collapse_white_space(cell), 64);
}

// Where the first board put each row it accepted (kNoRow: it did not): both boards read a row's
// handle and display name the same way, so the second one copies them from there instead of
// reading them again. An index a row, not the names themselves: the names kept for every row took
// 29 MB for 330,000 rows, whose first touch cost more than the reading they saved.
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
using AcceptedAt = std::vector<std::uint32_t>;
struct EarlierBoard {
  const BoardReading& board;
  const AcceptedAt& at;
};

template <class Rows>
std::expected<ExportReading, std::string> read_table(const std::vector<std::string_view>& header, const Rows& rows,
                                                     const LocalZone& zone);

constexpr std::uint32_t kNoId = std::numeric_limits<std::uint32_t>::max();

// The distinct valid ids of the rows, numbered in the order they first appear (kNoId: the row has
// no valid id). The profiles and each board keep the first row of an id they accept: with the ids
// numbered once, each of them marks a number instead of hashing the id again (a file of 330,000
// viewers spent about a sixth of its reading probing three sets of them).
struct RowIds {
  std::vector<std::uint32_t> of_row;
  std::uint32_t count = 0;
};

}  // namespace

std::string_view import_kind_name(ImportKind kind) {
  switch (kind) {
    case ImportKind::points: return "points";
    case ImportKind::taps: return "taps";
    case ImportKind::merged: break;
  }
  return "merged";
}

std::expected<ExportFile, std::string> read_export_file(const std::filesystem::path& path) {
  auto read = files::read_named_file_prefix(path, kMaxExportBytes);
  if (!read) return std::unexpected(commands::named_file_error_text(read.error(), path));
  if (read->size_bytes > kMaxExportBytes || read->bytes.size() > kMaxExportBytes) {
    return std::unexpected(std::string("Fichier trop volumineux (30 Mo maximum)."));
  }
  ExportFile file;
  file.bytes = std::move(read->bytes);
  file.file_name = path.has_filename() ? utf8_lossy(path.filename().string()) : std::string();
  return file;
}

char detect_separator(std::string_view text) {
  std::string_view header;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (!trim_white_space(line).empty()) {
      header = line;
      break;
    }
    start = end + 1;
  }
  const auto count = [&](char c) { return std::count(header.begin(), header.end(), c); };
  char separator = ';';
  auto best = count(';');
  if (const auto tabs = count('\t'); tabs > best) {
    separator = '\t';
    best = tabs;
  }
  if (count(',') > best) separator = ',';
  return separator;
}

std::vector<CsvRow> split_export_rows(std::string_view text, char separator) {
  const CellRows cells = split_cells(text, separator);
  std::vector<CsvRow> rows;
  rows.reserve(cells.size());
  for (std::size_t r = 0; r < cells.size(); ++r) {
    CsvRow& row = rows.emplace_back(CsvRow{.line = cells.line(r), .cells = {}});
    row.cells.reserve(cells.width(r));
    for (std::size_t c = 0; c < cells.width(r); ++c) row.cells.emplace_back(cells.cell(r, c));
  }
  return rows;
}

std::expected<ExportReading, std::string> parse_export_text(std::string_view bytes, const LocalZone& zone) {
  if (!is_utf8(bytes)) {
    return std::unexpected(std::string("Le fichier n'est pas en UTF-8 : exporte-le à nouveau depuis TIK360."));
  }
  const std::string_view text = without_byte_order_mark(bytes);
  const CellRows rows = split_cells(text, detect_separator(text));
  if (rows.size() == 0) return std::unexpected(std::string("Le fichier est vide."));
  std::vector<std::string_view> header;
  header.reserve(rows.width(0));
  for (std::size_t c = 0; c < rows.width(0); ++c) header.push_back(rows.cell(0, c));
  return read_table(header, BodyRows{rows}, zone);
}

bool is_valid_export_id(std::string_view trimmed) {
  return trimmed.size() <= kMaxIdBytes && all_ascii_digits(trimmed) &&
         trimmed.find_first_not_of('0') != std::string_view::npos;
}

std::optional<std::uint64_t> parse_activity_time(std::string_view cell, const LocalZone& zone) {
  const std::string_view text = trim_white_space(cell);
  if (text.empty()) return std::nullopt;
  std::optional<std::uint64_t> ms;
  if (all_ascii_digits(text)) {
    ms = parse_u64(text);
  } else {
    // The first ten bytes must be a whole "%Y-%m-%d" (a character ends at byte 10: they are ASCII).
    if (text.size() < 10) return std::nullopt;
    const std::string_view date = text.substr(0, 10);
    if (date[4] != '-' || date[7] != '-' || !all_ascii_digits(date.substr(0, 4)) ||
        !all_ascii_digits(date.substr(5, 2)) || !all_ascii_digits(date.substr(8, 2))) {
      return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t len) {
      return static_cast<int>(*parse_u64(date.substr(at, len)));
    };
    const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    if (!day.ok()) return std::nullopt;
    const auto instant = zone.instant(day, std::chrono::milliseconds{0});
    if (!instant || *instant < 0) return std::nullopt;
    ms = static_cast<std::uint64_t>(*instant);
  }
  if (!ms || *ms < kFirstActivityMs || *ms > kLastActivityMs) return std::nullopt;
  return ms;
}

ExportValue read_export_value(std::string_view cell) {
  const ExportValue unreadable{};
  // The usual cell, plain digits, reads the same without the copies the other forms need.
  if (const std::string_view digits = trim_white_space(cell); all_ascii_digits(digits)) {
    const auto value = parse_u64(digits);
    if (!value) return unreadable;
    if (*value == 0) return {ExportValue::Kind::zero, 0};
    return {ExportValue::Kind::positive, *value};
  }
  std::string text = without_group_marks(trim_white_space(cell));
  if (text.empty()) return unreadable;
  std::string_view rest = text;
  const bool negative = rest.starts_with('-') || rest.starts_with(kMinusSign);
  while (true) {
    if (rest.starts_with('-') || rest.starts_with('+')) {
      rest.remove_prefix(1);
    } else if (rest.starts_with(kMinusSign)) {
      rest.remove_prefix(kMinusSign.size());
    } else {
      break;
    }
  }
  if (rest.empty()) return unreadable;

  const auto commas = std::count(rest.begin(), rest.end(), ',');
  const auto dots = std::count(rest.begin(), rest.end(), '.');
  std::string number(rest);
  std::optional<char> decimal;
  const auto erase_all = [&](char c) { std::erase(number, c); };
  if (commas == 0 && dots == 1) {
    decimal = '.';
  } else if (commas == 0 && dots >= 2) {
    erase_all('.');
  } else if (dots == 0 && commas == 1) {
    decimal = ',';
  } else if (dots == 0 && commas >= 2) {
    erase_all(',');
  } else if (commas > 0 && dots > 0) {
    const char last = rest.rfind(',') > rest.rfind('.') ? ',' : '.';
    if ((last == ',' ? commas : dots) != 1) return unreadable;
    erase_all(last == ',' ? '.' : ',');
    decimal = last;
  }
  std::string_view integer = number;
  std::string_view fraction;
  if (decimal) {
    const std::size_t at = number.find(*decimal);
    integer = std::string_view(number).substr(0, at);
    fraction = std::string_view(number).substr(at + 1);
    // A lone comma before exactly three digits is a thousands mark as often as a decimal comma:
    // reading "1,234" as 1 would lose the count, so such a count is refused.
    if (*decimal == ',' && commas == 1 && dots == 0 && fraction.size() == 3 && all_ascii_digits(fraction)) {
      return unreadable;
    }
  }
  if (integer.empty() && fraction.empty()) return unreadable;
  if ((!integer.empty() && !all_ascii_digits(integer)) || (!fraction.empty() && !all_ascii_digits(fraction))) {
    return unreadable;
  }
  std::uint64_t value = 0;
  if (!integer.empty()) {
    const auto parsed = parse_u64(integer);
    if (!parsed) return unreadable;
    value = *parsed;
  }
  if (!fraction.empty() && fraction.front() >= '5') {
    if (value == std::numeric_limits<std::uint64_t>::max()) return unreadable;
    ++value;
  }
  if (negative) {
    const bool nonzero = (!integer.empty() && integer.find_first_not_of('0') != std::string_view::npos) ||
                         fraction.find_first_not_of('0') != std::string_view::npos;
    if (nonzero) return {ExportValue::Kind::negative, 0};
    return {ExportValue::Kind::zero, 0};
  }
  if (value == 0) return {ExportValue::Kind::zero, 0};
  return {ExportValue::Kind::positive, value};
}

namespace {

template <class Rows>
RowIds number_ids(const Rows& rows, std::size_t id_column) {
  RowIds ids;
  ids.of_row.assign(rows.size(), kNoId);
  // The ids are views of the rows' cells, which outlive the reading.
  boost::unordered_flat_map<std::string_view, std::uint32_t> numbers;
  numbers.reserve(rows.size());
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (id_column >= rows.width(at)) continue;
    const std::string_view id = trim_white_space(rows.cell(at, id_column));
    if (!is_valid_export_id(id)) continue;
    const auto [number, fresh] = numbers.try_emplace(id, ids.count);
    if (fresh) ++ids.count;
    ids.of_row[at] = number->second;
  }
  return ids;
}

template <class Rows>
BoardReading read_board_rows(const Rows& rows, const ExportColumns& columns, std::size_t value_column,
                             const RowIds& ids, const std::optional<EarlierBoard>& earlier, AcceptedAt* accepted_at) {
  BoardReading board;
  board.rows.reserve(rows.size());
  if (accepted_at) accepted_at->assign(rows.size(), kNoRow);
  std::vector<bool> accepted(ids.count, false);
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const std::size_t width = rows.width(at);
    const std::uint32_t line = rows.line(at);
    const ImportedRow* read_before =
        earlier && earlier->at[at] != kNoRow ? &earlier->board.rows[earlier->at[at]] : nullptr;
    ++board.lines;
    if (columns.id >= width || value_column >= width) {
      ++board.invalid;
      note_problem(board, fmt::format("{} colonne{} au lieu de {}", width, width >= 2 ? "s" : "", columns.header_len),
                   line);
      continue;
    }
    std::optional<std::string> read_handle;
    if (!read_before) {
      if (const auto cell = cell_at(rows, at, columns.handle)) read_handle = export_handle(*cell);
    }
    const std::optional<std::string>& handle = read_before ? read_before->handle : read_handle;
    const std::string_view id = trim_white_space(rows.cell(at, columns.id));
    const std::uint32_t number = ids.of_row[at];
    if (number == kNoId) {
      ++board.invalid;
      note_problem(board, fmt::format("ID TikTok illisible « {} »", sanitize_text(rows.cell(at, columns.id), 30)),
                   line);
      continue;
    }
    // Named only in the problems noted.
    const auto label = [&] { return handle ? fmt::format("@{}", *handle) : fmt::format("l'id {}", id); };
    const std::string_view value_cell = rows.cell(at, value_column);
    const ExportValue value = read_export_value(value_cell);
    switch (value.kind) {
      case ExportValue::Kind::unreadable:
        ++board.invalid;
        note_problem(board, fmt::format("valeur illisible « {} » pour {}", sanitize_text(value_cell, 30), label()),
                     line);
        continue;
      case ExportValue::Kind::negative:
        ++board.negative;
        note_problem(board, fmt::format("valeur négative ({}) pour {}", sanitize_text(value_cell, 30), label()), line);
        continue;
      case ExportValue::Kind::zero: ++board.zero; continue;
      case ExportValue::Kind::positive: break;
    }
    if (accepted[number]) {
      ++board.duplicates;
      if (board.duplicate_samples.size() < kMaxSamples)
        board.duplicate_samples.push_back(fmt::format("{} ({})", id, label()));
      continue;
    }
    accepted[number] = true;
    std::string nick;
    if (read_before) {
      // The same id, handle and name cells: the same display name, its fallback included.
      nick = read_before->nick;
    } else {
      if (const auto name = cell_at(rows, at, columns.name)) {
        std::string cleaned = cleaned_name(*name);
        if (!trim_white_space(cleaned).empty()) nick = std::move(cleaned);
      }
      if (nick.empty()) nick = handle ? *handle : std::string(id);
    }
    std::optional<std::string> kept_handle = read_before ? read_before->handle : std::move(read_handle);
    board.total = add_saturating(board.total, value.value);
    if (accepted_at) (*accepted_at)[at] = static_cast<std::uint32_t>(board.rows.size());
    board.rows.push_back(ImportedRow{std::string(id), std::move(nick), std::move(kept_handle), value.value, line});
  }
  return board;
}

template <class Rows>
std::expected<ExportReading, std::string> read_table(const std::vector<std::string_view>& header, const Rows& rows,
                                                     const LocalZone& zone) {
  std::vector<std::string> keys;
  keys.reserve(header.size());
  for (const std::string_view cell : header) keys.push_back(header_key(cell));
  ExportColumns columns;
  columns.header_len = header.size();
  columns.points = find_column(keys, {"points", "point", "totaldiamondsdonated"});
  columns.taps = find_column(keys, {"tapotages", "totallikessent", "likes", "taps"});
  if (!columns.points && !columns.taps) {
    return std::unexpected(std::string(
        "Ce fichier ne ressemble pas à un export TIK360 : colonnes « Points » ou « Tapotages » introuvables."));
  }
  const auto id = find_column(keys, {"idtiktok", "userid", "tiktokid", "id"});
  if (!id) {
    return std::unexpected(
        std::string("Ce fichier n'a pas la colonne « ID TikTok » : exporte le classement complet avec les id (par "
                    "exemple viewers_tik360_complet.csv)."));
  }
  columns.id = *id;
  columns.handle = find_column(keys, {"pseudo", "uniqueid", "handle", "username"});
  columns.name = find_column(keys, {"nomaffiche", "nickname", "displayname"});
  columns.lives = find_column(keys, {"lives", "totalsessionsparticipated"});
  columns.first_activity = find_column(keys, {"premiereactivite", "firstactivityat"});
  columns.last_activity = find_column(keys, {"derniereactivite", "lastactivityat"});

  ExportReading reading;
  reading.kind = columns.points && columns.taps ? ImportKind::merged
                 : columns.points               ? ImportKind::points
                                                : ImportKind::taps;
  const RowIds ids = number_ids(rows, columns.id);
  std::vector<bool> seen(ids.count, false);
  reading.profiles.reserve(ids.count);
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const std::uint32_t number = ids.of_row[at];
    if (number == kNoId || seen[number]) continue;
    seen[number] = true;
    const std::string_view row_id = trim_white_space(rows.cell(at, columns.id));
    ProfileRow profile{.id = std::string(row_id), .first_activity_ms = {}, .last_activity_ms = {}, .lives = {}};
    if (const auto cell = cell_at(rows, at, columns.first_activity))
      profile.first_activity_ms = parse_activity_time(*cell, zone);
    if (const auto cell = cell_at(rows, at, columns.last_activity))
      profile.last_activity_ms = parse_activity_time(*cell, zone);
    if (const auto cell = cell_at(rows, at, columns.lives)) profile.lives = read_lives(*cell);
    if (profile.first_activity_ms || profile.last_activity_ms || profile.lives)
      reading.profiles.push_back(std::move(profile));
  }
  AcceptedAt points_at;
  if (columns.points) {
    reading.points =
        read_board_rows(rows, columns, *columns.points, ids, std::nullopt, columns.taps ? &points_at : nullptr);
  }
  if (columns.taps) {
    std::optional<EarlierBoard> earlier;
    if (reading.points) earlier.emplace(EarlierBoard{*reading.points, points_at});
    reading.taps = read_board_rows(rows, columns, *columns.taps, ids, earlier, nullptr);
  }
  return reading;
}

}  // namespace

BoardReading read_board_column(const std::vector<CsvRow>& rows, const ExportColumns& columns,
                               std::size_t value_column) {
  const ListRows list{rows};
  return read_board_rows(list, columns, value_column, number_ids(list, columns.id), std::nullopt, nullptr);
}

std::expected<ExportReading, std::string> read_export_table(const std::vector<std::string>& header,
                                                            const std::vector<CsvRow>& rows, const LocalZone& zone) {
  const std::vector<std::string_view> names(header.begin(), header.end());
  return read_table(names, ListRows{rows}, zone);
}

}  // namespace trovalen::tik360
