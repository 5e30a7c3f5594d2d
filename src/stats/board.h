// One statistics board, of the current live or of one calendar day: the period's most valuable
// single gift, its biggest combo, the likes of every viewer and the diamonds of every donor. The
// boards keep every viewer who liked or gave; the best likers and donors are also kept in rank
// order as they change, so that a reader asking for the few best rows of a board of tens of
// thousands of viewers reads only those rows.
#pragma once

#include "base/json.h"
#include "base/shared_text.h"
#include "live_records/zeza_event.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

// ---- How a board keeps its entries ------------------------------------------------------------

// A viewer as a board keeps it: the texts shared with every other board and store that shows
// them (a viewer on the live, today's and the week's boards is one copy of each text).
struct SharedViewer {
  SharedText id;
  SharedText nick;
  SharedText avatar;  // meaningful when has_avatar
  bool has_avatar = false;

  template <class User>
  [[nodiscard]] static SharedViewer of(const User& user) {
    SharedViewer viewer{SharedText(user.id), SharedText(user.nick), {}, user.avatar.has_value()};
    if (user.avatar) viewer.avatar = SharedText(*user.avatar);
    return viewer;
  }
  // The viewer made the user's: each text taken only when it differs, so that the usual event of
  // a viewer already on the board takes none.
  template <class User>
  void refresh(const User& user) {
    if (id.view() != user.id) id = SharedText(user.id);
    if (nick.view() != user.nick) nick = SharedText(user.nick);
    if (user.avatar) {
      if (!has_avatar || avatar.view() != *user.avatar) avatar = SharedText(*user.avatar);
      has_avatar = true;
    } else if (has_avatar) {
      avatar = SharedText();
      has_avatar = false;
    }
  }
  [[nodiscard]] Viewer viewer() const;
  friend bool operator==(const SharedViewer&, const SharedViewer&) = default;
};

struct StoredGift {
  std::uint64_t id = 0;
  SharedText name;
  std::uint32_t diamonds = 0;
  [[nodiscard]] static StoredGift of(const GiftRef& gift) { return {gift.id, SharedText(gift.name), gift.diamonds}; }
  [[nodiscard]] GiftRef gift() const { return {id, name.str(), diamonds}; }
  friend bool operator==(const StoredGift&, const StoredGift&) = default;
};

struct StoredLiker {
  SharedViewer viewer;
  std::uint64_t likes = 0;
  friend bool operator==(const StoredLiker&, const StoredLiker&) = default;
};

struct StoredDonor {
  SharedViewer viewer;
  std::uint64_t diamonds = 0;
  std::optional<StoredGift> best;
  friend bool operator==(const StoredDonor&, const StoredDonor&) = default;
};

[[nodiscard]] inline std::uint64_t rank_value(const Liker& liker) { return liker.likes; }
[[nodiscard]] inline std::uint64_t rank_value(const Donor& donor) { return donor.diamonds; }
[[nodiscard]] inline std::uint64_t rank_value(const StoredLiker& liker) { return liker.likes; }
[[nodiscard]] inline std::uint64_t rank_value(const StoredDonor& donor) { return donor.diamonds; }

// The ranking order of likers and donors: the value, largest first; then the nick, then the
// viewer id, compared byte by byte, smaller first.
template <class Entry>
[[nodiscard]] bool ranks_before(const Entry& a, const Entry& b) {
  if (rank_value(a) != rank_value(b)) return rank_value(a) > rank_value(b);
  if constexpr (requires { a.viewer.nick.view(); }) {
    if (a.viewer.nick != b.viewer.nick) return a.viewer.nick.view() < b.viewer.nick.view();
    return a.viewer.id.view() < b.viewer.id.view();
  } else {
    if (a.viewer.nick != b.viewer.nick) return a.viewer.nick < b.viewer.nick;
    return a.viewer.id < b.viewer.id;
  }
}

// How an entry is kept and given back.
template <class Entry>
struct EntryForm;
template <>
struct EntryForm<Liker> {
  using Stored = StoredLiker;
  static StoredLiker store(const Liker& liker) { return {SharedViewer::of(liker.viewer), liker.likes}; }
  static Liker give(const StoredLiker& stored) { return {stored.viewer.viewer(), stored.likes}; }
};
template <>
struct EntryForm<Donor> {
  using Stored = StoredDonor;
  static StoredDonor store(const Donor& donor) {
    StoredDonor stored{SharedViewer::of(donor.viewer), donor.diamonds, std::nullopt};
    if (donor.best) stored.best = StoredGift::of(*donor.best);
    return stored;
  }
  static Donor give(const StoredDonor& stored) {
    Donor donor{stored.viewer.viewer(), stored.diamonds, std::nullopt};
    if (stored.best) donor.best = stored.best->gift();
    return donor;
  }
};

