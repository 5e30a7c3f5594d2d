#include "points/board.h"

#include "base/json.h"
#include "base/jsonfile.h"
#include "base/saturating.h"
#include "base/text.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

namespace trovalen::points {
namespace {

namespace bj = boost::json;

using Fields = std::vector<std::pair<std::string_view, const bj::value*>>;

// The members of a record given as an object, or as an array of its fields in `names` order.
// `all` requires every field of an array form.
std::expected<Fields, std::string> record_fields(const bj::value& value, std::initializer_list<std::string_view> names,
                                                 std::string_view what, bool all) {
  Fields out;
  if (const auto* object = value.if_object()) {
    for (std::string_view name : names) out.emplace_back(name, object->if_contains(name));
    return out;
  }
  if (const auto* array = value.if_array()) {
    if (array->size() > names.size() || (all && array->size() < names.size()))
      return std::unexpected(fmt::format("{} : {} éléments au lieu de {}", what, array->size(), names.size()));
    std::size_t i = 0;
    for (std::string_view name : names) {
      out.emplace_back(name, i < array->size() ? &(*array)[i] : nullptr);
      ++i;
    }
    return out;
  }
  return std::unexpected(fmt::format("{} : objet attendu", what));
}

std::expected<std::uint64_t, std::string> read_u64(const bj::value* value, std::string_view name) {
  if (!value) return std::unexpected(fmt::format("{} manquant", name));
  if (value->is_uint64()) return value->get_uint64();
  if (value->is_int64() && value->get_int64() >= 0) return static_cast<std::uint64_t>(value->get_int64());
  return std::unexpected(fmt::format("{} : entier positif attendu", name));
}

std::expected<std::string, std::string> read_text(const bj::value* value, std::string_view name) {
  if (!value) return std::unexpected(fmt::format("{} manquant", name));
  if (!value->is_string()) return std::unexpected(fmt::format("{} : texte attendu", name));
  return std::string(value->get_string());
}

std::expected<Viewer, std::string> read_viewer(const bj::value& value) {
  auto fields = record_fields(value, {"id", "nick", "avatar"}, "viewer", true);
  if (!fields) return std::unexpected(fields.error());
  Viewer viewer;
  auto id = read_text((*fields)[0].second, "id");
  if (!id) return std::unexpected(id.error());
  auto nick = read_text((*fields)[1].second, "nick");
  if (!nick) return std::unexpected(nick.error());
  viewer.id = std::move(*id);
  viewer.nick = std::move(*nick);
  if (const bj::value* avatar = (*fields)[2].second; avatar && !avatar->is_null()) {
    auto text = read_text(avatar, "avatar");
    if (!text) return std::unexpected(text.error());
    viewer.avatar = std::move(*text);
  }
  return viewer;
}

std::expected<PointsEntry, std::string> read_entry(const bj::value& value) {
  auto fields = record_fields(value, {"viewer", "points"}, "entrée", true);
  if (!fields) return std::unexpected(fields.error());
  if (!(*fields)[0].second) return std::unexpected(std::string("viewer manquant"));
  auto viewer = read_viewer(*(*fields)[0].second);
  if (!viewer) return std::unexpected(viewer.error());
  auto points = read_u64((*fields)[1].second, "points");
  if (!points) return std::unexpected(points.error());
  return PointsEntry{std::move(*viewer), *points};
}

BoardEntry entry_of(const Viewer& viewer, std::uint64_t points) {
  BoardEntry entry{SharedText(viewer.id), SharedText(viewer.nick), {}, viewer.avatar.has_value(), points};
  if (viewer.avatar) entry.avatar = SharedText(*viewer.avatar);
  return entry;
}

std::expected<PointsBoard, std::string> read_viewers(const bj::value* value) {
  PointsBoard board;
  if (!value) {
    board.mark_saved();
    return board;
  }
  const auto* object = value->if_object();
  if (!object) return std::unexpected(std::string("viewers : objet attendu"));
  for (const auto& member : *object) {
    auto entry = read_entry(member.value());
    if (!entry) return std::unexpected(fmt::format("{} : {}", std::string_view(member.key()), entry.error()));
    board.put_read(SharedText(std::string_view(member.key())), entry_of(entry->viewer, entry->points));
  }
  board.mark_saved();
  return board;
}

// Parses a store's text: the records refuse a repeated member, the data table at `table_depth`
// keeps the last of a repeated key.
std::expected<bj::value, std::string> parse_store_text(std::string_view text, std::size_t table_depth) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true, .last_key_wins_depth = table_depth});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  return std::move(*parsed);
}

