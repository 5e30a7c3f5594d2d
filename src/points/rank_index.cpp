#include "points/rank_index.h"

#include "base/saturating.h"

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

void RankIndex::rebuild(Boards boards) {
  tree_.clear();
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
  for (const auto& [key, place] : places_) tree_.insert(place);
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
    tree_.erase(found->second);
    places_.erase(found);
  } else {
    shared = SharedText::find(key);
  }
  if (shared) {
    if (std::optional<Place> place = place_on(*shared, boards)) {
      tree_.insert(*place);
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
  return static_cast<std::uint32_t>(tree_.order_of_key(probe) + 1);
}

std::vector<SharedText> RankIndex::keys_from(std::size_t from) const {
  std::vector<SharedText> keys;
  if (from >= tree_.size()) return keys;
  keys.reserve(tree_.size() - from);
  for (auto it = tree_.find_by_order(from); it != tree_.end(); ++it) keys.push_back(it->key);
  return keys;
}

}  // namespace trovalen::points
