// The dock page's routes on the overlay server: the page "/o/dock", its stream of frames
// ("/o/dock/events" and the WebSocket twin "/o/dock/ws") and the viewer card
// "/o/dock/viewer/:uid". Without the dock's data the page is still served and the stream and card
// answer "Introuvable.". With the dock profiles, each stream starts with the page's "profile" and
// sends it again after each change of the profiles.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "overlay/route_registry.h"
#include "overlay_dock/dock_profile_source.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace trovalen {
class Clock;
}
namespace trovalen::overlay_live {
struct DockShared;
}

namespace trovalen::overlay_dock {

// How often a connection may get a frame, and the monotonic time and timer it measures that with
// (tests give a clock they move themselves).
struct DockPacing {
  using Duration = std::chrono::steady_clock::duration;
  std::chrono::milliseconds interval{250};
  // The monotonic time; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits `delay` unless the token fires first (then false); empty: an Asio timer.
  std::function<boost::asio::awaitable<bool>(async::CancellationToken token, Duration delay)> sleep;
};

// What one dock connection reads: the dock's data, the preview set or the live one, the clock
// that dates its frames and its pacing.
struct DockRowsSetup {
  std::shared_ptr<overlay_live::DockShared> dock;
  bool apercu = false;
  std::shared_ptr<const Clock> clock;
  DockPacing pacing;
  // Notified when the connection's queue lost events, one of which may have been a profile.
  async::ChangeSignal lost;
};

// Puts the connection's "dock" frames in `queue` until `token` fires or the dock's change signal
// closes: the first frame at once (a reset, with the reconnection delay), then one frame per batch
// of changes, at most one per pacing interval. `changes` was subscribed when the connection
// opened. When the queue lost frames, the next frame (at the next change) is a reset.
boost::asio::awaitable<void> dock_rows_task(DockRowsSetup setup, async::ChangeSignal::Subscriber changes,
                                            std::shared_ptr<overlay::EventQueue> queue, async::CancellationToken token);

// Puts the page's "profile" events in `queue` after the first (which the caller sends, before the
// first frame): one after each batch of changes of the profiles (several changes while it was busy
// count once), and one after the rows' task saw the queue lose events, until `token` fires or the
// revisions end. `revisions` and `resend` were subscribed when the connection opened.
boost::asio::awaitable<void> dock_profile_task(std::shared_ptr<const DockProfileSource> profiles,
                                               DockProfileChoice choice,
                                               async::ChangeChannel<std::uint64_t>::Subscriber revisions,
                                               async::ChangeSignal::Subscriber resend,
                                               std::shared_ptr<overlay::EventQueue> queue,
                                               async::CancellationToken token);

// Registers the four dock routes over `dock` (none: the dock's data was not set up) and `profiles`
// (none: no "profile" event).
void register_dock_routes(overlay::RouteRegistry& routes, std::shared_ptr<overlay_live::DockShared> dock,
                          std::shared_ptr<const Clock> clock, std::shared_ptr<const DockProfileSource> profiles = {},
                          DockPacing pacing = {});

}  // namespace trovalen::overlay_dock