// The nesting of the table inside a record that may be an object or an array of its fields.
std::size_t table_depth_of(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '[' ? 1 : 2;
}

// Whether a stored entry shows `viewer` (without its avatar when `with_avatar` is false); the
// nick is compared first.
bool same_viewer(const BoardEntry& stored, const Viewer& viewer, bool with_avatar) {
  if (stored.nick.view() != viewer.nick) return false;
  if (with_avatar) {
    if (stored.has_avatar != viewer.avatar.has_value()) return false;
    if (stored.has_avatar && stored.avatar.view() != *viewer.avatar) return false;
  } else if (stored.has_avatar) {
    return false;
  }
  return stored.id.view() == viewer.id;
}

// The fixed text of a board entry in one of the two forms, around its texts and its number:
// the layout the pretty and compact JSON writers give a board, laid out here at once because a
// board of 100,000 viewers spent most of its save in the general writer.
struct EntryForm {
  std::string_view before_first;
  std::string_view before_next;
  std::string_view before_id;
  std::string_view before_nick;
  std::string_view before_avatar;
  std::string_view before_points;
  std::string_view after_points;
};

constexpr EntryForm kPrettyEntry{"\n    ",
                                 ",\n    ",
                                 ": {\n      \"viewer\": {\n        \"id\": ",
                                 ",\n        \"nick\": ",
                                 ",\n        \"avatar\": ",
                                 "\n      },\n      \"points\": ",
                                 "\n    }"};
constexpr EntryForm kCompactEntry{"", ",", ":{\"viewer\":{\"id\":", ",\"nick\":", ",\"avatar\":", "},\"points\":", "}"};

void append_u64(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

// The board's entries written into the writer's text, handed on between entries as it drains.
void append_entries(json::Writer& writer, const BoardCopy& board, const EntryForm& form) {
  bool first = true;
  std::string& out = writer.text();
  board.for_each([&](std::string_view key, std::string_view id, std::string_view nick, const std::string_view* avatar,
                     std::uint64_t points) {
    writer.may_drain();
    out.append(first ? form.before_first : form.before_next);
    first = false;
    json::append_string(out, key);
    out.append(form.before_id);
    json::append_string(out, id);
    out.append(form.before_nick);
    json::append_string(out, nick);
    out.append(form.before_avatar);
    if (avatar) {
      json::append_string(out, *avatar);
    } else {
      out.append("null");
    }
    out.append(form.before_points);
    append_u64(out, points);
    out.append(form.after_points);
  });
}

// Reserving at least the size the text will have keeps large boards from growing the buffer (a
// copy of all of it each time); room reserved but never written costs no memory.
std::size_t text_size_hint(const BoardCopy& board) { return 64 + board.size() * 240; }

// The pretty text up to the end of the board's object.
void pretty_viewers(json::Writer& out, const BoardCopy& board) {
  out.text().append("{\n  \"viewers\": {");
  append_entries(out, board, kPrettyEntry);
  out.text().append(board.size() == 0 ? "}" : "\n  }");
}

// A whole text laid out into one string.
template <class LayOut>
std::string text_of(json::Writer::Form form, std::size_t size_hint, LayOut&& lay_out) {
  std::string text;
  text.reserve(size_hint);
  json::Writer out(text, form);
  lay_out(out);
  return text;
}

template <class T, class Parse>
FileRead<T> load_file(const std::filesystem::path& path, jsonfile::StoreLabel label, Parse parse) {
  FileRead<T> result;
  const jsonfile::LoadOptions options{.label = std::move(label)};
  auto outcome = jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto value = parse(text);
    if (!value) return std::unexpected(std::move(value.error()));
    result.value = std::move(*value);
    return {};
  });
  if (!outcome.loaded) result.value = T{};
  result.notice = std::move(outcome.notice);
  result.from_backup = outcome.from_backup;
  return result;
}

