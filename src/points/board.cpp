#include "points/board.h"

#include "base/json.h"
#include "base/jsonfile.h"
#include "base/saturating.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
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

std::expected<PointsBoard, std::string> read_viewers(const bj::value* value) {
  PointsBoard board;
  if (!value) return board;
  const auto* object = value->if_object();
  if (!object) return std::unexpected(std::string("viewers : objet attendu"));
  board.reserve(object->size());
  for (const auto& member : *object) {
    auto entry = read_entry(member.value());
    if (!entry) return std::unexpected(fmt::format("{} : {}", std::string_view(member.key()), entry.error()));
    board.insert_or_assign(std::string(member.key()), std::move(*entry));
  }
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

// A hint that `address` is read soon.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// Whether a stored viewer is `viewer` (without its avatar when `with_avatar` is false); the nick,
// usually held in the entry itself, is compared first.
bool same_viewer(const Viewer& stored, const Viewer& viewer, bool with_avatar) {
  if (stored.nick != viewer.nick) return false;
  if (with_avatar ? stored.avatar != viewer.avatar : stored.avatar.has_value()) return false;
  return stored.id == viewer.id;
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

void append_entries(std::string& out, const BoardCopy& board, const EntryForm& form) {
  bool first = true;
  board.for_each([&](std::string_view key, std::string_view id, std::string_view nick, const std::string_view* avatar,
                     std::uint64_t points) {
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
std::size_t text_size_hint(const BoardCopy& board) { return 64 + board.text_bytes() + board.size() * 160; }

// The pretty text up to the end of the board's object.
std::string pretty_viewers(const BoardCopy& board) {
  std::string text;
  text.reserve(text_size_hint(board));
  text.append("{\n  \"viewers\": {");
  append_entries(text, board, kPrettyEntry);
  text.append(board.size() == 0 ? "}" : "\n  }");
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

}  // namespace

std::expected<BoardPeriod, std::string> parse_board_period(std::string_view text) {
  if (text == "zeza") return BoardPeriod::zeza;
  if (text == "jour") return BoardPeriod::jour;
  if (text == "semaine") return BoardPeriod::semaine;
  if (text == "toujours") return BoardPeriod::toujours;
  return std::unexpected(fmt::format("Période inconnue : {}", text));
}

bool ranks_before(const Viewer& a, std::uint64_t a_points, const Viewer& b, std::uint64_t b_points) noexcept {
  if (a_points != b_points) return a_points > b_points;
  if (const int c = a.nick.compare(b.nick); c != 0) return c < 0;
  return a.id < b.id;
}

void board_add(PointsBoard& board, const Viewer& viewer, std::uint64_t amount) {
  const AwardTarget target{&board, true};
  board_add_all(std::span(&target, 1), viewer, amount);
}

void board_add_all(std::span<const AwardTarget> targets, const Viewer& viewer, std::uint64_t amount) {
  if (amount == 0) return;
  constexpr std::size_t kAtOnce = 4;
  while (!targets.empty()) {
    const std::span<const AwardTarget> group = targets.first(std::min(targets.size(), kAtOnce));
    targets = targets.subspan(group.size());
    std::array<PointsEntry*, kAtOnce> found{};
    for (std::size_t i = 0; i < group.size(); ++i) {
      const auto it = group[i].board->find(viewer.id);
      found[i] = it == group[i].board->end() ? nullptr : &it->second;
    }
    // Their texts are read next, usually from memory of their own: asked for all at once.
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (!found[i]) continue;
      prefetch(found[i]->viewer.id.data());
      if (found[i]->viewer.avatar) prefetch(found[i]->viewer.avatar->data());
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
      const bool with_avatar = group[i].with_avatar;
      if (!found[i]) {
        group[i].board->emplace(
            viewer.id, PointsEntry{Viewer{viewer.id, viewer.nick, with_avatar ? viewer.avatar : std::nullopt}, amount});
        continue;
      }
      PointsEntry& entry = *found[i];
      if (!same_viewer(entry.viewer, viewer, with_avatar)) {
        entry.viewer.id = viewer.id;
        entry.viewer.nick = viewer.nick;
        entry.viewer.avatar = with_avatar ? viewer.avatar : std::nullopt;
      }
      entry.points = add_saturating(entry.points, amount);
    }
  }
}

std::vector<BoardPair> board_pairs(const PointsBoard& board) {
  std::vector<BoardPair> pairs;
  pairs.reserve(board.size());
  for (const auto& [key, entry] : board) pairs.push_back({&entry.viewer, entry.points});
  return pairs;
}

std::vector<BoardRow> top_rows(std::vector<BoardPair> pairs, std::uint64_t n) {
  std::erase_if(pairs, [](const BoardPair& p) { return p.points == 0; });
  if (n == 0) return {};
  const auto before = [](const BoardPair& a, const BoardPair& b) {
    return ranks_before(*a.viewer, a.points, *b.viewer, b.points);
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
  for (const BoardPair& pair : pairs) rows.push_back(BoardRow{++rank, *pair.viewer, pair.points});
  return rows;
}

std::expected<PointsBoard, std::string> parse_board(std::string_view text) {
  auto value = parse_store_text(text, table_depth_of(text));
  if (!value) return std::unexpected(value.error());
  auto fields = record_fields(*value, {"viewers"}, "tableau", false);
  if (!fields) return std::unexpected(fields.error());
  return read_viewers((*fields)[0].second);
}

BoardCopy::BoardCopy(const PointsBoard& board) {
  entries_.reserve(board.size());
  texts_.reserve(board.size() * 96);
  // The texts of an entry a few places ahead are asked for early: most live apart from the entry.
  constexpr int kAhead = 8;
  auto ahead = board.begin();
  for (int i = 0; i < kAhead && ahead != board.end(); ++i) ++ahead;
  for (const auto& [key, entry] : board) {
    if (ahead != board.end()) {
      prefetch(ahead->first.data());
      prefetch(ahead->second.viewer.id.data());
      if (ahead->second.viewer.avatar) prefetch(ahead->second.viewer.avatar->data());
      ++ahead;
    }
    const Viewer& viewer = entry.viewer;
    texts_.append(key).append(viewer.id).append(viewer.nick);
    if (viewer.avatar) texts_.append(*viewer.avatar);
    entries_.push_back(Lengths{key.size(), viewer.id.size(), viewer.nick.size(),
                               viewer.avatar ? viewer.avatar->size() : 0, entry.points, viewer.avatar.has_value()});
  }
}

std::string board_pretty_text(const PointsBoard& board) { return board_pretty_text(BoardCopy(board)); }

std::string board_pretty_text(const BoardCopy& board) {
  std::string text = pretty_viewers(board);
  text.append("\n}");
  return text;
}

std::string board_compact_text(const PointsBoard& board) { return board_compact_text(BoardCopy(board)); }

std::string board_compact_text(const BoardCopy& board) {
  std::string text;
  text.reserve(text_size_hint(board));
  text.append("{\"viewers\":{");
  append_entries(text, board, kCompactEntry);
  text.append("}}");
  return text;
}

std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text) {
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
  std::string text = pretty_viewers(file.board);
  if (file.owner) {
    text.append(",\n  \"owner\": ");
    json::append_string(text, *file.owner);
  }
  if (file.last_activity_ms) {
    text.append(",\n  \"last_activity_ms\": ");
    append_u64(text, *file.last_activity_ms);
  }
  text.append("\n}");
  return text;
}

std::expected<HandlesFile, std::string> parse_handles_file(std::string_view text) {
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
      file.handles.insert_or_assign(std::string(member.key()), std::move(*id));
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
  std::string text;
  text.reserve(32 + file.handles.size() * 48 + file.imports.size() * 160);
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("handles").begin_object();
  for (const auto& [handle, id] : file.handles) out.key(handle).string(id);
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
  return text;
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
