// The boards of the viewer points and taps: a board maps each viewer to a count, kept in memory
// as a hash table keyed by the viewer's id and written as one JSON file. This module gives their
// records, their file forms and the operations every view and edit uses (adding, ranking), and
// the records of their changes that a store appends to the change log beside a big board's file.
#pragma once

#include "base/jsonfile.h"
#include "base/shared_text.h"

#include <boost/describe/class.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::points {

// A viewer as the boards show it; `avatar` is written as null when absent.
struct Viewer {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  friend bool operator==(const Viewer&, const Viewer&) = default;
};
BOOST_DESCRIBE_STRUCT(Viewer, (), (id, nick, avatar))

// One line of a board: points in the points store, taps in the taps store.
struct PointsEntry {
  Viewer viewer;
  std::uint64_t points = 0;
  friend bool operator==(const PointsEntry&, const PointsEntry&) = default;
};

// One line as a board keeps it: the viewer's texts shared with every other board that shows
// them (a viewer on a dozen boards is one copy of each text).
struct BoardEntry {
  SharedText id;
  SharedText nick;
  SharedText avatar;  // meaningful when has_avatar
  bool has_avatar = false;
  std::uint64_t points = 0;

  [[nodiscard]] Viewer viewer() const;
  [[nodiscard]] std::optional<std::string_view> avatar_text() const {
    return has_avatar ? std::optional<std::string_view>(avatar.view()) : std::nullopt;
  }
  friend bool operator==(const BoardEntry&, const BoardEntry&) = default;
};

struct AwardTarget;

// A board, keyed by the viewer's id (the key is a text of its own: a file may give an entry
// under another key than its viewer's id). An open-addressing table whose order carries no
// meaning; an insertion may move the entries, so no pointer into a board is kept across a change.
// The board notes the keys changed since its changes were last taken, for the store's change log.
class PointsBoard {
 public:
  using Table = boost::unordered_flat_map<SharedText, BoardEntry, SharedTextContentHash, SharedTextContentEqual>;

  // A new board replaces whatever its file held: it counts as emptied (see Changes).
  PointsBoard() = default;
  PointsBoard(const PointsBoard&) = default;
  PointsBoard& operator=(const PointsBoard&) = default;
  // The board moved from is left empty, with a version of its own.
  PointsBoard(PointsBoard&& other) noexcept;
  PointsBoard& operator=(PointsBoard&& other) noexcept;
  ~PointsBoard() = default;

  [[nodiscard]] std::size_t size() const { return table_.size(); }
  [[nodiscard]] bool empty() const { return table_.empty(); }

  [[nodiscard]] const BoardEntry* find(std::string_view key) const;
  [[nodiscard]] const BoardEntry* find(const SharedText& key) const;
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
  [[nodiscard]] std::uint64_t points_of(std::string_view key) const;
  // A copy of the entry of `key`; throws std::out_of_range when there is none.
  [[nodiscard]] PointsEntry at(std::string_view key) const;

  // Puts `entry` under `key`, replacing the entry there.
  void set(std::string_view key, const PointsEntry& entry);
  void set(const SharedText& key, BoardEntry entry);
  // The same while a file is read: not a change.
  void put_read(SharedText key, BoardEntry entry) {
    table_.insert_or_assign(std::move(key), std::move(entry));
    version_ = next_version();
  }
  // Every avatar dropped from a board just read (the all-time board keeps none): not a change.
  void drop_avatars_as_read();
  // Changes the entry of `key` in place through `change(BoardEntry&)`; false when there is none.
  template <class Change>
  bool change(std::string_view key, Change&& change);
  // Removes the entry of `key`; whether there was one.
  bool erase(std::string_view key);
  bool erase(const SharedText& key);
  // Takes the entry of `key` out of the board.
  std::optional<PointsEntry> take(std::string_view key);
  void clear();

