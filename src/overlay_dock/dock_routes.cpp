#include "overlay_dock/dock_routes.h"

#include "base/clock.h"
#include "overlay/assets.h"
#include "overlay/page_feed.h"
#include "overlay/pages.h"
#include "overlay_dock/dock_frames.h"
#include "overlay_live/dock_demo.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::overlay_dock {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using overlay::Response;
using overlay::RouteCall;
using overlay::RouteId;

namespace {

constexpr std::string_view kNotFound = "Introuvable.";

// "/o/dock": the page, "{{APERCU}}" filled with "1" only for `apercu=1`.
Response dock_page(const overlay::QueryMap& query) {
  auto page = overlay::page_template("dock.html");
  if (!page) return overlay::not_found_text(kNotFound);
  std::string text(*page);
  overlay::replace_all(text, "{{APERCU}}", overlay::preview_flags(query).apercu ? "1" : "0");
  return overlay::html_response(std::move(text), overlay::page_policy(overlay::PagePolicy::a));
}

// A connection that follows the profiles: its profile first, then its frames, each part after
// its own changes; it ends when both parts have ended.
asio::awaitable<void> dock_stream_task(DockRowsSetup setup, async::ChangeSignal::Subscriber changes,
                                       std::shared_ptr<const DockProfileSource> profiles, DockProfileChoice choice,
                                       async::ChangeChannel<std::uint64_t>::Subscriber revisions,
                                       std::shared_ptr<overlay::EventQueue> queue, async::CancellationToken token) {
  // The page draws its first frame as its profile says.
  queue->push(overlay::StreamEvent{"profile", profiles->profile_event(choice), false});
  async::ChangeSignal::Subscriber resend = setup.lost.subscribe();
  co_await (dock_profile_task(profiles, std::move(choice), std::move(revisions), std::move(resend), queue, token) &&
            dock_rows_task(std::move(setup), std::move(changes), queue, token));
}

// "/o/dock/events" and "/o/dock/ws": 404 without the dock's data, 503 at the open-stream limit,
// else the open stream. The subscriptions are taken now: a change made while the first events are
// on their way still wakes the stream.
Response dock_events(const std::shared_ptr<overlay_live::DockShared>& dock,
                     const std::shared_ptr<const DockProfileSource>& profiles,
                     const std::shared_ptr<const Clock>& clock, const DockPacing& pacing, const RouteCall& call) {
  if (!dock) return overlay::not_found_text(kNotFound);
  const bool apercu = overlay::preview_flags(call.query).apercu;
  auto stream = call.server.open_stream();
  if (!stream) return overlay::too_many_streams_response();
  auto changes = dock->changed.subscribe();
  DockRowsSetup setup{dock, apercu, clock, pacing};
  if (!profiles) {
    overlay::spawn_stream_producer(
        call.server.executor, stream->queue(),
        dock_rows_task(std::move(setup), std::move(changes), stream->queue(), stream->token()));
    return overlay::event_stream_response(std::move(stream));
  }
  DockProfileChoice choice;
  if (const std::string* pinned = overlay::query_value(call.query, "profil")) choice.pinned = *pinned;
  const std::string* flottant = overlay::query_value(call.query, "flottant");
  choice.flottant = flottant != nullptr && *flottant == "1";
  overlay::spawn_stream_producer(call.server.executor, stream->queue(),
                                 dock_stream_task(std::move(setup), std::move(changes), profiles, std::move(choice),
                                                  profiles->subscribe_revisions(), stream->queue(), stream->token()));
  return overlay::event_stream_response(std::move(stream));
}

// 1 to 12 ASCII digits, at most `max`.
std::optional<std::uint64_t> short_number(std::string_view digits, std::uint64_t max) {
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  return overlay::parse_decimal(digits, max);
}

// "/o/dock/viewer/:uid?e=<epoch>": the card of a viewer of the frames of that epoch.
Response dock_viewer_card(const std::shared_ptr<overlay_live::DockShared>& dock, const RouteCall& call) {
  if (!dock || call.query.empty() || call.captures.empty()) return overlay::not_found_text(kNotFound);
  const auto u = short_number(call.captures[0], 0xFFFF'FFFFu);
  const std::string* raw_epoch = overlay::query_value(call.query, "e");
  const auto epoch = raw_epoch != nullptr ? short_number(*raw_epoch, UINT64_MAX) : std::nullopt;
  if (!u || !epoch) return overlay::not_found_text(kNotFound);
  const bool apercu = overlay::preview_flags(call.query).apercu;
  auto card = (apercu ? dock->preview : dock->live).with([&](overlay_live::DockState& set) {
    return dock_viewer_lookup(set, *epoch, static_cast<std::uint32_t>(*u));
  });
  if (!card) return overlay::not_found_text(kNotFound);
  return overlay::text_response(200, "application/json", write_viewer_card(*card));
}

// The pacing's monotonic time and timer as the page feeds' clock.
class DockPacingClock final : public overlay::PacingClock {
 public:
  explicit DockPacingClock(DockPacing pacing) : pacing_(std::move(pacing)) {}
  TimePoint now() const override { return pacing_.now ? pacing_.now() : std::chrono::steady_clock::now(); }
  asio::awaitable<bool> sleep_until(async::CancellationToken token, TimePoint at) const override {
    const auto delay = at - now();
    if (pacing_.sleep) co_return co_await pacing_.sleep(std::move(token), delay);
    co_return co_await async::sleep_for(std::move(token), delay);
  }

 private:
  DockPacing pacing_;
};

}  // namespace

asio::awaitable<void> dock_rows_task(DockRowsSetup setup, async::ChangeSignal::Subscriber changes,
                                     std::shared_ptr<overlay::EventQueue> queue, async::CancellationToken token) {
  // Each frame carries what changed since the connection's last one: every computation is sent,
  // and the frames are this connection's own.
  overlay::FeedTurns turns(
      {overlay::WatchedSignal{setup.dock->changed, std::move(changes)}},
      overlay::FeedPacing{setup.pacing.interval, std::nullopt, std::make_shared<const DockPacingClock>(setup.pacing)},
      overlay::FeedRepeats::sent);
  std::optional<DockCursor> cursor;
  bool first = true;
  for (;;) {
    // Ends when the server stops, the page left, or the dock is gone.
    if (!co_await turns.due(token)) co_return;
    const std::uint64_t now_ms = setup.clock->now_ms();
    DockFrame frame = (setup.apercu ? setup.dock->preview : setup.dock->live).with([&](overlay_live::DockState& set) {
      return write_dock_frame(set, cursor, now_ms);
    });
    std::optional<overlay::FeedTurn> turn = turns.settle(overlay::FeedPicture{std::move(frame.json), std::nullopt});
    const std::size_t dropped = queue->dropped();
    queue->push(overlay::StreamEvent{"dock", std::move(turn->json), first});
    first = false;
    // A frame pushed out of a full queue took rows the page never saw: the next frame starts over.
    // It waits for the next change all the same: a page that stopped reading gets nothing more.
    const bool lost = queue->dropped() != dropped;
    cursor = lost ? std::nullopt : std::optional(frame.cursor);
    if (lost) setup.lost.notify();
  }
}

namespace {

// True after a change of the profiles or a call to send the profile again; false once the
// revisions ended.
asio::awaitable<bool> profile_wake(async::ChangeChannel<std::uint64_t>::Subscriber& revisions,
                                   async::ChangeSignal::Subscriber& resend) {
  std::variant<std::optional<std::uint64_t>, bool> woke = co_await (revisions.changed() || resend.changed());
  if (woke.index() == 0) co_return std::get<0>(woke).has_value();
  co_return std::get<1>(woke);
}

}  // namespace

asio::awaitable<void> dock_profile_task(std::shared_ptr<const DockProfileSource> profiles, DockProfileChoice choice,
                                        async::ChangeChannel<std::uint64_t>::Subscriber revisions,
                                        async::ChangeSignal::Subscriber resend,
                                        std::shared_ptr<overlay::EventQueue> queue, async::CancellationToken token) {
  for (;;) {
    std::optional<bool> woke = co_await async::run_until_cancelled(token, profile_wake(revisions, resend));
    if (!woke || !*woke) co_return;
    // The wait marked the revision as seen: a change made while this event is written wakes it again.
    queue->push(overlay::StreamEvent{"profile", profiles->profile_event(choice), false});
  }
}

void register_dock_routes(overlay::RouteRegistry& routes, std::shared_ptr<overlay_live::DockShared> dock,
                          std::shared_ptr<const Clock> clock, std::shared_ptr<const DockProfileSource> profiles,
                          DockPacing pacing) {
  routes.add(RouteId::dock_page, [](const RouteCall& call) { return dock_page(call.query); });
  for (RouteId id : {RouteId::dock_events, RouteId::dock_ws}) {
    routes.add(id, [dock, profiles, clock, pacing](const RouteCall& call) {
      return dock_events(dock, profiles, clock, pacing, call);
    });
  }
  routes.add(RouteId::dock_viewer, [dock](const RouteCall& call) { return dock_viewer_card(dock, call); });
}

}  // namespace trovalen::overlay_dock