// Entries by viewer id (the map's key) with the best of them kept in ranking order as they
// change. Looking up, adding or changing an entry costs a hash look-up and, for an entry that is
// or becomes one of the `kTopKept` best, a move in a small sorted array; the `n` best cost `n`
// steps for `n` up to `kTopKept`, a pass over every entry beyond. Entries that rank the same by
// `ranks_before` go by their key, so that every order is total and repeatable. The entries are
// kept in their shared form (Stored) and given back as copies (Entry); the keys changed since the
// changes were last taken are noted, for the store's change log.
template <class Entry>
class RankedEntries {
 public:
  using Stored = typename EntryForm<Entry>::Stored;

 private:
  struct Slot {
    Stored entry;
    mutable bool kept = false;  // among the kept best
    // The entry is new or its viewer changed since the changes were last taken: its record
    // carries the viewer (else its counts only).
    bool viewer_noted = false;
  };
  using Map = boost::unordered_flat_map<SharedText, Slot, SharedTextContentHash, SharedTextContentEqual>;
  // A kept entry with its value beside it, so that a search of the array reads the entry itself
  // only between equal values.
  struct Kept {
    std::uint64_t value = 0;
    SharedText key;
  };

 public:
  // The most rows any live reader asks for (the overlays show ten), with room to spare.
  static constexpr std::size_t kTopKept = 32;

  RankedEntries() = default;
  // A copy ranks its own entries at its first `top()`.
  RankedEntries(const RankedEntries& other)
      : entries_(other.entries_), changed_(other.changed_), cleared_(other.cleared_), stale_(true) {}
  RankedEntries& operator=(const RankedEntries& other) {
    if (this != &other) {
      kept_.clear();
      entries_ = other.entries_;
      changed_ = other.changed_;
      cleared_ = other.cleared_;
      stale_ = true;
    }
    return *this;
  }
  RankedEntries(RankedEntries&& other) noexcept
      : entries_(std::move(other.entries_)),
        kept_(std::move(other.kept_)),
        changed_(std::move(other.changed_)),
        cleared_(other.cleared_),
        stale_(other.stale_) {
    other.clear();
  }
  RankedEntries& operator=(RankedEntries&& other) noexcept {
    if (this != &other) {
      entries_ = std::move(other.entries_);
      kept_ = std::move(other.kept_);
      changed_ = std::move(other.changed_);
      cleared_ = other.cleared_;
      stale_ = other.stale_;
      other.clear();
    }
    return *this;
  }

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  // A copy of the entry of `key`.
  [[nodiscard]] std::optional<Entry> find(std::string_view key) const {
    const Stored* stored = find_stored(key);
    if (!stored) return std::nullopt;
    return EntryForm<Entry>::give(*stored);
  }
  [[nodiscard]] const Stored* find_stored(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.entry;
  }