  // Calls f(const SharedText& key, const BoardEntry& entry) for every entry, in the table's order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, entry] : table_) f(key, entry);
  }

  // What changed since the changes were last taken: everything when `cleared` (the board was
  // emptied or made anew, then the `keys` given again), else the entries of `keys`, added,
  // changed or removed.
  struct Changes {
    bool cleared = false;
    std::vector<SharedText> keys;
    // Beside each key: whether only the entry's points changed (its texts are as last logged).
    std::vector<bool> points_only;
  };
  [[nodiscard]] Changes take_changes();
  // The board is as its file holds it (just read, or written whole).
  void mark_saved();
  // Whether anything changed since.
  [[nodiscard]] bool changed() const { return cleared_ || !changed_.empty(); }
  // Moves at every change of the board, for what is worked out from it and kept: no two states
  // of any boards of the program share a version but a board and its copies.
  [[nodiscard]] std::uint64_t version() const { return version_; }

  friend bool operator==(const PointsBoard& a, const PointsBoard& b);

  // The entries of the boards an award goes to, found together (see board_add_all).
  friend void board_add_all(std::span<const AwardTarget> targets, const Viewer& viewer, std::uint64_t amount);

 private:
  [[nodiscard]] static std::uint64_t next_version() noexcept;
  void note(const SharedText& key) {
    version_ = next_version();
    changed_.insert(key);
    points_only_.erase(key);
  }
  // A change of the entry's points alone, to an entry its file or log already holds.
  void note_points(const SharedText& key) {
    version_ = next_version();
    if (changed_.insert(key).second) points_only_.insert(key);
  }

  Table table_;
  boost::unordered_flat_set<SharedText, SharedTextHash> changed_;
  // Of the changed keys, those whose entry changed in its points alone.
  boost::unordered_flat_set<SharedText, SharedTextHash> points_only_;
  bool cleared_ = true;
  std::uint64_t version_ = next_version();
};

template <class Change>
bool PointsBoard::change(std::string_view key, Change&& change) {
  const auto found = table_.find(key);
  if (found == table_.end()) return false;
  std::forward<Change>(change)(found->second);
  note(found->first);
  return true;
}

// One ranked row of a board; ranks count from 1 and are never shared.
struct BoardRow {
  std::uint32_t rank = 0;
  Viewer viewer;
  std::uint64_t points = 0;
  friend bool operator==(const BoardRow&, const BoardRow&) = default;
};
// The rows as the pages read them: {"rank", "viewer": {"id", "nick", "avatar"}, "points"}.
BOOST_DESCRIBE_STRUCT(BoardRow, (), (rank, viewer, points))

// The periods of the points and taps boards.
enum class BoardPeriod { zeza, jour, semaine, toujours };

// The period a word names exactly ("zeza", "jour", "semaine", "toujours"), or the French error
// « Période inconnue : « <text> ». ».
[[nodiscard]] std::expected<BoardPeriod, std::string> parse_board_period(std::string_view text);

// Whether `a` ranks before `b`: more points, then `nick`, then `id`, compared as bytes.
[[nodiscard]] bool ranks_before(const Viewer& a, std::uint64_t a_points, const Viewer& b,
                                std::uint64_t b_points) noexcept;
[[nodiscard]] bool ranks_before(const BoardEntry& a, std::uint64_t a_points, const BoardEntry& b,
                                std::uint64_t b_points) noexcept;

// Adds `amount` (saturating) to the viewer's entry, storing the viewer's latest id, nick and
// avatar; 0 does nothing.
void board_add(PointsBoard& board, const Viewer& viewer, std::uint64_t amount);

// A board an award goes to, and whether it keeps the viewer's avatar.
struct AwardTarget {
  PointsBoard* board = nullptr;
  bool with_avatar = true;
};

// board_add on each of these distinct boards, the avatar left out where `with_avatar` is false.
// Every entry is found before any is read, so that on large boards their memory is fetched
// together rather than one board after the other.
void board_add_all(std::span<const AwardTarget> targets, const Viewer& viewer, std::uint64_t amount);

// A viewer's points on a board, borrowed for ranking.
struct BoardPair {
  const BoardEntry* entry = nullptr;
  std::uint64_t points = 0;
};

// The first `n` pairs with points in ranking order, as rows ranked from 1 (the n best are
// selected before they are sorted).
[[nodiscard]] std::vector<BoardRow> top_rows(std::vector<BoardPair> pairs, std::uint64_t n);

// The pairs of a board, borrowing its entries.
[[nodiscard]] std::vector<BoardPair> board_pairs(const PointsBoard& board);

// A board copied to be written out: its entries in the board's order, their texts held for it
// (a pin of the shared texts), so that a store's data lock is held only for a copy of the
// entries' handles; it is written byte for byte as the board itself.
class BoardCopy {
 public:
  BoardCopy() = default;
  explicit BoardCopy(const PointsBoard& board);