// A record of a change log: one compact JSON object.
std::expected<bj::object, std::string> record_object(std::string_view record) {
  auto parsed = json::parse_strict(record);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet attendu"));
  return std::move(parsed->get_object());
}

std::optional<std::string> optional_text(const bj::object& object, std::string_view key) {
  const bj::value* value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

}  // namespace

std::expected<BoardPeriod, std::string> parse_board_period(std::string_view text) {
  if (text == "zeza") return BoardPeriod::zeza;
  if (text == "jour") return BoardPeriod::jour;
  if (text == "semaine") return BoardPeriod::semaine;
  if (text == "toujours") return BoardPeriod::toujours;
  return std::unexpected(fmt::format("Période inconnue : « {} ».", text_excerpt(text)));
}

bool ranks_before(const Viewer& a, std::uint64_t a_points, const Viewer& b, std::uint64_t b_points) noexcept {
  if (a_points != b_points) return a_points > b_points;
  if (const int c = a.nick.compare(b.nick); c != 0) return c < 0;
  return a.id < b.id;
}

bool ranks_before(const BoardEntry& a, std::uint64_t a_points, const BoardEntry& b, std::uint64_t b_points) noexcept {
  if (a_points != b_points) return a_points > b_points;
  if (a.nick != b.nick) {
    if (const int c = a.nick.view().compare(b.nick.view()); c != 0) return c < 0;
  }
  return a.id.view() < b.id.view();
}

Viewer BoardEntry::viewer() const {
  Viewer out{id.str(), nick.str(), std::nullopt};
  if (has_avatar) out.avatar = avatar.str();
  return out;
}

const BoardEntry* PointsBoard::find(std::string_view key) const {
  const auto found = table_.find(key);
  return found == table_.end() ? nullptr : &found->second;
}

const BoardEntry* PointsBoard::find(const SharedText& key) const {
  const auto found = table_.find(key);
  return found == table_.end() ? nullptr : &found->second;
}

std::uint64_t PointsBoard::points_of(std::string_view key) const {
  const BoardEntry* entry = find(key);
  return entry ? entry->points : 0;
}

PointsEntry PointsBoard::at(std::string_view key) const {
  const BoardEntry* entry = find(key);
  if (!entry) throw std::out_of_range("points board: no entry");
  return PointsEntry{entry->viewer(), entry->points};
}

void PointsBoard::set(std::string_view key, const PointsEntry& entry) {
  set(SharedText(key), entry_of(entry.viewer, entry.points));
}

void PointsBoard::set(const SharedText& key, BoardEntry entry) {
  const SharedText kept = key;  // `key` may be a member of `entry`
  table_.insert_or_assign(kept, std::move(entry));
  note(kept);
}

bool PointsBoard::erase(std::string_view key) {
  const auto found = table_.find(key);
  if (found == table_.end()) return false;
  note(found->first);
  table_.erase(found);
  return true;
}

bool PointsBoard::erase(const SharedText& key) { return erase(key.view()); }

std::optional<PointsEntry> PointsBoard::take(std::string_view key) {
  const auto found = table_.find(key);
  if (found == table_.end()) return std::nullopt;
  PointsEntry entry{found->second.viewer(), found->second.points};
  note(found->first);
  table_.erase(found);
  return entry;
}

std::uint64_t PointsBoard::next_version() noexcept {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

PointsBoard::PointsBoard(PointsBoard&& other) noexcept
    : table_(std::move(other.table_)),
      changed_(std::move(other.changed_)),
      points_only_(std::move(other.points_only_)),
      cleared_(other.cleared_),
      version_(std::exchange(other.version_, next_version())) {
  other.table_.clear();
  other.changed_.clear();
  other.points_only_.clear();
  other.cleared_ = true;
}

PointsBoard& PointsBoard::operator=(PointsBoard&& other) noexcept {
  if (this == &other) return *this;
  table_ = std::move(other.table_);
  changed_ = std::move(other.changed_);
  points_only_ = std::move(other.points_only_);
  cleared_ = other.cleared_;
  version_ = std::exchange(other.version_, next_version());
  other.table_.clear();
  other.changed_.clear();
  other.points_only_.clear();
  other.cleared_ = true;
  return *this;
}

void PointsBoard::drop_avatars_as_read() {
  for (auto& [key, entry] : table_) {
    entry.has_avatar = false;
    entry.avatar = SharedText();
  }
  version_ = next_version();
}

void PointsBoard::clear() {
  table_.clear();
  changed_.clear();
  points_only_.clear();
  cleared_ = true;
  version_ = next_version();
}

PointsBoard::Changes PointsBoard::take_changes() {
  Changes changes{std::exchange(cleared_, false), {}, {}};
  changes.keys.reserve(changed_.size());
  changes.points_only.reserve(changed_.size());
  for (const SharedText& key : changed_) {
    changes.keys.push_back(key);
    // After an emptying every entry is given whole: the log's earlier records no longer apply.
    changes.points_only.push_back(!changes.cleared && points_only_.contains(key));
  }
  changed_.clear();
  points_only_.clear();
  return changes;
}

void PointsBoard::mark_saved() {
  cleared_ = false;
  changed_.clear();
  points_only_.clear();
}

bool operator==(const PointsBoard& a, const PointsBoard& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, entry] : a.table_) {
    const BoardEntry* other = b.find(key.view());
    if (!other || !(*other == entry)) return false;
  }
  return true;
}

