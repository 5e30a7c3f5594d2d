#include "startup/live_consumers.h"

#include <algorithm>

namespace trovalen {

void LiveConsumers::add(int position, std::shared_ptr<LiveEventConsumer> consumer, SimulatedEvents simulated) {
  if (!consumer) return;
  std::lock_guard lock(mutex_);
  auto next = std::make_shared<List>(*list_);
  auto at = std::upper_bound(next->begin(), next->end(), position,
                             [](int p, const Entry& entry) { return p < entry.position; });
  next->insert(at, Entry{position, std::move(consumer), simulated == SimulatedEvents::reach});
  list_ = std::move(next);
}

std::shared_ptr<const LiveConsumers::List> LiveConsumers::list() const {
  std::lock_guard lock(mutex_);
  return list_;
}

}  // namespace trovalen