  // Calls f(key, id, nick, avatar, points) for each entry in order; `avatar` is a pointer, null
  // when the viewer has none.
  template <class F>
  void for_each(F&& f) const {
    for (const Row& row : rows_) {
      const std::string_view avatar = SharedText::view_of(row.avatar);
      f(SharedText::view_of(row.key), SharedText::view_of(row.id), SharedText::view_of(row.nick),
        row.has_avatar ? &avatar : nullptr, row.points);
    }
  }
  [[nodiscard]] std::size_t size() const { return rows_.size(); }

 private:
  struct Row {
    std::uint32_t key = 0;
    std::uint32_t id = 0;
    std::uint32_t nick = 0;
    std::uint32_t avatar = 0;
    std::uint64_t points = 0;
    bool has_avatar = false;
  };
  std::shared_ptr<const SharedText::Pin> pin_;
  std::vector<Row> rows_;
};

// The file forms. A board file is {"viewers": {key: {"viewer": {...}, "points": n}}}; records may
// also be arrays of their fields in order; a repeated board key keeps the later entry, a member
// repeated inside a record makes the text unreadable, as does anything but white space after it.
[[nodiscard]] std::expected<PointsBoard, std::string> parse_board(std::string_view text);
// Two spaces of indent (day files, the live board).
[[nodiscard]] std::string board_pretty_text(const PointsBoard& board);
[[nodiscard]] std::string board_pretty_text(const BoardCopy& board);
// No white space at all (the all-time board).
[[nodiscard]] std::string board_compact_text(const PointsBoard& board);
[[nodiscard]] std::string board_compact_text(const BoardCopy& board);

// The content of a live board's file: the board, the account it belongs to and its last activity.
struct ZezaFile {
  PointsBoard board;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
};
[[nodiscard]] std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text);
[[nodiscard]] std::string zeza_file_text(const ZezaFile& file);

// The two readings above in one pass over the text, for a file in the object form the boards
// write (each key once, nothing else): none for any other text, which the readings above take the
// long way. For every text they read, the board is the one the long way gives.
[[nodiscard]] std::optional<PointsBoard> read_board_in_one_pass(std::string_view text);
[[nodiscard]] std::optional<ZezaFile> read_zeza_file_in_one_pass(std::string_view text);
// The long way alone: the document, then its records.
[[nodiscard]] std::expected<PointsBoard, std::string> parse_board_through_document(std::string_view text);
[[nodiscard]] std::expected<ZezaFile, std::string> parse_zeza_file_through_document(std::string_view text);
// The same content with the board copied.
struct ZezaFileCopy {
  BoardCopy board;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
};
[[nodiscard]] std::string zeza_file_text(const ZezaFileCopy& file);

// One import applied to a store.
struct ImportRecord {
  std::string fingerprint;
  std::uint64_t at_ms = 0;
  std::string file_name;
  std::uint32_t rows = 0;
  std::uint64_t total = 0;
  friend bool operator==(const ImportRecord&, const ImportRecord&) = default;
};

// Normalised handle -> user id, both texts shared with the rest of the program (the id is the
// viewer's own on every board, the handle one more text of the viewer's): a table of two handles
// per mapping, copied whole by a save without copying a text.
class HandleTable {
 public:
  using Map = boost::unordered_flat_map<SharedText, SharedText, SharedTextContentHash, SharedTextContentEqual>;

  [[nodiscard]] std::size_t size() const { return map_.size(); }
  [[nodiscard]] bool empty() const { return map_.empty(); }
  [[nodiscard]] bool contains(std::string_view handle) const { return map_.contains(handle); }
  // The user id of `handle`, if it has one.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view handle) const {
    const auto found = map_.find(handle);
    if (found == map_.end()) return std::nullopt;
    return found->second.view();
  }
  // Throws std::out_of_range when `handle` has no id.
  [[nodiscard]] std::string_view at(std::string_view handle) const {
    const auto found = find(handle);
    if (!found) throw std::out_of_range("handles: no id");
    return *found;
  }
  // Maps `handle` to `id` when it has no id yet; whether it was put.
  bool emplace(std::string_view handle, std::string_view id) {
    if (map_.contains(handle)) return false;
    map_.emplace(SharedText(handle), SharedText(id));
    return true;
  }
  // Maps `handle` to `id`, replacing its id; whether the table changed.
  bool assign(std::string_view handle, std::string_view id) {
    const auto found = map_.find(handle);
    if (found == map_.end()) {
      map_.emplace(SharedText(handle), SharedText(id));
      return true;
    }
    if (found->second.view() == id) return false;
    found->second = SharedText(id);
    return true;
  }
  // Maps `handle` to `id` while a file is read; false when the handle has an id already.
  bool put_read(SharedText handle, SharedText id) { return map_.emplace(std::move(handle), std::move(id)).second; }
  bool erase(std::string_view handle) {
    const auto found = map_.find(handle);
    if (found == map_.end()) return false;
    map_.erase(found);
    return true;
  }
  // Removes every mapping for which `drop(handle, id)` holds.
  template <class Drop>
  void erase_if(Drop&& drop) {
    boost::unordered::erase_if(
        map_, [&](const Map::value_type& pair) { return drop(pair.first.view(), pair.second.view()); });
  }
  [[nodiscard]] Map::const_iterator begin() const { return map_.begin(); }
  [[nodiscard]] Map::const_iterator end() const { return map_.end(); }
  friend bool operator==(const HandleTable&, const HandleTable&) = default;

 private:
  Map map_;
};

