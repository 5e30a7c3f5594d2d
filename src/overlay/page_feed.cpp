#include "overlay/page_feed.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "overlay/pages.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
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
    return FeedTurn{FeedTurn::Kind::gone, {}, {}};
  }
  recompute_ = picture->recompute_in ? picture->recompute_in : pacing_.recompute;
  if (picture->unchanged) return std::nullopt;
  if (repeats_ == FeedRepeats::skipped) {
    if (last_json_ && *last_json_ == picture->json) return std::nullopt;
    last_json_ = picture->json;
  }
  return FeedTurn{FeedTurn::Kind::picture, std::move(picture->json), std::move(picture->events)};
}

asio::awaitable<FeedTurn> FeedTurns::next(async::CancellationToken token, const FeedCompute& compute) {
  for (;;) {
    if (!co_await due(token)) co_return FeedTurn{};
    std::optional<FeedPicture> picture = co_await compute();
    if (std::optional<FeedTurn> turn = settle(std::move(picture))) co_return std::move(*turn);
  }
}

asio::awaitable<std::vector<StreamEvent>> FeedSource::greeting(asio::any_io_executor) {
  co_return std::vector<StreamEvent>{};
}

std::unique_ptr<FeedEvents> FeedSource::events(const ServerServices&) { return nullptr; }

PreviewMode preview_mode_of(const QueryMap& query) {
  const PreviewFlags flags = preview_flags(query);
  if (!flags.apercu) return PreviewMode::none;
  return flags.fige ? PreviewMode::frozen : PreviewMode::preview;
}

namespace {

// The turns of a kind that gives its snapshot and its events: no memory between them.
class SnapshotSource final : public FeedSource {
 public:
  SnapshotSource(std::shared_ptr<const PageFeedSpec> spec, FeedKey key)
      : spec_(std::move(spec)), key_(std::move(key)) {}

  asio::awaitable<std::optional<FeedPicture>> next_picture(asio::any_io_executor blocking) override {
    auto work = [spec = spec_, key = key_] { return spec->snapshot(key); };
    co_return co_await async::spawn_blocking(std::move(blocking), std::move(work));
  }

  std::unique_ptr<FeedEvents> events(const ServerServices& server) override {
    if (!spec_->events) return nullptr;
    return spec_->events(key_, server);
  }

 private:
  std::shared_ptr<const PageFeedSpec> spec_;
  FeedKey key_;
};

std::shared_ptr<FeedSource> source_of(const std::shared_ptr<const PageFeedSpec>& spec, const FeedKey& key) {
  if (spec->source) return spec->source(key);
  return std::make_shared<SnapshotSource>(spec, key);
}

// A still preview: one picture, one event (with the picture's own), the end. A picture that
// could not be read yet is asked again after its delay while the page waits.
asio::awaitable<void> single_picture(std::shared_ptr<const PageFeedSpec> spec, FeedKey key, FeedRun run,
                                     std::shared_ptr<EventQueue> queue) {
  std::shared_ptr<FeedSource> source = source_of(spec, key);
  for (;;) {
    std::optional<FeedPicture> picture = co_await source->next_picture(run.blocking);
    if (!picture) {
      queue->push(gone_event(spec->gone_delay == GoneDelay::when_first));
      break;
    }
    if (picture->unchanged) {
      if (!picture->recompute_in || queue->closed()) break;
      if (!co_await async::sleep_for(run.server_token, *picture->recompute_in) || queue->closed()) break;
      continue;
    }
    bool first = true;
    if (!spec->event.empty()) {
      queue->push(StreamEvent{spec->event, std::move(picture->json), true});
      first = false;
    }
    for (StreamEvent& event : picture->events) {
      event.retry = event.retry || first;
      first = false;
      queue->push(std::move(event));
    }
    break;
  }
  queue->close();
}

}  // namespace

// One picture shown one way, the pages that show it, and the task that computes it for them. The
// pages and the cached events are guarded by the owner's mutex.
class PageFeeds::Feed {
 public:
  Feed(const std::shared_ptr<PageFeeds>& owner, FeedKey key, std::shared_ptr<const PageFeedSpec> spec, FeedRun run)
      : owner_(owner),
        key_(std::move(key)),
        spec_(std::move(spec)),
        run_(std::move(run)),
        source_(source_of(spec_, key_)),
        greets_(source_->greets()) {}

