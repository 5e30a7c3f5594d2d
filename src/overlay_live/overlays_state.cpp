#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_live {

OverlaysState::OverlaysState(std::shared_ptr<const overlay_store::OverlayStores> stores,
                             std::shared_ptr<const Clock> clock, std::uint64_t hash_seed)
    : stores(std::move(stores)),
      clock(std::move(clock)),
      hash_seed(hash_seed),
      live(LiveData(hash_seed)),
      dock(hash_seed, ~hash_seed),
      statuses(this->stores->state.games, this->stores->game_statuses) {}

}  // namespace trovalen::overlay_live