  // Changes the entry of `key` through a copy, made by `make()` first when there is none; its
  // rank follows.
  template <class Make, class Change>
  void update(std::string_view key, Make&& make, Change&& change) {
    update_stored(
        key, [&] { return EntryForm<Entry>::store(std::forward<Make>(make)()); },
        [&](Stored& stored) {
          Entry entry = EntryForm<Entry>::give(stored);
          std::forward<Change>(change)(entry);
          stored = EntryForm<Entry>::store(entry);
        });
  }
  // The same on the entry as it is kept: what the live path uses, taking no copy.
  template <class Make, class Change>
  const Stored& update_stored(std::string_view key, Make&& make, Change&& change) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(SharedText(key), Slot{std::forward<Make>(make)(), false, true}).first;
      std::forward<Change>(change)(it->second.entry);
      note(it->first);
      consider(*it);
      return it->second.entry;
    }
    const std::uint64_t before = rank_value(it->second.entry);
    const ViewerSlots viewer_before = viewer_slots(it->second.entry);
    std::forward<Change>(change)(it->second.entry);
    if (!(viewer_slots(it->second.entry) == viewer_before)) it->second.viewer_noted = true;
    note(it->first);
    follow(*it, before);
    return it->second.entry;
  }

  // Puts `entry` under `key`, replacing the one there.
  void assign(std::string_view key, const Entry& entry) { assign_stored(key, EntryForm<Entry>::store(entry)); }
  void assign_stored(std::string_view key, Stored entry) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(SharedText(key), Slot{std::move(entry), false, true}).first;
      note(it->first);
      consider(*it);
      return;
    }
    const std::uint64_t before = rank_value(it->second.entry);
    it->second.entry = std::move(entry);
    it->second.viewer_noted = true;
    note(it->first);
    follow(*it, before);
  }
  // The same while a file is read: not a change.
  void assign_read(std::string_view key, Stored entry) { assign_read(SharedText(key), std::move(entry)); }
  void assign_read(SharedText key, Stored entry) {
    entries_.insert_or_assign(std::move(key), Slot{std::move(entry), false});
    stale_ = true;
  }

  void clear() {
    kept_.clear();
    entries_.clear();
    changed_.clear();
    cleared_ = true;
    stale_ = false;
  }

  // Every entry with its key, in no particular order, as copies.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, slot] : entries_) f(key.str(), EntryForm<Entry>::give(slot.entry));
  }
  // Every entry as it is kept: f(const SharedText& key, const Stored& entry).
  template <class F>
  void for_each_stored(F&& f) const {
    for (const auto& [key, slot] : entries_) f(key, slot.entry);
  }

  // The first `n` entries in ranking order, as copies.
  [[nodiscard]] std::vector<Entry> top(std::size_t n) const {
    std::vector<Entry> best;
    for (const Stored* stored : top_stored(n)) best.push_back(EntryForm<Entry>::give(*stored));
    return best;
  }
  // The same as they are kept; valid until the next change.
  [[nodiscard]] std::vector<const Stored*> top_stored(std::size_t n) const {
    std::vector<const Stored*> best;
    std::lock_guard lock(top_mutex_);
    if (stale_) rebuild();
    if (n <= kept_.size() || kept_.size() == entries_.size()) {
      best.reserve(std::min(n, kept_.size()));
      for (std::size_t i = 0; i < kept_.size() && best.size() < n; ++i) best.push_back(&at(kept_[i].key).entry);
      return best;
    }
    // More rows than are kept: a partial sort of every entry.
    std::vector<const typename Map::value_type*> all;
    all.reserve(entries_.size());
    for (const auto& node : entries_) all.push_back(&node);
    const auto last = all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()));
    std::partial_sort(all.begin(), last, all.end(), [](const auto* a, const auto* b) { return node_first(*a, *b); });
    best.reserve(static_cast<std::size_t>(last - all.begin()));
    for (auto it = all.begin(); it != last; ++it) best.push_back(&(*it)->second.entry);
    return best;
  }

  // What changed since the changes were last taken: everything when `cleared` (the entries were
  // emptied or made anew, then the `keys` given again), else the entries of `keys`.
  struct Changes {
    bool cleared = false;
    std::vector<SharedText> keys;
    // Beside each key: whether the entry is new or its viewer changed (else only its counts).
    std::vector<bool> viewer_changed;
  };
  [[nodiscard]] Changes take_changes() {
    Changes changes{std::exchange(cleared_, false), {}, {}};
    changes.keys.reserve(changed_.size());
    changes.viewer_changed.reserve(changed_.size());
    for (const SharedText& key : changed_) {
      changes.keys.push_back(key);
      auto it = entries_.find(key);
      changes.viewer_changed.push_back(it == entries_.end() || std::exchange(it->second.viewer_noted, false));
    }
    changed_.clear();
    return changes;
  }
  // The entries are as their file holds them.
  void mark_saved() {
    cleared_ = false;
    for (const SharedText& key : changed_) {
      if (auto it = entries_.find(key); it != entries_.end()) it->second.viewer_noted = false;
    }
    changed_.clear();
  }
  [[nodiscard]] bool changed() const { return cleared_ || !changed_.empty(); }

  friend bool operator==(const RankedEntries& a, const RankedEntries& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, slot] : a.entries_) {
      const Stored* other = b.find_stored(key.view());
      if (!other || !(*other == slot.entry)) return false;
    }
    return true;
  }

 private:
  using Node = typename Map::value_type;

  // What tells an entry's viewer apart, compared before and after a change without copying it.
  using ViewerSlots = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, bool>;
  static ViewerSlots viewer_slots(const Stored& entry) {
    return {entry.viewer.id.slot(), entry.viewer.nick.slot(), entry.viewer.has_avatar ? entry.viewer.avatar.slot() : 0,
            entry.viewer.has_avatar};
  }

  const Slot& at(const SharedText& key) const { return entries_.find(key)->second; }
  Slot& at(const SharedText& key) { return entries_.find(key)->second; }

  static bool node_first(const Node& a, const Node& b) {
    if (rank_value(a.second.entry) != rank_value(b.second.entry))
      return rank_value(a.second.entry) > rank_value(b.second.entry);
    if (ranks_before(a.second.entry, b.second.entry)) return true;
    if (ranks_before(b.second.entry, a.second.entry)) return false;
    return a.first.view() < b.first.view();
  }
  bool ranks_first(const Kept& a, const Kept& b) const {
    if (a.value != b.value) return a.value > b.value;
    const Stored& x = at(a.key).entry;
    const Stored& y = at(b.key).entry;
    if (ranks_before(x, y)) return true;
    if (ranks_before(y, x)) return false;
    return a.key.view() < b.key.view();
  }
  static Kept kept_of(const Node& node) { return Kept{rank_value(node.second.entry), node.first}; }

  void note(const SharedText& key) { changed_.insert(key); }

  // Every entry outside the array ranks after its last, and the array holds every entry while it
  // is not full; `stale_` says that this may no longer hold, until the next `top()` rebuilds it.

  // An entry not kept that was added or changed: it enters when it now ranks before the last kept.
  void consider(Node& node) {
    if (stale_) return;
    const Kept entering = kept_of(node);
    const auto first = [this](const Kept& a, const Kept& b) { return ranks_first(a, b); };
    if (kept_.size() == kTopKept) {
      if (!ranks_first(entering, kept_.back())) return;
      at(kept_.back().key).kept = false;
      kept_.pop_back();
    }
    if (kept_.capacity() < kTopKept) kept_.reserve(kTopKept);
    kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), entering, first), entering);
    node.second.kept = true;
  }

  // An entry that changed from the value `before`: moved within the array when it is kept.
  void follow(Node& node, std::uint64_t before) {
    if (stale_) return;
    if (!node.second.kept) {
      consider(node);
      return;
    }
    auto at_kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.key == node.first; });
    kept_.erase(at_kept);
    const Kept moved = kept_of(node);
    const auto first = [this](const Kept& a, const Kept& b) { return ranks_first(a, b); };
    const auto to = kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), moved, first), moved);
    // Last of the array and not strictly higher than before (a lowered value, or a new nick at the
    // same value): an entry outside may now rank before it.
    if (to + 1 == kept_.end() && moved.value <= before && entries_.size() > kept_.size()) stale_ = true;
  }

  // One pass over every entry keeping the best in a heap, the worst kept on top.
  void rebuild() const {
    kept_.clear();
    kept_.reserve(kTopKept);
    std::vector<const Node*> heap;
    heap.reserve(kTopKept);
    const auto first = [](const Node* a, const Node* b) { return node_first(*a, *b); };
    for (const Node& node : entries_) {
      node.second.kept = false;
      if (heap.size() < kTopKept) {
        heap.push_back(&node);
        std::push_heap(heap.begin(), heap.end(), first);
      } else if (node_first(node, *heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), first);
        heap.back() = &node;
        std::push_heap(heap.begin(), heap.end(), first);
      }
    }
    std::sort_heap(heap.begin(), heap.end(), first);
    for (const Node* node : heap) {
      node->second.kept = true;
      kept_.push_back(kept_of(*node));
    }
    stale_ = false;
  }

  Map entries_;
  mutable std::vector<Kept> kept_;
  boost::unordered_flat_set<SharedText, SharedTextHash> changed_;
  bool cleared_ = true;  // new entries replace whatever their file held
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
  // The best gift or combo changed since the changes were last taken (for the change log).
  bool tops_changed = false;

  // The board is as its file holds it (just read, or written whole): no change noted.
  void mark_saved();
  friend bool operator==(const Board& a, const Board& b) {
    return a.top_gift == b.top_gift && a.top_combo == b.top_combo && a.likes == b.likes && a.donors == b.donors;
  }
};