void board_add(PointsBoard& board, const Viewer& viewer, std::uint64_t amount) {
  const AwardTarget target{&board, true};
  board_add_all(std::span(&target, 1), viewer, amount);
}

void board_add_all(std::span<const AwardTarget> targets, const Viewer& viewer, std::uint64_t amount) {
  if (amount == 0) return;
  constexpr std::size_t kAtOnce = 4;
  // The viewer's texts, taken once for every board that needs them.
  std::optional<SharedText> id;
  std::optional<SharedText> nick;
  std::optional<SharedText> avatar;
  const auto shared = [](std::optional<SharedText>& text, std::string_view value) -> const SharedText& {
    if (!text) text.emplace(value);
    return *text;
  };
  while (!targets.empty()) {
    const std::span<const AwardTarget> group = targets.first(std::min(targets.size(), kAtOnce));
    targets = targets.subspan(group.size());
    std::array<PointsBoard::Table::iterator, kAtOnce> found{};
    for (std::size_t i = 0; i < group.size(); ++i) found[i] = group[i].board->table_.find(std::string_view(viewer.id));
    for (std::size_t i = 0; i < group.size(); ++i) {
      PointsBoard& board = *group[i].board;
      const bool with_avatar = group[i].with_avatar;
      if (found[i] == board.table_.end()) {
        BoardEntry entry{shared(id, viewer.id), shared(nick, viewer.nick), {}, with_avatar && viewer.avatar, amount};
        if (entry.has_avatar) entry.avatar = shared(avatar, *viewer.avatar);
        const SharedText key = entry.id;
        board.set(key, std::move(entry));
        continue;
      }
      BoardEntry& entry = found[i]->second;
      const bool same = same_viewer(entry, viewer, with_avatar);
      if (!same) {
        if (entry.id.view() != viewer.id) entry.id = shared(id, viewer.id);
        if (entry.nick.view() != viewer.nick) entry.nick = shared(nick, viewer.nick);
        entry.has_avatar = with_avatar && viewer.avatar;
        entry.avatar = entry.has_avatar ? shared(avatar, *viewer.avatar) : SharedText();
      }
      entry.points = add_saturating(entry.points, amount);
      if (same) {
        board.note_points(found[i]->first);
      } else {
        board.note(found[i]->first);
      }
    }
  }
}

std::vector<BoardPair> board_pairs(const PointsBoard& board) {
  std::vector<BoardPair> pairs;
  pairs.reserve(board.size());
  board.for_each([&](const SharedText&, const BoardEntry& entry) { pairs.push_back({&entry, entry.points}); });
  return pairs;
}

std::vector<BoardRow> top_rows(std::vector<BoardPair> pairs, std::uint64_t n) {
  std::erase_if(pairs, [](const BoardPair& p) { return p.points == 0; });
  if (n == 0) return {};
  const auto before = [](const BoardPair& a, const BoardPair& b) {
    return ranks_before(*a.entry, a.points, *b.entry, b.points);
  };
  if (n < pairs.size()) {
    const auto middle = pairs.begin() + static_cast<std::ptrdiff_t>(n);
    std::nth_element(pairs.begin(), middle - 1, pairs.end(), before);
    pairs.erase(middle, pairs.end());
  }
  std::sort(pairs.begin(), pairs.end(), before);
  std::vector<BoardRow> rows;
  rows.reserve(pairs.size());
  std::uint32_t rank = 0;
  for (const BoardPair& pair : pairs) rows.push_back(BoardRow{++rank, pair.entry->viewer(), pair.points});
  return rows;
}

