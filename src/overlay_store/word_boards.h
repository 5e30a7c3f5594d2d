// The word boards' tallies: per overlay, how often each viewer's chat messages held the board's
// words, kept in overlay-wordboards.json across restarts. A board holds at most 10,000 viewers;
// when full, the weakest gives way. The store holds every board behind one lock.
#pragma once

#include "async/change_channel.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/locked.h"

#include <boost/describe/class.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovalen::overlay_store {

inline constexpr std::string_view kWordBoardsFileName = "overlay-wordboards.json";
inline constexpr std::size_t kMaxWordEntries = 10'000;
inline constexpr std::size_t kWordNickChars = 64;

// One viewer on one board.
struct WordEntry {
  std::string id;  // the viewer key, unique within a board
  std::string nick;
  std::optional<std::string> avatar;  // in memory only: never written
  std::uint64_t total = 0;
  std::uint64_t at = 0;  // the board's seq at the viewer's last hit
  friend bool operator==(const WordEntry&, const WordEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(WordEntry, (), (id, nick, total, at))

// One board. `index` maps entry ids to positions; it is in step when it holds as many items as
// `entries` and is rebuilt otherwise.
struct WordState {
  std::string key;  // the word list key the entries were counted under
  std::vector<WordEntry> entries;
  std::uint64_t seq = 0;                 // the board's hit counter
  std::optional<std::uint64_t> ends_at;  // end of the running timed round, Unix ms
  std::unordered_map<std::string, std::size_t> index;
};
BOOST_DESCRIBE_STRUCT(WordState, (), (key, entries, seq, ends_at))

struct WordsFile {
  std::map<std::string, WordState> boards;
};
BOOST_DESCRIBE_STRUCT(WordsFile, (), (boards))

json::RecordForm json_record_form(json::MapTag, const WordEntry*);
json::RecordForm json_record_form(json::MapTag, const WordState*);

// Reads the file's text; the error names the problem with its line and column.
[[nodiscard]] std::expected<WordsFile, std::string> parse_words_file(std::string_view text);
// The file's text: two-space pretty form, `ends_at` only when set.
[[nodiscard]] std::string write_words_file(const WordsFile& file);

// Brings a board read from the file to use: entries of one id merged (totals added, the latest
// hit kept), the 10,000 best kept in rank order, seq raised to the latest hit, index rebuilt.
void load_word_board(WordState& board);
void rebuild_word_index(WordState& board);

// Records `count` hits of one viewer: seq advances and stamps the viewer; a new viewer is
// appended and, beyond 10,000, the weakest entry is evicted (smallest total, then the most
// recently hit). The nick is cleaned (64 characters) and replaces the stored one unless empty; an
// avatar off the platform's image CDN counts as none. Never fails.
void record_word_hit(WordState& board, std::string_view viewer_key, std::string_view nick,
                     std::optional<std::string_view> avatar, std::uint64_t count);

// Higher total first; for equal totals, the earlier hit.
[[nodiscard]] bool ranks_before(const WordEntry& a, const WordEntry& b) noexcept;

struct WordBoards {
  std::map<std::string, WordState> boards;  // by overlay id
  bool dirty = false;
};

class WordBoardStore {
 public:
  // `changes` is notified after a change that left the store to be saved (the saver waits on it).
  WordBoardStore(std::filesystem::path path, WordBoards boards, async::ChangeSignal changes = {});

  const std::filesystem::path& path() const { return path_; }

  // Runs f with the boards under the store's lock; a caller that changes them sets `dirty`.
  // The saver is told after a call that left the store marked.
  template <class F>
  decltype(auto) with(F&& f) {
    const Notify notify{this};
    return boards_.with(std::forward<F>(f));
  }

  // Drops the board's state (its overlay is gone or its words changed); the store is marked only
  // when it held one.
  bool forget_word_board(std::string_view overlay_id);
  // Ends the board's running round, if one runs.
  void stop_word_board_round(std::string_view overlay_id);

  // Writes the file when something changed since the last save; a failure keeps the change
  // marked for the next save. The error is the writer's text.
  [[nodiscard]] std::expected<void, std::string> save_if_changed();

 private:
  struct Notify {
    WordBoardStore* store;
    ~Notify() { store->notify_if_marked(); }
  };
  void notify_if_marked();

  std::filesystem::path path_;
  std::mutex save_mutex_;
  Locked<WordBoards> boards_;
  async::ChangeSignal changes_;
};

// The board of an overlay, created empty when missing.
[[nodiscard]] WordState& word_board_entry(WordBoards& boards, const std::string& overlay_id);

struct LoadedWordBoards {
  std::shared_ptr<WordBoardStore> store;
  std::optional<std::string> notice;
};

// Reads overlay-wordboards.json from the data folder, each board through load_word_board. A
// damaged file gives way to its ".bak", which is then written back. Never fails.
[[nodiscard]] LoadedWordBoards load_word_boards(const std::filesystem::path& data_folder,
                                                async::ChangeSignal changes = {});

}  // namespace trovalen::overlay_store
