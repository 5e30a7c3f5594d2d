// A viewer's place on a board, or on the week's boards added up, without walking them: the
// entries in the boards' ranking order, in sorted blocks of a few hundred (a place is found by two
// binary searches and counted by adding the sizes of the blocks before it). The awards keep it in
// step with the boards; any other change (an edit, a reset, a day read, a new day) leaves it
// behind, and the next rank makes it again from the boards, once (one walk and one sort).
#pragma once

#include "base/shared_text.h"
#include "points/board.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace trovalen::points {

class RankIndex {
 public:
  using Boards = std::span<const PointsBoard* const>;

  // Whether the index holds these boards as they are now (the same boards, in the same order, each
  // unchanged since the index last followed it).
  [[nodiscard]] bool follows(Boards boards) const;
  // Made again from the boards: one walk of each. Several boards are added up, each key with the
  // viewer of the last board it is on.
  void rebuild(Boards boards);
  // After a change of the entry of `key` alone on boards the index followed just before it: the
  // entry taken again from the boards, and the index follows them again.
  void refresh(std::string_view key, Boards boards);
  // 1 + the number of entries that rank before the entry of `key`; none without an entry or
  // without points.
  [[nodiscard]] std::optional<std::uint32_t> rank(std::string_view key) const;
  // The keys of the entries from place `from` (counted from 0) to the end, in ranking order.
  [[nodiscard]] std::vector<SharedText> keys_from(std::size_t from) const;
  [[nodiscard]] std::size_t size() const { return places_.size(); }
  // Whether it was ever made (an index never asked for costs the writers nothing).
  [[nodiscard]] bool built() const { return built_; }

 private:
  // What the index keeps of an entry: its points and viewer (the key is the table's).
  struct Held {
    std::uint64_t points = 0;
    SharedText nick;
    SharedText id;
  };
  // A place in the blocks: the points and the slots of the texts that `places_` holds (plain
  // numbers, so that moving places along a block touches no holder count).
  struct Place {
    std::uint64_t points = 0;
    std::uint32_t nick = 0;
    std::uint32_t id = 0;
    std::uint32_t key = 0;  // last, so that a place without a key comes before every equal entry
  };
  struct Before {
    bool operator()(const Place& a, const Place& b) const noexcept;
  };
  // The blocks hold this many places after a rebuild, and are split in two above twice as many.
  static constexpr std::size_t kBlock = 256;

  [[nodiscard]] static Place place_of(const SharedText& key, const Held& held) {
    return Place{held.points, held.nick.slot(), held.id.slot(), key.slot()};
  }
  // What `key` holds on the boards, none when it is on none of them.
  [[nodiscard]] static std::optional<Held> held_on(const SharedText& key, Boards boards);
  // The block where `place` is or would go: the first whose last place is not before it.
  [[nodiscard]] std::size_t block_of(const Place& place) const;
  void insert_place(const Place& place);
  void erase_place(const Place& place);
  // The number of places before `probe`.
  [[nodiscard]] std::size_t count_before(const Place& probe) const;
  void note_versions(Boards boards);

  boost::unordered_flat_map<SharedText, Held, SharedTextContentHash, SharedTextContentEqual> places_;
  std::vector<std::vector<Place>> blocks_;  // in ranking order, none empty
  std::vector<std::uint64_t> versions_;     // of the boards followed, in their order
  bool built_ = false;
};

}  // namespace trovalen::points
