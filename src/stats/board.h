// One statistics board, of the current live or of one calendar day: the period's most valuable
// single gift, its biggest combo, the likes of every viewer and the diamonds of every donor. The
// boards keep every viewer who liked or gave; the best likers and donors are also kept in rank
// order as they change, so that a reader asking for the few best rows of a board of tens of
// thousands of viewers reads only those rows.
#pragma once

#include "zeza_event.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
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

// Entries by viewer id (the map's key) with the best of them kept in ranking order as they
// change. Looking up, adding or changing an entry costs a hash look-up and, for an entry that is
// or becomes one of the `kTopKept` best, a move in a small sorted array; the `n` best cost `n`
// steps for `n` up to `kTopKept`, a pass over every entry beyond. Entries that rank the same by
// `ranks_before` go by their key, so that every order is total and repeatable.
template <class Entry>
class RankedEntries {
  struct Slot {
    Entry entry;
    mutable bool kept = false;  // among the kept best
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using Map = std::unordered_map<std::string, Slot, Hash, std::equal_to<>>;
  using Node = typename Map::value_type;
  // A kept entry with its value beside it, so that a search of the array reads the entry itself
  // only between equal values.
  struct Kept {
    std::uint64_t value = 0;
    const Node* node = nullptr;
  };

 public:
  // The most rows any live reader asks for (the overlays show ten), with room to spare.
  static constexpr std::size_t kTopKept = 32;

  RankedEntries() = default;
  // A copy ranks its own entries at its first `top()`.
  RankedEntries(const RankedEntries& other) : entries_(other.entries_), stale_(true) {}
  RankedEntries& operator=(const RankedEntries& other) {
    if (this != &other) {
      kept_.clear();
      entries_ = other.entries_;
      stale_ = true;
    }
    return *this;
  }
  // The map's nodes move with it, so the kept array still points at them.
  RankedEntries(RankedEntries&& other) noexcept
      : entries_(std::move(other.entries_)), kept_(std::move(other.kept_)), stale_(other.stale_) {
    other.clear();
  }
  RankedEntries& operator=(RankedEntries&& other) noexcept {
    if (this != &other) {
      entries_ = std::move(other.entries_);
      kept_ = std::move(other.kept_);
      stale_ = other.stale_;
      other.clear();
    }
    return *this;
  }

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
      it = entries_.emplace(std::string(key), Slot{std::forward<Make>(make)(), false}).first;
      std::forward<Change>(change)(it->second.entry);
      consider(*it);
      return it->second.entry;
    }
    const std::uint64_t before = rank_value(it->second.entry);
    std::forward<Change>(change)(it->second.entry);
    follow(*it, before);
    return it->second.entry;
  }

  // Puts `entry` under `key`, replacing the one there.
  void assign(std::string_view key, Entry entry) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(key), Slot{std::move(entry), false}).first;
      consider(*it);
      return;
    }
    const std::uint64_t before = rank_value(it->second.entry);
    it->second.entry = std::move(entry);
    follow(*it, before);
  }

  void clear() {
    kept_.clear();
    entries_.clear();
    stale_ = false;
  }

  // Every entry with its key, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, slot] : entries_) f(key, slot.entry);
  }

  // The first `n` entries in ranking order.
  [[nodiscard]] std::vector<const Entry*> top(std::size_t n) const {
    std::vector<const Entry*> best;
    std::lock_guard lock(top_mutex_);
    if (stale_) rebuild();
    if (n <= kept_.size() || kept_.size() == entries_.size()) {
      best.reserve(std::min(n, kept_.size()));
      for (std::size_t i = 0; i < kept_.size() && best.size() < n; ++i) best.push_back(&kept_[i].node->second.entry);
      return best;
    }
    // More rows than are kept: a partial sort of every entry.
    std::vector<Kept> all;
    all.reserve(entries_.size());
    for (const Node& node : entries_) all.push_back(kept_of(node));
    const auto last = all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()));
    std::partial_sort(all.begin(), last, all.end(), ranks_first);
    best.reserve(static_cast<std::size_t>(last - all.begin()));
    for (auto it = all.begin(); it != last; ++it) best.push_back(&it->node->second.entry);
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
  static Kept kept_of(const Node& node) { return Kept{rank_value(node.second.entry), &node}; }
  static bool ranks_first(const Kept& a, const Kept& b) {
    if (a.value != b.value) return a.value > b.value;
    const Entry& x = a.node->second.entry;
    const Entry& y = b.node->second.entry;
    if (ranks_before(x, y)) return true;
    if (ranks_before(y, x)) return false;
    return a.node->first < b.node->first;
  }

  // Every entry outside the array ranks after its last, and the array holds every entry while it
  // is not full; `stale_` says that this may no longer hold, until the next `top()` rebuilds it.

  // An entry not kept that was added or changed: it enters when it now ranks before the last kept.
  void consider(const Node& node) {
    if (stale_) return;
    const Kept entering = kept_of(node);
    if (kept_.size() == kTopKept) {
      if (!ranks_first(entering, kept_.back())) return;
      kept_.back().node->second.kept = false;
      kept_.pop_back();
    }
    if (kept_.capacity() < kTopKept) kept_.reserve(kTopKept);
    kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), entering, ranks_first), entering);
    node.second.kept = true;
  }

  // An entry that changed from the value `before`: moved within the array when it is kept.
  void follow(const Node& node, std::uint64_t before) {
    if (stale_) return;
    if (!node.second.kept) {
      consider(node);
      return;
    }
    auto at = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.node == &node; });
    kept_.erase(at);
    const Kept moved = kept_of(node);
    const auto to = kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), moved, ranks_first), moved);
    // Last of the array and not strictly higher than before (a lowered value, or a new nick at the
    // same value): an entry outside may now rank before it.
    if (to + 1 == kept_.end() && moved.value <= before && entries_.size() > kept_.size()) stale_ = true;
  }

  // One pass over every entry keeping the best in a heap, the worst kept on top.
  void rebuild() const {
    kept_.clear();
    kept_.reserve(kTopKept);
    for (const Node& node : entries_) {
      node.second.kept = false;
      const Kept candidate = kept_of(node);
      if (kept_.size() < kTopKept) {
        kept_.push_back(candidate);
        std::push_heap(kept_.begin(), kept_.end(), ranks_first);
      } else if (ranks_first(candidate, kept_.front())) {
        std::pop_heap(kept_.begin(), kept_.end(), ranks_first);
        kept_.back() = candidate;
        std::push_heap(kept_.begin(), kept_.end(), ranks_first);
      }
    }
    std::sort_heap(kept_.begin(), kept_.end(), ranks_first);
    for (const Kept& kept : kept_) kept.node->second.kept = true;
    stale_ = false;
  }

  Map entries_;
  mutable std::vector<Kept> kept_;
  mutable bool stale_ = false;
  // Readers of one board may share it: the rebuild a `top()` does is theirs one at a time.
  mutable std::mutex top_mutex_;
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
