#include "overlay/page_feed.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "overlay/pages.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <variant>

namespace trovalen::overlay {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

class SteadyPacingClock final : public PacingClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  asio::awaitable<bool> sleep_until(async::CancellationToken token, TimePoint at) const override {
    const TimePoint now = std::chrono::steady_clock::now();
    if (at <= now) co_return !token.is_cancelled();
    co_return co_await async::sleep_for(std::move(token), at - now);
  }
};

// Waits for a change of any of the signals from `from` on: true on a change, false once one of
// them is closed. Without signals, waits until cancelled.
asio::awaitable<bool> any_changed(std::vector<WatchedSignal>& signals, std::size_t from) {
  if (from >= signals.size()) {
    async::ChangeSignal never;
    co_return co_await never.subscribe().changed();
  }
  if (from + 1 == signals.size()) co_return co_await signals[from].seen.changed();
  std::variant<bool, bool> which = co_await (signals[from].seen.changed() || any_changed(signals, from + 1));
  co_return std::visit([](bool changed) { return changed; }, which);
}

StreamEvent gone_event(bool delay) { return StreamEvent{"gone", "{}", delay}; }

}  // namespace

std::shared_ptr<const PacingClock> steady_pacing_clock() {
  static const auto clock = std::make_shared<const SteadyPacingClock>();
  return clock;
}

FeedTurns::FeedTurns(std::vector<WatchedSignal> signals, FeedPacing pacing, FeedRepeats repeats)
    : signals_(std::move(signals)), pacing_(std::move(pacing)), repeats_(repeats) {
  if (!pacing_.clock) pacing_.clock = steady_pacing_clock();
}

asio::awaitable<std::optional<bool>> FeedTurns::wait_for_change(const async::CancellationToken& token) {
  auto wait = any_changed(signals_, 0);
  if (!recompute_) co_return co_await async::run_until_cancelled(token, std::move(wait));
  auto timed = async::with_deadline(std::move(wait), *recompute_);
  auto raced = co_await async::run_until_cancelled(token, std::move(timed));
  if (!raced) co_return std::nullopt;
  // The deadline passing calls for a turn as a change does.
  co_return raced->has_value() ? **raced : true;
}

asio::awaitable<bool> FeedTurns::due(async::CancellationToken token) {
  if (ended_ || token.is_cancelled()) co_return false;
  if (!last_turn_) co_return true;
  std::optional<bool> woke = co_await wait_for_change(token);
  if (!woke || !*woke) {
    ended_ = true;
    co_return false;
  }
  const PacingClock& clock = *pacing_.clock;
  const PacingClock::TimePoint ready = *last_turn_ + pacing_.interval;
  if (clock.now() < ready && !co_await clock.sleep_until(token, ready)) {
    ended_ = true;
    co_return false;
  }
  // Changes from here on call for another turn; those before are in this one.
  for (WatchedSignal& watched : signals_) watched.seen = watched.signal.subscribe();
  co_return true;
}

std::optional<FeedTurn> FeedTurns::settle(std::optional<FeedPicture> picture) {
  last_turn_ = pacing_.clock->now();
  if (!picture) {
    ended_ = true;
    return FeedTurn{FeedTurn::Kind::gone, {}};
  }
  recompute_ = picture->recompute_in ? picture->recompute_in : pacing_.recompute;
  if (repeats_ == FeedRepeats::skipped) {
    if (last_json_ && *last_json_ == picture->json) return std::nullopt;
    last_json_ = picture->json;
  }
  return FeedTurn{FeedTurn::Kind::picture, std::move(picture->json)};
}

asio::awaitable<FeedTurn> FeedTurns::next(async::CancellationToken token, const FeedCompute& compute) {
  for (;;) {
    if (!co_await due(token)) co_return FeedTurn{};
    std::optional<FeedPicture> picture = co_await compute();
    if (std::optional<FeedTurn> turn = settle(std::move(picture))) co_return std::move(*turn);
  }
}

PreviewMode preview_mode_of(const QueryMap& query) {
  const PreviewFlags flags = preview_flags(query);
  if (!flags.apercu) return PreviewMode::none;
  return flags.fige ? PreviewMode::frozen : PreviewMode::preview;
}

namespace {

// A still preview: one computation, one event, the end.
asio::awaitable<void> single_picture(std::shared_ptr<const PageFeedSpec> spec, FeedKey key,
                                     asio::any_io_executor blocking, std::shared_ptr<EventQueue> queue) {
  auto work = [spec, key] { return spec->snapshot(key); };
  std::optional<FeedPicture> picture = co_await async::spawn_blocking(std::move(blocking), std::move(work));
  if (picture) {
    queue->push(StreamEvent{spec->event, std::move(picture->json), true});
  } else {
    queue->push(gone_event(spec->gone_delay == GoneDelay::when_first));
  }
  queue->close();
}

}  // namespace

