#include "points/rank_index.h"

#include "base/saturating.h"

#include <algorithm>

namespace trovalen::points {

bool RankIndex::Before::operator()(const Place& a, const Place& b) const noexcept {
  if (a.points != b.points) return a.points > b.points;
  if (a.nick != b.nick) {
    if (const int c = a.nick.view().compare(b.nick.view()); c != 0) return c < 0;
  }
  if (a.id != b.id) {
    if (const int c = a.id.view().compare(b.id.view()); c != 0) return c < 0;
  }
  return a.key != b.key && a.key.view() < b.key.view();
}

bool RankIndex::follows(Boards boards) const {
  if (!built_ || boards.size() != versions_.size()) return false;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (boards[i]->version() != versions_[i]) return false;
  }
  return true;
}

void RankIndex::note_versions(Boards boards) {
  versions_.clear();
  for (const PointsBoard* board : boards) versions_.push_back(board->version());
  built_ = true;
}

std::size_t RankIndex::block_of(const Place& place) const {
  const auto found = std::partition_point(
      blocks_.begin(), blocks_.end(), [&](const std::vector<Place>& block) { return Before{}(block.back(), place); });
  if (found == blocks_.end()) return blocks_.empty() ? 0 : blocks_.size() - 1;
  return static_cast<std::size_t>(found - blocks_.begin());
}

void RankIndex::insert_place(Place place) {
  if (blocks_.empty()) {
    blocks_.emplace_back().push_back(std::move(place));
    return;
  }
  const std::size_t at = block_of(place);
  std::vector<Place>& block = blocks_[at];
  block.insert(std::lower_bound(block.begin(), block.end(), place, Before{}), std::move(place));
  if (block.size() <= 2 * kBlock) return;
  std::vector<Place> upper(std::make_move_iterator(block.begin() + kBlock), std::make_move_iterator(block.end()));
  block.erase(block.begin() + kBlock, block.end());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(upper));
}

void RankIndex::erase_place(const Place& place) {
  if (blocks_.empty()) return;
  const std::size_t at = block_of(place);
  std::vector<Place>& block = blocks_[at];
  const auto found = std::lower_bound(block.begin(), block.end(), place, Before{});
  if (found == block.end() || Before{}(place, *found)) return;
  block.erase(found);
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::size_t RankIndex::count_before(const Place& probe) const {
  if (blocks_.empty()) return 0;
  const std::size_t at = block_of(probe);
  std::size_t count = 0;
  for (std::size_t i = 0; i < at; ++i) count += blocks_[i].size();
  const std::vector<Place>& block = blocks_[at];
  return count +
         static_cast<std::size_t>(std::lower_bound(block.begin(), block.end(), probe, Before{}) - block.begin());
}

void RankIndex::rebuild(Boards boards) {
  blocks_.clear();
  places_.clear();
  for (const PointsBoard* board : boards) {
    board->for_each([&](const SharedText& key, const BoardEntry& entry) {
      auto [it, added] = places_.try_emplace(key);
      Place& place = it->second;
      place.points = added ? entry.points : add_saturating(place.points, entry.points);
      place.nick = entry.nick;
      place.id = entry.id;
      if (added) place.key = key;
    });
  }
  std::vector<Place> ordered;
  ordered.reserve(places_.size());
  for (const auto& [key, place] : places_) ordered.push_back(place);
  std::sort(ordered.begin(), ordered.end(), Before{});
  for (std::size_t from = 0; from < ordered.size(); from += kBlock) {
    const std::size_t to = std::min(ordered.size(), from + kBlock);
    blocks_.emplace_back(std::make_move_iterator(ordered.begin() + static_cast<std::ptrdiff_t>(from)),
                         std::make_move_iterator(ordered.begin() + static_cast<std::ptrdiff_t>(to)));
  }
  note_versions(boards);
}

std::optional<RankIndex::Place> RankIndex::place_on(const SharedText& key, Boards boards) {
  std::optional<Place> place;
  for (const PointsBoard* board : boards) {
    const BoardEntry* entry = board->find(key);
    if (!entry) continue;
    if (!place) place.emplace(Place{0, {}, {}, key});
    place->points = add_saturating(place->points, entry->points);
    place->nick = entry->nick;
    place->id = entry->id;
  }
  return place;
}

void RankIndex::refresh(std::string_view key, Boards boards) {
  const auto found = places_.find(key);
  std::optional<SharedText> shared;
  if (found != places_.end()) {
    shared = found->first;
    erase_place(found->second);
    places_.erase(found);
  } else {
    shared = SharedText::find(key);
  }
  if (shared) {
    if (std::optional<Place> place = place_on(*shared, boards)) {
      insert_place(*place);
      places_.emplace(*shared, std::move(*place));
    }
  }
  note_versions(boards);
}

std::optional<std::uint32_t> RankIndex::rank(std::string_view key) const {
  const auto found = places_.find(key);
  if (found == places_.end() || found->second.points == 0) return std::nullopt;
  const Place& mine = found->second;
  // The entries strictly before this one but for their keys: an equal entry under another key is
  // not ahead.
  const Place probe{mine.points, mine.nick, mine.id, SharedText()};
  return static_cast<std::uint32_t>(count_before(probe) + 1);
}

std::vector<SharedText> RankIndex::keys_from(std::size_t from) const {
  std::vector<SharedText> keys;
  std::size_t at = 0;
  for (const std::vector<Place>& block : blocks_) {
    if (at + block.size() <= from) {
      at += block.size();
      continue;
    }
    for (const Place& place : block) {
      if (at++ >= from) keys.push_back(place.key);
    }
  }
  return keys;
}

}  // namespace trovalen::points
