// The overlays' reaction to the live: each event brings the overlays it concerns up to date in the
// shared overlays state (timers that follow the live, the dock, likes and viewer counts, chat,
// alerts and recent events, jars, games, timers, hearts, the cannon and goal bars), then raises
// the change signal, carries out the effects and publishes the game statuses, with no lock held.
// It never waits.
#pragma once

#include "base/clock.h"
#include "live_records/dispatch_job.h"
#include "live_records/zeza_event.h"
#include "live_records/zeza_status.h"
#include "overlay_live/overlay_effects.h"

#include <memory>

namespace trovalen {
class LiveEventConsumer;
struct StartupContext;
}  // namespace trovalen

namespace trovalen::overlay_live {

struct OverlaysState;

// One live event through every overlay it concerns; `day` gives today's key for daily goals.
void overlays_on_zeza_event(OverlaysState& state, const ZezaEvent& event, const DayClock& day);

// The same pass without carrying out its effects (sounds, feed entries, linked rules): they are
// returned, for the caller to run with no lock held.
[[nodiscard]] OverlayEffects apply_zeza_event(OverlaysState& state, const ZezaEvent& event, const DayClock& day);

// A new live: the viewers whose follow or share counted start again from none, the dock starts
// empty under its next epoch.
void overlays_begin_live(OverlaysState& state);

// A new connection status: the dock shows its state's name.
void overlays_live_status(OverlaysState& state, const ZezaStatus& status);

// A game action sent on a viewer's behalf: a pending row first in the action feed.
void overlays_action_sent(OverlaysState& state, const DispatchJob& job);

// Its outcome settles the newest pending row of its dispatch id: applied makes it ok; rejected,
// unsupported and not ready make it failed with the report's message; queued changes nothing.
void overlays_action_result(OverlaysState& state, const DispatchReport& report);

// The consumer of the live fan-out; it keeps only a weak reference to the state.
[[nodiscard]] std::shared_ptr<LiveEventConsumer> overlays_live_consumer(std::weak_ptr<OverlaysState> state,
                                                                        std::shared_ptr<const DayClock> day);

// Registers that consumer at the overlays' place in the fan-out.
void register_overlays_consumer(StartupContext& ctx, const std::shared_ptr<OverlaysState>& state);

}  // namespace trovalen::overlay_live
