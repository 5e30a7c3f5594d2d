// A page kind's stream in one place. The kind gives the change signals of a picture, the blocking
// computation of the picture (its compact JSON, or none once what the page shows is gone), the
// name of its event and its pacing; the feed does the rest for every page that shows it: the
// first picture at once, another after each change (or when the picture's recompute deadline
// passes), no sooner than the pacing after the previous computation, an identical JSON skipped,
// "gone" and the end, and a still preview's one picture. Pages that show the same picture the same
// way share one computation: its event is encoded once and the same bytes go to every page's
// queue, whether the page reads it as server-sent events or over the WebSocket twin.
//
// A kind whose pages also receive events as they happen (a screen's plays) gives their source:
// the feed reads it beside its pictures, encodes each event once and hands it to every page of
// the feed, after their first picture. A kind that follows its real pages (counts them, greets
// each with events of its own) gives what a page holds while its stream is open.
//
// A kind that keeps what its feed sent between turns (the pictures a page already has, the keys
// a keyboard already showed) gives a source per feed in place of its snapshot: its turns may carry
// events of their own after the picture, and a page that comes once the feed runs gets, after the
// last picture, a greeting that the source builds from what it sent last.
//
// A page kind registers its stream with one line:
//   routes.add_page_kind(kind, {.page = ..., .stream = overlay::page_feed_stream(spec)});
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "overlay/engine_link.h"
#include "overlay/http_types.h"
#include "overlay/route_registry.h"
#include "overlay/streams.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::overlay {

// The monotonic time that feeds pace their computations by, and the wait for a time to come;
// tests move their own by hand.
class PacingClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PacingClock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
  // Waits until `at` has come: true then, false when `token` fired first.
  virtual boost::asio::awaitable<bool> sleep_until(async::CancellationToken token, TimePoint at) const = 0;
};

// The steady clock with an Asio timer.
[[nodiscard]] std::shared_ptr<const PacingClock> steady_pacing_clock();

// One computation of a page's picture: its compact JSON and, when the picture changes with the
// time alone, how soon to compute it again without a change.
struct FeedPicture {
  std::string json;
  std::optional<std::chrono::milliseconds> recompute_in;
  // The kind's events that follow the picture to every page of the feed, when it is sent.
  std::vector<StreamEvent> events;
  // Nothing new this turn (what the picture comes from could not be read): the pages keep what
  // they show, and the picture is computed again after `recompute_in`.
  bool unchanged = false;
};

// How often a picture may be computed, and what else calls for one.
struct FeedPacing {
  // At most one computation this often, counted from the end of the previous one.
  std::chrono::milliseconds interval{0};
  // Computed again this long after the previous computation even without a change (a picture's
  // own `recompute_in` comes first).
  std::optional<std::chrono::milliseconds> recompute;
  std::shared_ptr<const PacingClock> clock;  // none: the steady clock
};

// Whether an unchanged picture is sent again.
enum class FeedRepeats : std::uint8_t {
  skipped,  // a JSON equal to the last one sent, byte for byte, sends nothing
  sent,     // every computation is sent (pictures that carry what changed since the last one)
};

// A signal the turns wait on, with the subscription that counts what was already seen.
struct WatchedSignal {
  async::ChangeSignal signal;
  async::ChangeSignal::Subscriber seen = signal.subscribe();
};

// What a turn gave.
struct FeedTurn {
  enum class Kind : std::uint8_t {
    picture,  // a picture to send, in `json`
    gone,     // what the page shows no longer exists: "gone", then the end
    end,      // a signal closed or the token fired: the end without an event
  } kind = Kind::end;
  std::string json;
  std::vector<StreamEvent> events;  // the picture's own events, after it
};

// The computation of one turn's picture; none: gone.
using FeedCompute = std::function<boost::asio::awaitable<std::optional<FeedPicture>>()>;

// The turns of one picture: the first at once; then after a change of any of its signals (or its
// recompute deadline), no sooner than the pacing interval after the previous computation. The
// signals' changes from the start of a computation on call for the next turn.
class FeedTurns {
 public:
  FeedTurns(std::vector<WatchedSignal> signals, FeedPacing pacing, FeedRepeats repeats = FeedRepeats::skipped);

