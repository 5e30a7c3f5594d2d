// The gift boards and their shared display settings ("gift-boards.json"): records, their
// reading rules (enumerations fall back instead of failing), their normalisation, and the one
// shared state of the feature with its locks.
#pragma once

#include "async/change_channel.h"
#include "base/clock.h"
#include "base/hook_slot.h"
#include "base/json_mapping.h"
#include "base/locked.h"
#include "base/recent_keys.h"
#include "giftboards/tally.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::giftboards {

enum class BoardSort { pieces, combo };
enum class BoardPeriod { perso, toujours };
enum class BoardLook { podium, verre, neon, bandeau, cartes, tableau, cartoon, arcade, bonbon, gold };

[[nodiscard]] std::string_view sort_name(BoardSort sort);
[[nodiscard]] std::string_view period_name(BoardPeriod period);
// "or" for the gold look.
[[nodiscard]] std::string_view look_name(BoardLook look);
// Their JSON form: the names above.
inline json::Json to_json_value(json::MapTag, BoardSort sort) { return json::Json(sort_name(sort)); }
inline json::Json to_json_value(json::MapTag, BoardPeriod period) { return json::Json(period_name(period)); }
inline json::Json to_json_value(json::MapTag, BoardLook look) { return json::Json(look_name(look)); }

struct Settings {
  std::uint8_t top = 3;
  BoardSort sort = BoardSort::combo;
  BoardPeriod periode = BoardPeriod::toujours;
  std::string from;
  std::string to;
  BoardLook look = BoardLook::gold;
  std::string accent = "#f5c542";
  bool title = true;
  std::uint32_t duration_s = 12;
  std::uint32_t viewer_cooldown_s = 30;
  friend bool operator==(const Settings&, const Settings&) = default;
};
BOOST_DESCRIBE_STRUCT(Settings, (), (top, sort, periode, from, to, look, accent, title, duration_s, viewer_cooldown_s))

struct Board {
  std::string key;
  std::uint64_t gift_id = 0;
  std::string gift_name;
  std::string command;
  bool always = false;
  friend bool operator==(const Board&, const Board&) = default;
};
BOOST_DESCRIBE_STRUCT(Board, (), (key, gift_id, gift_name, command, always))

struct BoardsFile {
  Settings settings;
  std::vector<Board> boards;
  friend bool operator==(const BoardsFile&, const BoardsFile&) = default;
};
BOOST_DESCRIBE_STRUCT(BoardsFile, (), (settings, boards))

inline constexpr std::size_t kMaxBoards = 100;

// The reading rules: a record is an object or an array of its values in order; an absent key
// takes its default; an unknown enumeration word its fallback; a wrong type, a number out of its
// range or a repeated key fails.
[[nodiscard]] std::expected<Settings, json::MapError> read_settings(const boost::json::value& value);
[[nodiscard]] std::expected<Board, json::MapError> read_board(const boost::json::value& value);
[[nodiscard]] std::expected<BoardsFile, std::string> parse_boards_file(std::string_view text);
// The file's form, which the commands answer too.
[[nodiscard]] boost::json::value boards_file_json(const BoardsFile& file);

[[nodiscard]] Settings normalize_settings(Settings settings);
[[nodiscard]] Board normalize_board(Board board);
// Trimmed, a leading full-width "！" made "!", one word of at most 20 characters; else `fallback`.
[[nodiscard]] std::string normalize_chat_command(std::string_view text, std::string_view fallback);
// "!" and the first 19 ASCII letters and digits of the folded, NFKC gift name; "!cadeau" when none.
[[nodiscard]] std::string default_command(std::string_view gift_name);
// Whether a day key has the form "%Y-%m-%d" (the calendar is not consulted).
[[nodiscard]] bool is_day_key(std::string_view text) noexcept;

// The one state of the gift boards, each part behind its own lock. Only writers of tally files
// hold two locks, the pass lock before the tally lock.
class GiftBoardsState {
 public:
  GiftBoardsState(std::filesystem::path path, std::shared_ptr<const Clock> clock, std::shared_ptr<const DayClock> dates)
      : path(std::move(path)), clock(std::move(clock)), dates(std::move(dates)) {}

  const std::filesystem::path path;  // gift-boards.json
  const std::shared_ptr<const Clock> clock;
  const std::shared_ptr<const DayClock> dates;
  // Moved by every change a board page shows (counts, shows, saves, imports).
  async::ChangeSignal revision;
  Locked<BoardsFile> boards;
  Locked<TallyState> tallies;
  // Moved once the tallies have something new to write (a gift counted, a write that failed):
  // the tally writer waits on it instead of looking every few seconds.
  async::ChangeSignal tallies_marked;
  Locked<std::map<std::string, std::uint64_t>> shown;  // board key -> on screen until (Unix ms)
  Locked<std::map<std::string, RecentKeys>> triggers;  // board key -> viewers' last commands
  HookSlot<void(const BoardsFile&)> on_saved;          // the change hook
  std::mutex pass_lock;                                // held by whoever writes tally files
  std::mutex save_lock;  // one board-file save at a time: write, replace and hook together
};

// Wakes the board pages.
inline void bump_gift_boards_revision(const GiftBoardsState& state) { state.revision.notify(); }

[[nodiscard]] BoardsFile gift_boards_snapshot(const GiftBoardsState& state);
[[nodiscard]] std::optional<Board> gift_board_by_key(const GiftBoardsState& state, std::string_view key);

// Writes the file (pretty), then replaces the boards in memory, calls the hook and bumps the
// revision; "Classement des cadeaux non enregistré : <cause>" on failure, nothing changed.
[[nodiscard]] std::expected<BoardsFile, std::string> save_gift_boards(GiftBoardsState& state, BoardsFile file);

// Reads the board file and the tally folder; the warnings for the user, board file first.
struct LoadedGiftBoards {
  std::shared_ptr<GiftBoardsState> state;
  std::vector<std::string> warnings;
};
[[nodiscard]] LoadedGiftBoards load_gift_boards(const std::filesystem::path& data_folder,
                                                std::shared_ptr<const Clock> clock,
                                                std::shared_ptr<const DayClock> dates);

}  // namespace trovalen::giftboards