// One picture shown one way, the pages that show it, and the task that computes it for them. The
// pages and the cached events are guarded by the owner's mutex.
class PageFeeds::Feed {
 public:
  Feed(const std::shared_ptr<PageFeeds>& owner, FeedKey key, std::shared_ptr<const PageFeedSpec> spec, FeedRun run)
      : owner_(owner), key_(std::move(key)), spec_(std::move(spec)), run_(std::move(run)) {}

  // Adds a page (owner's mutex held). After the first picture it gets the last one at once;
  // before it, the computation under way greets it.
  void add_page(FeedPage added) {
    Page page{std::move(added.queue), std::move(added.keep), std::move(added.greeting)};
    if (last_sent_) {
      if (!last_first_) last_first_ = with_delay(last_sent_);
      page.queue->push(last_first_);
      greet(page);
    }
    pages_.push_back(std::move(page));
  }

  asio::awaitable<void> run();

  // The kind's event source, when it has one, read by a task of its own.
  void start_events(const std::shared_ptr<Feed>& self) {
    if (!spec_->events) return;
    std::unique_ptr<FeedEvents> source = spec_->events(key_, run_.services);
    if (!source) return;
    asio::co_spawn(run_.executor, self->pump(std::move(source)), [self](std::exception_ptr) {});
  }

  // Ends every page, after `last` when given, and leaves the owner's map.
  void end(std::optional<StreamEvent> last) {
    events_stop_.cancel();
    OwnerLock lock(owner_);
    forget(lock);
    // Nothing follows the last event.
    held_events_.clear();
    for (Page& page : pages_) page.greeting.clear();
    if (last) {
      const bool delay = spec_->gone_delay == GoneDelay::when_first;
      fan_out(encode_event(std::move(*last)), delay);
    }
    for (Page& page : pages_) page.queue->close();
    pages_.clear();
  }

 private:
  struct Page {
    std::shared_ptr<EventQueue> queue;
    std::shared_ptr<void> keep;
    std::vector<StreamEvent> greeting;
    bool greeted = false;  // has had its first event
  };

  static SharedEvent with_delay(const SharedEvent& event) {
    return encode_event(StreamEvent{event->name, event->data, true});
  }

  // The page had its first picture: its own events follow it.
  static void greet(Page& page) {
    page.greeted = true;
    for (StreamEvent& event : std::exchange(page.greeting, {})) page.queue->push(std::move(event));
  }

  // Hands an event of the kind's source to every page (owner's mutex held); before the first
  // picture it waits for it.
  void fan_out_event(SharedEvent event) {
    if (!last_sent_) {
      held_events_.push_back(std::move(event));
      return;
    }
    drop_closed_pages();
    for (Page& page : pages_) page.queue->push(event);
  }

  // Reads the kind's events until the feed ends.
  asio::awaitable<void> pump(std::unique_ptr<FeedEvents> source) {
    for (;;) {
      std::optional<std::optional<StreamEvent>> next =
          co_await async::run_until_cancelled(events_stop_, source->next());
      if (!next || !*next) co_return;
      SharedEvent event = encode_event(std::move(**next));
      OwnerLock lock(owner_);
      if (!lock.owner) co_return;
      fan_out_event(std::move(event));
    }
  }

  // Hands `event` to every page still open, the same bytes to each; a page's first event carries
  // the delay when `first_delay` (owner's mutex held).
  void fan_out(const SharedEvent& event, bool first_delay = true) {
    drop_closed_pages();
    SharedEvent first;
    for (Page& page : pages_) {
      if (page.greeted) {
        page.queue->push(event);
        continue;
      }
      if (!first_delay) {
        page.queue->push(event);
      } else {
        if (!first) first = with_delay(event);
        page.queue->push(first);
      }
      greet(page);
    }
    last_sent_ = event;
    last_first_ = std::move(first);
    // The events that came before the first picture follow it.
    for (SharedEvent& held : std::exchange(held_events_, {})) {
      for (Page& page : pages_) page.queue->push(held);
    }
  }

  void drop_closed_pages() {
    std::erase_if(pages_, [](const Page& page) { return page.queue->closed(); });
  }

  // The owner's mutex, when the owner is still there (without it, nothing else reaches the pages).
  struct OwnerLock {
    explicit OwnerLock(const std::weak_ptr<PageFeeds>& weak) : owner(weak.lock()) {
      if (owner) lock = std::unique_lock(owner->mutex_);
    }
    std::shared_ptr<PageFeeds> owner;
    std::unique_lock<std::mutex> lock;
  };

