// One statistics board, of the current live or of one calendar day: the period's most valuable
// single gift, its biggest combo, the likes of every viewer and the diamonds of every donor. The
// boards keep every viewer who liked or gave; the likers and the donors are also kept in rank
// order as they change, so that a reader asking for the few best rows of a board of tens of
// thousands of viewers reads only those rows.
#pragma once

#include "zeza_event.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::stats {

// A viewer as the boards keep it: the live event's viewer id, nick and picture.
struct Viewer {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  friend bool operator==(const Viewer&, const Viewer&) = default;
};

// One gift: the platform's id, its name and the price of one (never multiplied by a count).
struct GiftRef {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
  friend bool operator==(const GiftRef&, const GiftRef&) = default;
};

// `at_ms` holds the event's time stamp as the live gives it (Unix seconds), unchanged.
struct BestGift {
  Viewer viewer;
  GiftRef gift;
  std::int64_t at_ms = 0;
  friend bool operator==(const BestGift&, const BestGift&) = default;
};

struct BestCombo {
  Viewer viewer;
  GiftRef gift;
  std::uint32_t count = 0;
  std::int64_t at_ms = 0;
  friend bool operator==(const BestCombo&, const BestCombo&) = default;
};

struct Liker {
  Viewer viewer;
  std::uint64_t likes = 0;
  friend bool operator==(const Liker&, const Liker&) = default;
};

struct Donor {
  Viewer viewer;
  std::uint64_t diamonds = 0;   // price times count over the counted gifts, saturating
  std::optional<GiftRef> best;  // the dearest gift by unit price
  friend bool operator==(const Donor&, const Donor&) = default;
};

[[nodiscard]] inline std::uint64_t rank_value(const Liker& liker) { return liker.likes; }
[[nodiscard]] inline std::uint64_t rank_value(const Donor& donor) { return donor.diamonds; }

// The ranking order of likers and donors: the value, largest first; then the nick, then the
// viewer id, compared byte by byte, smaller first.
template <class Entry>
[[nodiscard]] bool ranks_before(const Entry& a, const Entry& b) {
  if (rank_value(a) != rank_value(b)) return rank_value(a) > rank_value(b);
  if (a.viewer.nick != b.viewer.nick) return a.viewer.nick < b.viewer.nick;
  return a.viewer.id < b.viewer.id;
}

// Entries by viewer id (the map's key), kept in ranking order as they change. Looking up, adding
// or changing an entry costs a hash look-up and a move in the rank index; the `n` best cost `n`
// steps.
template <class Entry>
class RankedEntries {
  // An entry in the rank index with its value beside it, so that a walk down the index reads
  // the entry itself only between equal values.
  struct Ranked {
    std::uint64_t value = 0;
    const Entry* entry = nullptr;
  };
  struct Rank {
    bool operator()(const Ranked& a, const Ranked& b) const {
      if (a.value != b.value) return a.value > b.value;
      if (ranks_before(*a.entry, *b.entry)) return true;
      if (ranks_before(*b.entry, *a.entry)) return false;
      return std::less<const Entry*>{}(a.entry, b.entry);  // an id stored under two keys still ranks once each
    }
  };
  using Index = std::set<Ranked, Rank>;
  struct Slot {
    Entry entry;
    typename Index::iterator rank;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using Map = std::unordered_map<std::string, Slot, Hash, std::equal_to<>>;

 public:
  RankedEntries() = default;
  RankedEntries(const RankedEntries& other) : entries_(other.entries_) { reindex(); }
  RankedEntries& operator=(const RankedEntries& other) {
    if (this != &other) {
      index_.clear();
      entries_ = other.entries_;
      reindex();
    }
    return *this;
  }
  RankedEntries(RankedEntries&&) noexcept = default;
  RankedEntries& operator=(RankedEntries&&) noexcept = default;

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  [[nodiscard]] const Entry* find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.entry;
  }

