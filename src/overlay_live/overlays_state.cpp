#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_live {

OverlaysState::OverlaysState(std::shared_ptr<const overlay_store::OverlayStores> stores,
                             std::shared_ptr<const Clock> clock, std::uint64_t hash_seed)
    : stores(std::move(stores)),
      clock(std::move(clock)),
      hash_seed(hash_seed),
      live(LiveData(hash_seed)),
      dock(hash_seed, ~hash_seed),
      statuses(this->stores->state.games, this->stores->game_statuses),
      random_source(std::make_unique<SystemRandomSource>()) {}

CardRequests& card_queue_of(LiveData& live, const std::string& overlay_id, const CardTiming& timing,
                            std::uint64_t hash_seed) {
  auto found = live.cards.find(overlay_id);
  if (found == live.cards.end())
    found = live.cards.emplace(overlay_id, new_card_queue<CardRequest>(timing, hash_seed)).first;
  return found->second;
}

}  // namespace trovalen::overlay_live