  // Waits until the next computation is due: at once the first time. False once the turns ended
  // (a signal closed, `token` fired, or the last turn was "gone").
  boost::asio::awaitable<bool> due(async::CancellationToken token);
  // Takes the computation's result: the turn to send, or none when an unchanged picture is
  // skipped.
  [[nodiscard]] std::optional<FeedTurn> settle(std::optional<FeedPicture> picture);
  // `due`, `compute` and `settle` until a turn has something to send.
  boost::asio::awaitable<FeedTurn> next(async::CancellationToken token, const FeedCompute& compute);

 private:
  // True on a change or once the deadline passed, false once a signal closed; none when
  // `token` fired.
  boost::asio::awaitable<std::optional<bool>> wait_for_change(const async::CancellationToken& token);

  std::vector<WatchedSignal> signals_;
  FeedPacing pacing_;
  FeedRepeats repeats_;
  std::optional<PacingClock::TimePoint> last_turn_;     // the end of the last computation
  std::optional<std::chrono::milliseconds> recompute_;  // the deadline after the last computation
  std::optional<std::string> last_json_;                // the last picture sent
  bool ended_ = false;
};

// Which picture a page follows: the kind's key and how the page shows it.
struct FeedKey {
  std::string key;
  PreviewMode mode = PreviewMode::none;
  friend auto operator<=>(const FeedKey&, const FeedKey&) = default;
};

// The mode that a page's "apercu" and "fige" ask for.
[[nodiscard]] PreviewMode preview_mode_of(const QueryMap& query);

// Whether a "gone" that is a page's first event carries the reconnection delay, as a page's first
// picture always does.
enum class GoneDelay : std::uint8_t { when_first, never };

// The events of a feed besides its pictures. Read by one task of the feed at a time.
class FeedEvents {
 public:
  virtual ~FeedEvents() = default;
  // The next event for the feed's pages; none once the source has no more. Cancellable.
  virtual boost::asio::awaitable<std::optional<StreamEvent>> next() = 0;
};

// One feed's turns for a kind that keeps what the feed sent between them. Used by the feed's task
// alone, one call at a time.
class FeedSource {
 public:
  virtual ~FeedSource() = default;
  // The next turn's picture; none once what the pages show is gone. What blocks goes to
  // `blocking`. When it throws, the pages end without an event.
  virtual boost::asio::awaitable<std::optional<FeedPicture>> next_picture(boost::asio::any_io_executor blocking) = 0;
  // Whether pages that come once the feed runs get a greeting of the source's.
  [[nodiscard]] virtual bool greets() const { return false; }
  // The events of the pages that came since the last turn, after the last picture: built from
  // what the source sent last, so that the next turn's events follow on from them.
  virtual boost::asio::awaitable<std::vector<StreamEvent>> greeting(boost::asio::any_io_executor blocking);
  // The feed's events besides its pictures; none: pictures only.
  virtual std::unique_ptr<FeedEvents> events(const ServerServices& server);
};

// What a still preview ("apercu" with "fige") gets.
enum class StillPreview : std::uint8_t {
  one_picture,  // one computation of its own, one event, the end
  follows,      // a feed of its own like any page's (the kind leaves out what a still page lacks)
};

// What a page whose queue lost events gets.
enum class LostEvents : std::uint8_t {
  ignored,    // the next picture brings it up to date
  regreeted,  // the source's greeting again, at the feed's next turn (events that carry changes)
};

// What one page holds while its stream is open, released (once) when the stream ends, and the
// events this page alone gets right after its first picture.
struct PageAttachment {
  std::shared_ptr<void> hold;
  std::vector<StreamEvent> greeting;
};