std::expected<PointsBoard, std::string> parse_board(std::string_view text) {
  if (auto quick = read_board_in_one_pass(text)) return std::move(*quick);
  return parse_board_through_document(text);
}

std::expected<PointsBoard, std::string> parse_board_through_document(std::string_view text) {
  auto value = parse_store_text(text, table_depth_of(text));
  if (!value) return std::unexpected(value.error());
  auto fields = record_fields(*value, {"viewers"}, "tableau", false);
  if (!fields) return std::unexpected(fields.error());
  return read_viewers((*fields)[0].second);
}

BoardCopy::BoardCopy(const PointsBoard& board) : pin_(std::make_shared<const SharedText::Pin>()) {
  rows_.reserve(board.size());
  board.for_each([&](const SharedText& key, const BoardEntry& entry) {
    rows_.push_back(Row{key.slot(), entry.id.slot(), entry.nick.slot(), entry.has_avatar ? entry.avatar.slot() : 0,
                        entry.points, entry.has_avatar});
  });
}

std::string board_pretty_text(const PointsBoard& board) { return board_pretty_text(BoardCopy(board)); }

std::string board_pretty_text(const BoardCopy& board) {
  return text_of(json::Writer::Form::pretty, text_size_hint(board),
                 [&](json::Writer& out) { lay_out_board_pretty(out, board); });
}

void lay_out_board_pretty(json::Writer& out, const BoardCopy& board) {
  pretty_viewers(out, board);
  out.text().append("\n}");
}

std::string board_compact_text(const PointsBoard& board) { return board_compact_text(BoardCopy(board)); }

std::string board_compact_text(const BoardCopy& board) {
  return text_of(json::Writer::Form::compact, text_size_hint(board),
                 [&](json::Writer& out) { lay_out_board_compact(out, board); });
}

void lay_out_board_compact(json::Writer& out, const BoardCopy& board) {
  out.text().append("{\"viewers\":{");
  append_entries(out, board, kCompactEntry);
  out.text().append("}}");
}

std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text) {
  if (auto quick = read_zeza_file_in_one_pass(text)) return std::move(*quick);
  return parse_zeza_file_through_document(text);
}

std::expected<ZezaFile, std::string> parse_zeza_file_through_document(std::string_view text) {
  auto value = parse_store_text(text, 2);
  if (!value) return std::unexpected(value.error());
  const auto* object = value->if_object();
  if (!object) return std::unexpected(std::string("objet attendu"));
  ZezaFile file;
  auto board = read_viewers(object->if_contains("viewers"));
  if (!board) return std::unexpected(board.error());
  file.board = std::move(*board);
  if (const bj::value* owner = object->if_contains("owner"); owner && !owner->is_null()) {
    auto text_owner = read_text(owner, "owner");
    if (!text_owner) return std::unexpected(text_owner.error());
    file.owner = std::move(*text_owner);
  }
  if (const bj::value* last = object->if_contains("last_activity_ms"); last && !last->is_null()) {
    auto ms = read_u64(last, "last_activity_ms");
    if (!ms) return std::unexpected(ms.error());
    file.last_activity_ms = *ms;
  }
  return file;
}

std::string zeza_file_text(const ZezaFile& file) {
  return zeza_file_text(ZezaFileCopy{BoardCopy(file.board), file.owner, file.last_activity_ms});
}

std::string zeza_file_text(const ZezaFileCopy& file) {
  return text_of(json::Writer::Form::pretty, text_size_hint(file.board),
                 [&](json::Writer& out) { lay_out_zeza_file(out, file); });
}

void lay_out_zeza_file(json::Writer& out, const ZezaFileCopy& file) {
  pretty_viewers(out, file.board);
  std::string& text = out.text();
  if (file.owner) {
    text.append(",\n  \"owner\": ");
    json::append_string(text, *file.owner);
  }
  if (file.last_activity_ms) {
    text.append(",\n  \"last_activity_ms\": ");
    append_u64(text, *file.last_activity_ms);
  }
  text.append("\n}");
}