  // Leaves the owner's map, so that the next page starts a new feed.
  void forget(const OwnerLock& held) {
    if (!held.owner) return;
    auto& feeds = held.owner->feeds_;
    auto found = feeds.find(key_);
    if (found != feeds.end() && found->second.get() == this) feeds.erase(found);
  }

  // True when no page is left: the feed then leaves the map and ends.
  bool idle() {
    OwnerLock lock(owner_);
    drop_closed_pages();
    if (!pages_.empty()) return false;
    forget(lock);
    return true;
  }

  // Weak: the owner's map holds the feed while it runs.
  std::weak_ptr<PageFeeds> owner_;
  FeedKey key_;
  std::shared_ptr<const PageFeedSpec> spec_;
  FeedRun run_;
  std::vector<Page> pages_;
  SharedEvent last_sent_;                 // the last picture sent
  SharedEvent last_first_;                // the same with the delay, once a page needed it
  std::vector<SharedEvent> held_events_;  // the source's events before the first picture
  async::CancellationToken events_stop_;  // ends the source's task with the feed
};

asio::awaitable<void> PageFeeds::Feed::run() {
  struct StopEvents {
    async::CancellationToken token;
    ~StopEvents() { token.cancel(); }
  } stop_events{events_stop_};
  std::vector<WatchedSignal> watched;
  for (async::ChangeSignal& signal : spec_->signals(key_)) watched.push_back(WatchedSignal{std::move(signal)});
  FeedTurns turns(std::move(watched), spec_->pacing);
  for (;;) {
    if (!co_await turns.due(run_.server_token)) break;
    if (idle()) co_return;  // no computation for pages that went away
    auto work = [spec = spec_, key = key_] { return spec->snapshot(key); };
    std::optional<FeedPicture> picture = co_await async::spawn_blocking(run_.blocking, std::move(work));
    std::optional<FeedTurn> turn = turns.settle(std::move(picture));
    if (!turn) continue;
    if (turn->kind == FeedTurn::Kind::gone) {
      end(gone_event(false));
      co_return;
    }
    SharedEvent event = encode_event(StreamEvent{spec_->event, std::move(turn->json)});
    OwnerLock lock(owner_);
    fan_out(event);
  }
  end(std::nullopt);
}

void PageFeeds::open(std::shared_ptr<const PageFeedSpec> spec, FeedKey key, FeedPage page, const FeedRun& run) {
  if (key.mode == PreviewMode::frozen) {
    auto queue = page.queue;
    asio::co_spawn(run.executor, single_picture(std::move(spec), std::move(key), run.blocking, queue),
                   [queue](std::exception_ptr) { queue->close(); });
    return;
  }
  std::shared_ptr<Feed> feed;
  {
    std::lock_guard lock(mutex_);
    auto [at, made] = feeds_.try_emplace(key);
    if (!made) {
      at->second->add_page(std::move(page));
      return;
    }
    at->second = feed = std::make_shared<Feed>(shared_from_this(), std::move(key), std::move(spec), run);
    feed->add_page(std::move(page));
  }
  feed->start_events(feed);
  asio::co_spawn(run.executor, feed->run(), [feed](std::exception_ptr error) {
    // A failed computation (or any other failure) ends the pages without an event.
    if (error) feed->end(std::nullopt);
  });
}

std::size_t PageFeeds::running_for_testing() const {
  std::lock_guard lock(mutex_);
  return feeds_.size();
}

std::expected<FeedKey, Response> page_kind_key(const RouteCall& call) {
  return FeedKey{std::string(call.page_key), preview_mode_of(call.query)};
}

RouteHandler page_feed_stream(PageFeedSpec spec, FeedKeyOf key_of) {
  auto shared_spec = std::make_shared<const PageFeedSpec>(std::move(spec));
  auto feeds = std::make_shared<PageFeeds>();
  return [shared_spec, feeds, key_of = std::move(key_of)](const RouteCall& call) {
    std::expected<FeedKey, Response> key = key_of(call);
    if (!key) return std::move(key.error());
    auto stream = call.server.open_stream();
    if (!stream) return too_many_streams_response();
    FeedPage page{stream->queue(), nullptr, {}};
    if (shared_spec->attach && key->mode != PreviewMode::frozen) {
      PageAttachment attachment = shared_spec->attach(*key, call);
      page.greeting = std::move(attachment.greeting);
      if (attachment.hold.use_count() > 0) {
        // Released when the page's stream ends, or when the feed lets the page go first.
        page.keep = std::make_shared<async::CancelRegistration>(
            stream->token().on_cancel([hold = std::move(attachment.hold)]() mutable { hold.reset(); }));
      }
    }
    feeds->open(shared_spec, std::move(*key), std::move(page),
                FeedRun{call.server.executor, call.server.blocking, call.server.streams->server_token(), call.server});
    return event_stream_response(std::move(stream));
  };
}

}  // namespace trovalen::overlay