// The viewer of an event's user as the boards keep it.
[[nodiscard]] Viewer viewer_of(const ZezaUser& user);

// Applies one live event to a board; whether the board changed. Only events with a user count:
// a finished streak or a gift that does not streak (a count of 0 counts as one) sets the best
// gift and combo when strictly better and adds to its donor (gifts of 0 diamonds make no donor);
// a like adds its count to its liker. On a tie the record already there stays. Reads only the
// event's time and kind and its user's id, nick and picture.
bool apply_zeza_event(Board& board, const ZezaEvent& event);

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

// The entries of a board copied to be written out of the store's lock: the handles of their
// texts, which a pin keeps readable.
struct RawViewer {
  std::uint32_t id = 0;
  std::uint32_t nick = 0;
  std::uint32_t avatar = 0;
  bool has_avatar = false;
  [[nodiscard]] static RawViewer of(const SharedViewer& viewer);
};
struct RawLiker {
  std::uint32_t key = 0;
  RawViewer viewer;
  std::uint64_t likes = 0;
  bool counts_only = false;  // a change record gives the count alone: the viewer is as logged
  [[nodiscard]] static RawLiker of(const SharedText& key, const StoredLiker& liker);
};
struct RawDonor {
  std::uint32_t key = 0;
  RawViewer viewer;
  std::uint64_t diamonds = 0;
  bool has_best = false;
  std::uint64_t best_id = 0;
  std::uint32_t best_name = 0;
  std::uint32_t best_diamonds = 0;
  bool counts_only = false;  // a change record gives the diamonds and best gift alone
  [[nodiscard]] static RawDonor of(const SharedText& key, const StoredDonor& donor);
};