std::expected<HandlesFile, std::string> parse_handles_file(std::string_view text) {
  if (auto quick = read_handles_file_in_one_pass(text)) return std::move(*quick);
  return parse_handles_file_through_document(text);
}

std::expected<HandlesFile, std::string> parse_handles_file_through_document(std::string_view text) {
  auto value = parse_store_text(text, table_depth_of(text));
  if (!value) return std::unexpected(value.error());
  auto fields = record_fields(*value, {"handles", "imports"}, "handles", false);
  if (!fields) return std::unexpected(fields.error());
  HandlesFile file;
  if (const bj::value* handles = (*fields)[0].second) {
    const auto* object = handles->if_object();
    if (!object) return std::unexpected(std::string("handles : objet attendu"));
    for (const auto& member : *object) {
      auto id = read_text(&member.value(), "handles");
      if (!id) return std::unexpected(id.error());
      file.handles.assign(std::string_view(member.key()), *id);
    }
  }
  if (const bj::value* imports = (*fields)[1].second) {
    const auto* array = imports->if_array();
    if (!array) return std::unexpected(std::string("imports : tableau attendu"));
    for (const bj::value& item : *array) {
      auto record = record_fields(item, {"fingerprint", "at_ms", "file_name", "rows", "total"}, "import", true);
      if (!record) return std::unexpected(record.error());
      ImportRecord import;
      auto fingerprint = read_text((*record)[0].second, "fingerprint");
      auto at_ms = read_u64((*record)[1].second, "at_ms");
      auto file_name = read_text((*record)[2].second, "file_name");
      auto rows = read_u64((*record)[3].second, "rows");
      auto total = read_u64((*record)[4].second, "total");
      if (!fingerprint) return std::unexpected(fingerprint.error());
      if (!at_ms) return std::unexpected(at_ms.error());
      if (!file_name) return std::unexpected(file_name.error());
      if (!rows || *rows > UINT32_MAX) return std::unexpected(std::string("rows : entier 32 bits attendu"));
      if (!total) return std::unexpected(total.error());
      import.fingerprint = std::move(*fingerprint);
      import.at_ms = *at_ms;
      import.file_name = std::move(*file_name);
      import.rows = static_cast<std::uint32_t>(*rows);
      import.total = *total;
      file.imports.push_back(std::move(import));
    }
  }
  return file;
}

std::string handles_file_text(const HandlesFile& file) {
  return text_of(json::Writer::Form::compact, 32 + file.handles.size() * 48 + file.imports.size() * 160,
                 [&](json::Writer& out) { lay_out_handles_file(out, file); });
}

void lay_out_handles_file(json::Writer& out, const HandlesFile& file) {
  out.begin_object();
  out.key("handles").begin_object();
  for (const auto& [handle, id] : file.handles) out.key(handle.view()).string(id.view());
  out.end_object();
  out.key("imports").begin_array();
  for (const ImportRecord& import : file.imports) {
    out.begin_object();
    out.key("fingerprint").string(import.fingerprint);
    out.key("at_ms").u64(import.at_ms);
    out.key("file_name").string(import.file_name);
    out.key("rows").u64(import.rows);
    out.key("total").u64(import.total);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

std::vector<std::string> board_change_records(const PointsBoard& board, const PointsBoard::Changes& changes) {
  std::vector<std::string> records;
  records.reserve(changes.keys.size() + 1);
  if (changes.cleared) records.emplace_back(R"({"c":1})");
  for (std::size_t i = 0; i < changes.keys.size(); ++i) {
    const SharedText& key = changes.keys[i];
    std::string text;
    json::Writer out(text, json::Writer::Form::compact);
    out.begin_object();
    const BoardEntry* entry = board.find(key);
    if (entry && i < changes.points_only.size() && changes.points_only[i]) {
      // The texts are most of an entry's bytes: an award to a viewer already logged gives the
      // points alone.
      out.key("kp").string(key.view());
      out.key("p").u64(entry->points);
    } else if (entry) {
      out.key("k").string(key.view());
      if (entry->id != key) out.key("i").string(entry->id.view());
      out.key("n").string(entry->nick.view());
      if (entry->has_avatar) {
        out.key("a").string(entry->avatar.view());
      } else {
        out.key("a").null();
      }
      out.key("p").u64(entry->points);
    } else if (!changes.cleared) {
      out.key("d").string(key.view());
    } else {
      continue;  // gone with the emptying
    }
    out.end_object();
    records.push_back(std::move(text));
  }
  return records;
}

std::string zeza_facts_record(const std::optional<std::string>& owner, std::optional<std::uint64_t> last_activity_ms) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("z").u64(1);
  if (owner) out.key("o").string(*owner);
  if (last_activity_ms) out.key("l").u64(*last_activity_ms);
  out.end_object();
  return text;
}

std::string handle_record(std::string_view handle, const std::optional<std::string>& user_id) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("h").string(handle);
  if (user_id) out.key("v").string(*user_id);
  out.end_object();
  return text;
}