// What a page kind gives its feed.
struct PageFeedSpec {
  // The name of the picture's event ("board", "snapshot", ...); empty: the turns send their
  // events alone.
  std::string event;
  // The signals whose changes call for a new picture of `key`.
  std::function<std::vector<async::ChangeSignal>(const FeedKey& key)> signals;
  // The picture of `key`; none once what the page shows is gone. Blocking: it runs on the
  // blocking pool. When it throws, the pages that follow the picture end without an event.
  std::function<std::optional<FeedPicture>(const FeedKey& key)> snapshot;
  FeedPacing pacing;
  GoneDelay gone_delay = GoneDelay::when_first;
  // The events of the pages of `key` besides the pictures; empty (or none made): pictures only.
  std::function<std::unique_ptr<FeedEvents>(const FeedKey& key, const ServerServices& server)> events;
  // What a page holds while it follows `key` (a still preview holds nothing); empty: nothing.
  std::function<PageAttachment(const FeedKey& key, const RouteCall& call)> attach;
  // In place of `snapshot` (and `events`): the source of each feed. A still preview that gets
  // one picture has a source of its own.
  std::function<std::shared_ptr<FeedSource>(const FeedKey& key)> source;
  StillPreview still = StillPreview::one_picture;
  FeedRepeats repeats = FeedRepeats::skipped;
  LostEvents lost = LostEvents::ignored;
};

// Where a feed runs, and the token that ends it when the server stops.
struct FeedRun {
  boost::asio::any_io_executor executor;  // the feed's task
  boost::asio::any_io_executor blocking;  // the computations
  async::CancellationToken server_token;
  ServerServices services;  // what the feed's event source may use
};

// One page as a feed keeps it: its stream's queue, what it holds while it is open, and the
// events it gets after its first picture.
struct FeedPage {
  std::shared_ptr<EventQueue> queue;
  std::shared_ptr<void> keep;
  std::vector<StreamEvent> greeting;
};

// The running feeds of a page kind, by key and mode. Thread-safe.
class PageFeeds : public std::enable_shared_from_this<PageFeeds> {
 public:
  // Feeds `queue` (one page's stream) with the picture of `key` under `spec`, and closes it when
  // the stream ends ("gone", a failed computation, a closed signal, the server's stop). The
  // page's first event carries the reconnection delay. A still preview gets one computation of
  // its own and one event (unless the kind's still previews follow). A page that joins a running
  // feed gets its last picture at once, and its source's greeting at the feed's next turn. Pages
  // whose queue was closed leave their feed at its next turn; the last one to leave ends it.
  // `attach`, when given, fills in what the page holds and is greeted with once its feed hears the
  // kind's events: what the attachment starts (a queue that plays once a page follows it) sends its
  // first events to a source already listening, never before it.
  void open(std::shared_ptr<const PageFeedSpec> spec, FeedKey key, FeedPage page, const FeedRun& run,
            const std::function<void(FeedPage&)>& attach = {});
  void open(std::shared_ptr<const PageFeedSpec> spec, FeedKey key, std::shared_ptr<EventQueue> queue,
            const FeedRun& run) {
    open(std::move(spec), std::move(key), FeedPage{std::move(queue), nullptr, {}}, run);
  }

  // Feeds running now (tests).
  [[nodiscard]] std::size_t running_for_testing() const;

  class Feed;

 private:
  mutable std::mutex mutex_;  // guards the map and every feed's pages
  std::map<FeedKey, std::shared_ptr<Feed>> feeds_;
};

// What a stream's route call asks for: the key it follows, or the answer that refuses it.
using FeedKeyOf = std::function<std::expected<FeedKey, Response>(const RouteCall& call)>;

// A page kind's key: the page id after its prefix, with the page's preview mode.
[[nodiscard]] std::expected<FeedKey, Response> page_kind_key(const RouteCall& call);

// The stream handler of a feed: the call's key (or its refusal), 503 at the open-stream limit,
// else the open stream, fed by one feed per key and mode shared by every call of this handler.
// Give the same handler to a route and to its WebSocket twin.
[[nodiscard]] RouteHandler page_feed_stream(PageFeedSpec spec, FeedKeyOf key_of = page_kind_key);

}  // namespace trovalen::overlay