// A whole board so copied: a copy of the handles of every entry, so that a save holds the store's
// lock briefly and writes the text after, byte for byte what the board itself would write.
struct BoardSnapshot {
  explicit BoardSnapshot(const Board& board);
  std::shared_ptr<const SharedText::Pin> pin;
  std::optional<BestGift> top_gift;
  std::optional<BestCombo> top_combo;
  std::vector<RawLiker> likes;
  std::vector<RawDonor> donors;
};

// A board as its file holds it: two-space pretty JSON, keys top_gift, top_combo, likes, donors;
// the live board's file adds owner and last_activity_ms when they are known.
[[nodiscard]] std::string write_board(const Board& board);
[[nodiscard]] std::string write_board(const BoardSnapshot& board);
[[nodiscard]] std::string write_zeza_file(const ZezaFile& file);
[[nodiscard]] std::string write_zeza_file(const Board& board, const std::optional<std::string>& owner,
                                          std::optional<std::uint64_t> last_activity_ms);
[[nodiscard]] std::string write_zeza_file(const BoardSnapshot& board, const std::optional<std::string>& owner,
                                          std::optional<std::uint64_t> last_activity_ms);
// The same texts laid out into a writer (a file written as they are laid out).
void lay_out_board(json::Writer& out, const BoardSnapshot& board);
void lay_out_zeza_file(json::Writer& out, const BoardSnapshot& board, const std::optional<std::string>& owner,
                       std::optional<std::uint64_t> last_activity_ms);

// ---- Change records ----------------------------------------------------------------------------

// A board's changes since they were last taken, copied under the store's lock (the texts pinned)
// to be turned into the records of its change log out of it: the emptied parts, the best gift
// and combo when they changed, and each changed liker and donor as it is now.
struct BoardChanges {
  std::shared_ptr<const SharedText::Pin> pin;
  bool likes_cleared = false;
  bool donors_cleared = false;
  bool tops = false;
  std::optional<BestGift> top_gift;
  std::optional<BestCombo> top_combo;
  std::vector<RawLiker> likes;
  std::vector<RawDonor> donors;
};
// Takes the board's changes (its notes start again empty).
[[nodiscard]] BoardChanges take_board_changes(Board& board);
[[nodiscard]] std::vector<std::string> board_change_records(const BoardChanges& changes);
// The live board's account and last activity, as one record.
[[nodiscard]] std::string zeza_facts_record(const std::optional<std::string>& owner,
                                            std::optional<std::uint64_t> last_activity_ms);
// Applies one record of a board's change log (and of the live board's facts, when given); the
// error for a record that does not read.
[[nodiscard]] std::expected<void, std::string> apply_board_record(Board& board, std::string_view record,
                                                                  ZezaFile* facts = nullptr);

// Reads a day file's board, or the live board's file. `likes` is required; `donors` may be
// missing; the error says what is wrong (and where, for a text that is no JSON).
[[nodiscard]] std::expected<Board, std::string> parse_board(std::string_view text);
[[nodiscard]] std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text);

// The same in one pass over the text, for a file in the form the boards write (each key once,
// nothing else): none for any other text, which the two above read the long way. For every text
// it reads, the board is the one the long way gives.
[[nodiscard]] std::optional<Board> read_board_in_one_pass(std::string_view text);
[[nodiscard]] std::optional<ZezaFile> read_zeza_file_in_one_pass(std::string_view text);
// The long way alone: the document, then its mapping (what the two readers above fall back on).
[[nodiscard]] std::expected<Board, std::string> parse_board_through_document(std::string_view text);
[[nodiscard]] std::expected<ZezaFile, std::string> parse_zeza_file_through_document(std::string_view text);

}  // namespace trovalen::stats
