#include "points/rank_index.h"

#include "base/saturating.h"

#include <algorithm>

namespace trovalen::points {

bool RankIndex::Before::operator()(const Place& a, const Place& b) const noexcept {
  if (a.points != b.points) return a.points > b.points;
  if (a.nick != b.nick) {
    if (const int c = SharedText::view_of(a.nick).compare(SharedText::view_of(b.nick)); c != 0) return c < 0;
  }
  if (a.id != b.id) {
    if (const int c = SharedText::view_of(a.id).compare(SharedText::view_of(b.id)); c != 0) return c < 0;
  }
  return a.key != b.key && SharedText::view_of(a.key) < SharedText::view_of(b.key);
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

void RankIndex::insert_place(const Place& place) {
  if (blocks_.empty()) {
    blocks_.emplace_back().push_back(place);
    return;
  }
  const std::size_t at = block_of(place);
  std::vector<Place>& block = blocks_[at];
  block.insert(std::lower_bound(block.begin(), block.end(), place, Before{}), place);
  if (block.size() <= 2 * kBlock) return;
  std::vector<Place> upper(block.begin() + kBlock, block.end());
  block.resize(kBlock);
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
      Held& held = it->second;
      held.points = added ? entry.points : add_saturating(held.points, entry.points);
      held.nick = entry.nick;
      held.id = entry.id;
    });
  }
  std::vector<Place> ordered;
  ordered.reserve(places_.size());
  for (const auto& [key, held] : places_) ordered.push_back(place_of(key, held));
  std::sort(ordered.begin(), ordered.end(), Before{});
  for (std::size_t from = 0; from < ordered.size(); from += kBlock) {
    const std::size_t to = std::min(ordered.size(), from + kBlock);
    blocks_.emplace_back(ordered.begin() + static_cast<std::ptrdiff_t>(from),
                         ordered.begin() + static_cast<std::ptrdiff_t>(to));
  }
  note_versions(boards);
}

std::optional<RankIndex::Held> RankIndex::held_on(const SharedText& key, Boards boards) {
  std::optional<Held> held;
  for (const PointsBoard* board : boards) {
    const BoardEntry* entry = board->find(key);
    if (!entry) continue;
    if (!held) held.emplace();
    held->points = add_saturating(held->points, entry->points);
    held->nick = entry->nick;
    held->id = entry->id;
  }
  return held;
}

void RankIndex::refresh(std::string_view key, Boards boards) {
  const auto found = places_.find(key);
  std::optional<SharedText> shared;
  if (found != places_.end()) {
    shared = found->first;
    // The place goes before its holder: its slots name texts the holder keeps.
    erase_place(place_of(found->first, found->second));
    places_.erase(found);
  } else {
    shared = SharedText::find(key);
  }
  if (shared) {
    if (std::optional<Held> held = held_on(*shared, boards)) {
      const auto [it, added] = places_.emplace(*shared, std::move(*held));
      insert_place(place_of(it->first, it->second));
    }
  }
  note_versions(boards);
}

std::optional<std::uint32_t> RankIndex::rank(std::string_view key) const {
  const auto found = places_.find(key);
  if (found == places_.end() || found->second.points == 0) return std::nullopt;
  // The entries strictly before this one but for their keys: an equal entry under another key is
  // not ahead.
  Place probe = place_of(found->first, found->second);
  probe.key = 0;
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
      if (at++ >= from) keys.push_back(places_.find(SharedText::view_of(place.key))->first);
    }
  }
  return keys;
}

}  // namespace trovalen::points