// The handles table (normalised handle to user id) and the imports, oldest first.
struct HandlesFile {
  HandleTable handles;
  std::vector<ImportRecord> imports;
};
[[nodiscard]] std::expected<HandlesFile, std::string> parse_handles_file(std::string_view text);
// The handles file read in one pass when it has the form the program writes without imports;
// none for any other text (see base/json_one_pass.h).
[[nodiscard]] std::optional<HandlesFile> read_handles_file_in_one_pass(std::string_view text);
// The long way alone, through the document (for the tests of the one-pass reader).
[[nodiscard]] std::expected<HandlesFile, std::string> parse_handles_file_through_document(std::string_view text);
[[nodiscard]] std::string handles_file_text(const HandlesFile& file);

// The same texts laid out into a writer of their form (a file written as they are laid out):
// pretty for the day and live boards, compact for the all-time board and the handles.
void lay_out_board_pretty(json::Writer& out, const BoardCopy& board);
void lay_out_board_compact(json::Writer& out, const BoardCopy& board);
void lay_out_zeza_file(json::Writer& out, const ZezaFileCopy& file);
void lay_out_handles_file(json::Writer& out, const HandlesFile& file);

// ---- Change records ----------------------------------------------------------------------------

// The records of a board's changes, for its change log: the emptying first when it was emptied,
// then each changed entry as it is now (or its removal). Applied in order on the board the file
// held, they give the board.
[[nodiscard]] std::vector<std::string> board_change_records(const PointsBoard& board,
                                                            const PointsBoard::Changes& changes);
// The live board's account and last activity, as one record.
[[nodiscard]] std::string zeza_facts_record(const std::optional<std::string>& owner,
                                            std::optional<std::uint64_t> last_activity_ms);
// A handle mapped to a user id, or (no id) unmapped; the imports' list replaced.
[[nodiscard]] std::string handle_record(std::string_view handle, const std::optional<std::string>& user_id);
[[nodiscard]] std::string imports_record(const std::vector<ImportRecord>& imports);

// Applies one record of a board's log to the board (and the live board's facts, when given); the
// error for a record that does not read (the log is then taken no further).
[[nodiscard]] std::expected<void, std::string> apply_board_record(PointsBoard& board, std::string_view record,
                                                                  ZezaFile* facts = nullptr);
[[nodiscard]] std::expected<void, std::string> apply_handles_record(HandlesFile& file, std::string_view record);

// What reading a store file gave: its value (or the empty value), the notice for the user when
// it was unreadable, and whether the value came from its ".bak" (to be written back).
template <class T>
struct FileRead {
  T value{};
  std::optional<std::string> notice;
  bool from_backup = false;
};

// Reads a board file: a missing file is an empty board; an unreadable one is set aside, its
// ".bak" taken when it parses (with a notice saying so), else an empty board with the set-aside
// notice. Never fails. The board comes marked as saved. `label` names the store in the notices.
[[nodiscard]] FileRead<PointsBoard> load_board_file(const std::filesystem::path& path, jsonfile::StoreLabel label = {});
[[nodiscard]] FileRead<ZezaFile> load_zeza_file(const std::filesystem::path& path, jsonfile::StoreLabel label = {});
[[nodiscard]] FileRead<HandlesFile> load_handles_file(const std::filesystem::path& path,
                                                      jsonfile::StoreLabel label = {});

}  // namespace trovalen::points
