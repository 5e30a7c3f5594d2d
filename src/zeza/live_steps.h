// The live's reactions that belong to no feature's folder, each kept as a consumer of its own (one
// file per step) behind the few operations it needs (sink_consumers.h). Each `add_*` puts a step
// at its place in the fan-out.
#pragma once

#include "base/clock.h"
#include "startup/live_consumers.h"
#include "zeza/sink_consumers.h"

#include <cstdint>
#include <memory>

namespace trovalen::zeza {

// Anonymous copies of gifts, follows, shares and subscriptions.
void add_anonymous_feed_step(LiveConsumers& live, std::shared_ptr<AnonymousFeed> feed);

}  // namespace trovalen::zeza
