// The boards of the viewer points and taps: a board maps each viewer to a count, kept in memory
// as a hash table keyed by the viewer's id and written as one JSON file. This module gives their
// records, their file forms and the operations every view and edit uses (adding, ranking).
#pragma once

#include "base/jsonfile.h"

#include <boost/describe/class.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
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

// A board, keyed by the viewer's id. An open-addressing table: its entries lie side by side, so a
// walk over a board of 100,000 viewers (a save's copy, a search) reads memory in order, and a
// lookup touches fewer places. Its order carries no meaning, and an insertion may move the
// entries: no reference into a board is kept across one.
using PointsBoard = boost::unordered_flat_map<std::string, PointsEntry>;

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
// "Période inconnue : <text>".
[[nodiscard]] std::expected<BoardPeriod, std::string> parse_board_period(std::string_view text);

// Whether `a` ranks before `b`: more points, then `nick`, then `id`, compared as bytes.
[[nodiscard]] bool ranks_before(const Viewer& a, std::uint64_t a_points, const Viewer& b,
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
  const Viewer* viewer = nullptr;
  std::uint64_t points = 0;
};

// The first `n` pairs with points in ranking order, as rows ranked from 1 (the n best are
// selected before they are sorted).
[[nodiscard]] std::vector<BoardRow> top_rows(std::vector<BoardPair> pairs, std::uint64_t n);

// The pairs of a board, borrowing its entries.
[[nodiscard]] std::vector<BoardPair> board_pairs(const PointsBoard& board);

// A board copied to be written out: its entries in the board's order, their texts in one buffer.
// The copy makes no allocation per entry, so a store's data lock is held briefly while a large
// board is copied; it is written byte for byte as the board itself.
class BoardCopy {
 public:
  BoardCopy() = default;
  explicit BoardCopy(const PointsBoard& board);

  // Calls f(key, id, nick, avatar, points) for each entry in order; `avatar` is a pointer, null
  // when the viewer has none.
  template <class F>
  void for_each(F&& f) const {
    std::size_t at = 0;
    const std::string_view texts = texts_;
    for (const Lengths& entry : entries_) {
      const std::string_view key = texts.substr(at, entry.key);
      const std::string_view id = texts.substr(at += entry.key, entry.id);
      const std::string_view nick = texts.substr(at += entry.id, entry.nick);
      at += entry.nick;
      std::string_view avatar;
      if (entry.has_avatar) {
        avatar = texts.substr(at, entry.avatar);
        at += entry.avatar;
      }
      f(key, id, nick, entry.has_avatar ? &avatar : nullptr, entry.points);
    }
  }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // The bytes of all its texts.
  [[nodiscard]] std::size_t text_bytes() const { return texts_.size(); }

 private:
  struct Lengths {
    std::size_t key = 0;
    std::size_t id = 0;
    std::size_t nick = 0;
    std::size_t avatar = 0;
    std::uint64_t points = 0;
    bool has_avatar = false;
  };
  std::string texts_;
  std::vector<Lengths> entries_;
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

// The handles table (normalised handle to user id) and the imports, oldest first.
struct HandlesFile {
  std::unordered_map<std::string, std::string> handles;
  std::vector<ImportRecord> imports;
};
[[nodiscard]] std::expected<HandlesFile, std::string> parse_handles_file(std::string_view text);
[[nodiscard]] std::string handles_file_text(const HandlesFile& file);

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
// notice. Never fails.
// `label` names the store in the notices.
[[nodiscard]] FileRead<PointsBoard> load_board_file(const std::filesystem::path& path, jsonfile::StoreLabel label = {});
[[nodiscard]] FileRead<ZezaFile> load_zeza_file(const std::filesystem::path& path, jsonfile::StoreLabel label = {});
[[nodiscard]] FileRead<HandlesFile> load_handles_file(const std::filesystem::path& path,
                                                      jsonfile::StoreLabel label = {});

}  // namespace trovalen::points
