// The live's reactions that belong to no feature's folder, each kept as a consumer of its own (one
// file per step) behind the few operations it needs (sink_consumers.h), and the small helpers the
// features' own steps share. Each `add_*` puts a step at its place in the fan-out.
#pragma once

#include "base/clock.h"
#include "startup/live_consumers.h"
#include "zeza/sink_consumers.h"

#include <cstdint>
#include <memory>

namespace trovalen::zeza {

// Anonymous copies of gifts, follows, shares and subscriptions.
void add_anonymous_feed_step(LiveConsumers& live, std::shared_ptr<AnonymousFeed> feed);

namespace internal {

inline bool mid_streak(const ZezaEventKind::Gift& gift) { return gift.streakable && !gift.streak_finished; }

// What a gift is worth: its diamonds times its count (a count of 0 counts once).
std::uint64_t gift_value(const ZezaEventKind::Gift& gift);

// The viewer as the boards keep it (the live adapter already cleaned its nick and avatar).
Viewer viewer_of(const ZezaUser& user);

}  // namespace internal
}  // namespace trovalen::zeza