  // Adds a page (owner's mutex held). After the first turn it gets the last picture at once, and
  // the source's greeting at the next turn; before it, the computation under way greets it.
  void add_page(FeedPage added) {
    Page page{std::move(added.queue), std::move(added.keep), std::move(added.greeting)};
    page.dropped_seen = page.queue->dropped();
    if (turned_) {
      if (last_sent_) {
        if (!last_first_) last_first_ = with_delay(last_sent_);
        page.queue->push(last_first_);
        page.first_sent = true;
        greet(page);
      }
      if (greets_) {
        page.awaiting = true;
        greeting_asked_.notify();
      }
    }
    pages_.push_back(std::move(page));
  }

  asio::awaitable<void> run();

  // The kind's event source, when it has one, read by a task of its own.
  void start_events(const std::shared_ptr<Feed>& self) {
    std::unique_ptr<FeedEvents> source = source_->events(run_.services);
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
      fan_out(encode_event(std::move(*last)), {}, delay);
    }
    for (Page& page : pages_) page.queue->close();
    pages_.clear();
  }

 private:
  struct Page {
    std::shared_ptr<EventQueue> queue;
    std::shared_ptr<void> keep;
    std::vector<StreamEvent> greeting;  // the attachment's
    bool greeted = false;               // has had the attachment's greeting
    bool first_sent = false;            // has had its first event (the one with the delay)
    bool awaiting = false;              // waits for the source's greeting
    std::size_t dropped_seen = 0;       // the queue's losses already answered
  };

  static SharedEvent with_delay(const SharedEvent& event) {
    return encode_event(StreamEvent{event->name, event->data, true});
  }

  // The page had its first picture: the attachment's events follow it.
  static void greet(Page& page) {
    page.greeted = true;
    for (StreamEvent& event : std::exchange(page.greeting, {})) page.queue->push(std::move(event));
  }

  // `event` to one page; its first event carries the delay.
  static void push_to(Page& page, const SharedEvent& event) {
    if (page.first_sent) {
      page.queue->push(event);
      return;
    }
    page.queue->push(with_delay(event));
    page.first_sent = true;
  }

  // A page that lost events gets the source's greeting again when the kind asks for it.
  void check_losses(Page& page) {
    const std::size_t dropped = page.queue->dropped();
    if (dropped == page.dropped_seen) return;
    page.dropped_seen = dropped;
    if (spec_->lost == LostEvents::regreeted && greets_ && !page.awaiting) {
      page.awaiting = true;
      greeting_asked_.notify();
    }
  }

  // Hands an event of the kind's source to every page (owner's mutex held); before the first
  // picture it waits for it.
  void fan_out_event(SharedEvent event) {
    if (!turned_) {
      held_events_.push_back(std::move(event));
      return;
    }
    drop_closed_pages();
    for (Page& page : pages_) push_to(page, event);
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

  // Hands a turn to every page still open, the same bytes to each: `picture` (when the kind sends
  // one) to all, then its own `events` to the pages that do not wait for the source's greeting
  // (which brings them up to date). A page's first event carries the delay when `first_delay`
  // (owner's mutex held).
  void fan_out(const SharedEvent& picture, const std::vector<SharedEvent>& events, bool first_delay = true) {
    drop_closed_pages();
    SharedEvent first;
    for (Page& page : pages_) {
      if (picture) {
        if (page.first_sent || !first_delay) {
          page.queue->push(picture);
        } else {
          if (!first) first = with_delay(picture);
          page.queue->push(first);
        }
        page.first_sent = true;
        if (!page.greeted) greet(page);
      }
      if (!page.awaiting) {
        for (const SharedEvent& event : events) push_to(page, event);
      }
      check_losses(page);
    }
    if (picture) {
      last_sent_ = picture;
      last_first_ = std::move(first);
    }
    turned_ = true;
    // The events that came before the first picture follow it.
    for (SharedEvent& held : std::exchange(held_events_, {})) {
      for (Page& page : pages_) push_to(page, held);
    }
  }

  // The source's greeting to the pages that wait for it.
  asio::awaitable<void> serve_greetings() {
    {
      OwnerLock lock(owner_);
      if (std::none_of(pages_.begin(), pages_.end(), [](const Page& page) { return page.awaiting; })) co_return;
    }
    std::vector<SharedEvent> events;
    for (StreamEvent& event : co_await source_->greeting(run_.blocking))
      events.push_back(encode_event(std::move(event)));
    OwnerLock lock(owner_);
    drop_closed_pages();
    for (Page& page : pages_) {
      if (!page.awaiting) continue;
      page.awaiting = false;
      for (const SharedEvent& event : events) push_to(page, event);
      if (!page.greeted && page.first_sent) greet(page);
      // What came before a whole state is no loss to answer.
      page.dropped_seen = page.queue->dropped();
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
  std::shared_ptr<FeedSource> source_;  // used by the feed's task alone
  bool greets_ = false;                 // the source greets late pages
  std::vector<Page> pages_;
  bool turned_ = false;                   // the first turn was sent
  SharedEvent last_sent_;                 // the last picture sent
  SharedEvent last_first_;                // the same with the delay, once a page needed it
  std::vector<SharedEvent> held_events_;  // the source's events before the first picture
  async::ChangeSignal greeting_asked_;    // a page waits for the source's greeting
  async::CancellationToken events_stop_;  // ends the source's task with the feed
};

asio::awaitable<void> PageFeeds::Feed::run() {
  struct StopEvents {
    async::CancellationToken token;
    ~StopEvents() { token.cancel(); }
  } stop_events{events_stop_};
  std::vector<WatchedSignal> watched;
  if (spec_->signals) {
    for (async::ChangeSignal& signal : spec_->signals(key_)) watched.push_back(WatchedSignal{std::move(signal)});
  }
  if (greets_) watched.push_back(WatchedSignal{greeting_asked_});
  FeedTurns turns(std::move(watched), spec_->pacing, spec_->repeats);
  for (;;) {
    if (!co_await turns.due(run_.server_token)) break;
    if (idle()) co_return;  // no computation for pages that went away
    if (greets_) co_await serve_greetings();
    std::optional<FeedPicture> picture = co_await source_->next_picture(run_.blocking);
    std::optional<FeedTurn> turn = turns.settle(std::move(picture));
    if (!turn) continue;
    if (turn->kind == FeedTurn::Kind::gone) {
      end(gone_event(false));
      co_return;
    }
    SharedEvent shown;
    if (!spec_->event.empty()) shown = encode_event(StreamEvent{spec_->event, std::move(turn->json)});
    std::vector<SharedEvent> events;
    for (StreamEvent& event : turn->events) events.push_back(encode_event(std::move(event)));
    if (!shown && events.empty()) continue;
    OwnerLock lock(owner_);
    fan_out(shown, events);
  }
  end(std::nullopt);
}

void PageFeeds::open(std::shared_ptr<const PageFeedSpec> spec, FeedKey key, FeedPage page, const FeedRun& run,
                     const std::function<void(FeedPage&)>& attach) {
  if (key.mode == PreviewMode::frozen && spec->still == StillPreview::one_picture) {
    if (attach) attach(page);
    auto queue = page.queue;
    asio::co_spawn(run.executor, single_picture(std::move(spec), std::move(key), run, queue),
                   [queue](std::exception_ptr) { queue->close(); });
    return;
  }
  bool attached = !attach;
  for (;;) {
    // The feed first, and a new feed's source of events listening, before the page's attachment
    // may start what sends them.
    std::shared_ptr<Feed> feed;
    bool made = false;
    {
      std::lock_guard lock(mutex_);
      auto [at, fresh] = feeds_.try_emplace(key);
      if (fresh) at->second = std::make_shared<Feed>(shared_from_this(), key, spec, run);
      feed = at->second;
      made = fresh;
    }
    if (made) feed->start_events(feed);
    if (!attached) {
      attach(page);
      attached = true;
    }
    {
      std::lock_guard lock(mutex_);
      auto at = feeds_.find(key);
      // A running feed whose last page left meanwhile has ended: the page starts the next one.
      if (at == feeds_.end() || at->second != feed) continue;
      feed->add_page(std::move(page));
    }
    if (made) {
      asio::co_spawn(run.executor, feed->run(), [feed](std::exception_ptr error) {
        // A failed computation (or any other failure) ends the pages without an event.
        if (error) feed->end(std::nullopt);
      });
    }
    return;
  }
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
    std::function<void(FeedPage&)> attach;
    if (shared_spec->attach && key->mode != PreviewMode::frozen) {
      attach = [&](FeedPage& attached) {
        PageAttachment attachment = shared_spec->attach(*key, call);
        attached.greeting = std::move(attachment.greeting);
        if (attachment.hold.use_count() > 0) {
          // Released when the page's stream ends, or when the feed lets the page go first.
          attached.keep = std::make_shared<async::CancelRegistration>(
              stream->token().on_cancel([hold = std::move(attachment.hold)]() mutable { hold.reset(); }));
        }
      };
    }
    feeds->open(shared_spec, *key, std::move(page),
                FeedRun{call.server.executor, call.server.blocking, call.server.streams->server_token(), call.server},
                attach);
    return event_stream_response(std::move(stream));
  };
}

}  // namespace trovalen::overlay
