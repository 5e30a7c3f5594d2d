// The gift catalogue's place in the live: every real gift seen, mid-streak ones included,
// teaches the catalogue its name, price and picture.
#pragma once

#include "startup/live_consumers.h"

#include <memory>

namespace trovalen::gifts {

class GiftCatalogue;

// The consumer that learns each real gift into `catalogue`; simulated gifts never reach it.
[[nodiscard]] std::shared_ptr<LiveEventConsumer> gift_learning_consumer(std::shared_ptr<GiftCatalogue> catalogue);

// Registers it at its place in the fan-out.
void add_gift_learning(LiveConsumers& live, std::shared_ptr<GiftCatalogue> catalogue);

}  // namespace trovalen::gifts
