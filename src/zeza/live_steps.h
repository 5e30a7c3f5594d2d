// The live's reactions that belong to features not built yet, each kept as a consumer of its own
// (one file per step) behind the few operations it needs of its feature (sink_consumers.h). When
// a feature is built it registers its step from its own setup, with its own store; until then
// only the tests register them. Each `add_*` puts a step at its place in the fan-out.
#pragma once

#include "base/clock.h"
#include "startup/live_consumers.h"
#include "zeza/sink_consumers.h"

#include <cstdint>
#include <memory>

namespace trovalen::zeza {

// The gift animations of finished gifts.
void add_gift_animation_step(LiveConsumers& live, std::shared_ptr<GiftAnimations> animations,
                             std::shared_ptr<const Clock> clock);

// The screens' triggers and arrival items.
void add_screens_step(LiveConsumers& live, std::shared_ptr<ScreenTriggers> screens);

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