std::string imports_record(const std::vector<ImportRecord>& imports) {
  HandlesFile file;
  file.imports = imports;
  return handles_file_text(file);
}

std::expected<void, std::string> apply_board_record(PointsBoard& board, std::string_view record, ZezaFile* facts) {
  auto object = record_object(record);
  if (!object) return std::unexpected(object.error());
  if (object->contains("c")) {
    board.clear();
    return {};
  }
  if (object->contains("z")) {
    if (!facts) return std::unexpected(std::string("faits du live inattendus"));
    facts->owner = optional_text(*object, "o");
    facts->last_activity_ms.reset();
    if (const bj::value* last = object->if_contains("l")) {
      auto ms = read_u64(last, "l");
      if (!ms) return std::unexpected(ms.error());
      facts->last_activity_ms = *ms;
    }
    return {};
  }
  if (const bj::value* gone = object->if_contains("d")) {
    auto key = read_text(gone, "d");
    if (!key) return std::unexpected(key.error());
    board.erase(*key);
    return {};
  }
  if (const bj::value* kept = object->if_contains("kp")) {
    auto key = read_text(kept, "kp");
    if (!key) return std::unexpected(key.error());
    auto points = read_u64(object->if_contains("p"), "p");
    if (!points) return std::unexpected(points.error());
    if (!board.change(*key, [&](BoardEntry& entry) { entry.points = *points; }))
      return std::unexpected(std::string("points d'un spectateur absent"));
    return {};
  }
  auto key = read_text(object->if_contains("k"), "k");
  if (!key) return std::unexpected(key.error());
  auto nick = read_text(object->if_contains("n"), "n");
  if (!nick) return std::unexpected(nick.error());
  auto points = read_u64(object->if_contains("p"), "p");
  if (!points) return std::unexpected(points.error());
  Viewer viewer{optional_text(*object, "i").value_or(*key), std::move(*nick), optional_text(*object, "a")};
  board.set(*key, PointsEntry{std::move(viewer), *points});
  return {};
}

std::expected<void, std::string> apply_handles_record(HandlesFile& file, std::string_view record) {
  auto object = record_object(record);
  if (!object) return std::unexpected(object.error());
  if (object->contains("imports")) {
    auto imports = parse_handles_file(record);
    if (!imports) return std::unexpected(imports.error());
    file.imports = std::move(imports->imports);
    return {};
  }
  auto handle = read_text(object->if_contains("h"), "h");
  if (!handle) return std::unexpected(handle.error());
  if (std::optional<std::string> id = optional_text(*object, "v")) {
    file.handles.assign(*handle, *id);
  } else {
    file.handles.erase(*handle);
  }
  return {};
}

FileRead<PointsBoard> load_board_file(const std::filesystem::path& path, jsonfile::StoreLabel label) {
  return load_file<PointsBoard>(path, std::move(label), [](std::string_view text) { return parse_board(text); });
}

FileRead<ZezaFile> load_zeza_file(const std::filesystem::path& path, jsonfile::StoreLabel label) {
  return load_file<ZezaFile>(path, std::move(label), [](std::string_view text) { return parse_zeza_file(text); });
}

FileRead<HandlesFile> load_handles_file(const std::filesystem::path& path, jsonfile::StoreLabel label) {
  return load_file<HandlesFile>(path, std::move(label), [](std::string_view text) { return parse_handles_file(text); });
}

}  // namespace trovalen::points