  // Changes the entry of `key`, made by `make()` first when there is none; its rank follows.
  template <class Make, class Change>
  const Entry& update(std::string_view key, Make&& make, Change&& change) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(key), Slot{std::forward<Make>(make)(), {}}).first;
      std::forward<Change>(change)(it->second.entry);
      it->second.rank = index_.insert(ranked(it->second.entry)).first;
      return it->second.entry;
    }
    auto node = index_.extract(it->second.rank);
    std::forward<Change>(change)(it->second.entry);
    node.value().value = rank_value(it->second.entry);
    it->second.rank = index_.insert(std::move(node)).position;
    return it->second.entry;
  }

  // Puts `entry` under `key`, replacing the one there.
  void assign(std::string_view key, Entry entry) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(key), Slot{std::move(entry), {}}).first;
      it->second.rank = index_.insert(ranked(it->second.entry)).first;
      return;
    }
    auto node = index_.extract(it->second.rank);
    it->second.entry = std::move(entry);
    node.value().value = rank_value(it->second.entry);
    it->second.rank = index_.insert(std::move(node)).position;
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  // Every entry with its key, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, slot] : entries_) f(key, slot.entry);
  }

  // The first `n` entries in ranking order.
  [[nodiscard]] std::vector<const Entry*> top(std::size_t n) const {
    std::vector<const Entry*> best;
    best.reserve(std::min(n, index_.size()));
    for (auto it = index_.begin(); it != index_.end() && best.size() < n; ++it) best.push_back(it->entry);
    return best;
  }

  friend bool operator==(const RankedEntries& a, const RankedEntries& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, slot] : a.entries_) {
      const Entry* other = b.find(key);
      if (!other || !(*other == slot.entry)) return false;
    }
    return true;
  }

 private:
  static Ranked ranked(const Entry& entry) { return Ranked{rank_value(entry), &entry}; }
  void reindex() {
    for (auto& [key, slot] : entries_) slot.rank = index_.insert(ranked(slot.entry)).first;
  }

  Map entries_;
  Index index_;
};

// One board. An empty board has neither best gift nor best combo and no liker or donor.
struct Board {
  std::optional<BestGift> top_gift;
  std::optional<BestCombo> top_combo;
  RankedEntries<Liker> likes;
  RankedEntries<Donor> donors;
  friend bool operator==(const Board&, const Board&) = default;
};

// The viewer of an event's user as the boards keep it.
[[nodiscard]] Viewer viewer_of(const ZezaUser& user);

// Applies one live event to a board; whether the board changed. Only events with a user count:
// a finished streak or a gift that does not streak (a count of 0 counts as one) sets the best
// gift and combo when strictly better and adds to its donor (gifts of 0 diamonds make no donor);
// a like adds its count to its liker. On a tie the record already there stays. Reads only the
// event's time and kind and its user's id, nick and picture.
bool apply_zeza_event(Board& board, const ZezaEvent& event);

// What a board reads of a live event that counts on it (a like, or a gift counted: not the middle
// of a streak), kept by the store for its saver to replay: the same changes as the event's.
struct BoardEvent {
  std::int64_t ts = 0;
  bool gift = false;
  std::uint32_t count = 0;  // the like's count, or the gift's (at least 1)
  std::uint32_t diamonds = 0;
  std::uint64_t gift_id = 0;
  std::string gift_name;
  Viewer viewer;
};
// The event as a board reads it; none for an event that never changes a board.
[[nodiscard]] std::optional<BoardEvent> board_event_of(const ZezaEvent& event);
// Applies a kept event as apply_zeza_event applies the event it was taken from.
bool apply_board_event(Board& board, const BoardEvent& event);

// The first `n` donors or likers in ranking order, as copies.
[[nodiscard]] std::vector<Donor> top_donors(const Board& board, std::size_t n);
[[nodiscard]] std::vector<Liker> top_likers(const Board& board, std::size_t n);

// The seven day boards of a week, in date order (days without a board left out), as one board:
// the best gift and combo by value, the earlier on a tie; likes and diamonds added up, a donor's
// dearest gift the dearer (the earlier day's on a tie); each viewer as first met.
[[nodiscard]] Board merge_week_boards(const std::vector<const Board*>& days);

// The parts of a board that an overlay shows, named by metric: "diamonds" (the top `rows`
// donors), "likes" (the top `rows` likers), "top_gift", "top_combo". Each named part of `excerpt`
// is replaced by the source's; the others stay as they are. An unknown metric is passed over.
void board_excerpt(const std::vector<std::string_view>& metrics, std::size_t rows, const Board& source, Board& excerpt);

// ---- Files -----------------------------------------------------------------------------------

// The live board's file, "zeza.json": the board, its account and its last activity.
struct ZezaFile {
  Board board;
  std::optional<std::string> owner;               // normalised account of the live
  std::optional<std::uint64_t> last_activity_ms;  // Unix ms of the last event or new live
};

// A board as its file holds it: two-space pretty JSON, keys top_gift, top_combo, likes, donors;
// the live board's file adds owner and last_activity_ms when they are known.
[[nodiscard]] std::string write_board(const Board& board);
[[nodiscard]] std::string write_zeza_file(const ZezaFile& file);
[[nodiscard]] std::string write_zeza_file(const Board& board, const std::optional<std::string>& owner,
                                          std::optional<std::uint64_t> last_activity_ms);

// Reads a day file's board, or the live board's file. `likes` is required; `donors` may be
// missing; the error says what is wrong (and where, for a text that is no JSON).
[[nodiscard]] std::expected<Board, std::string> parse_board(std::string_view text);
[[nodiscard]] std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text);

}  // namespace trovalen::stats
