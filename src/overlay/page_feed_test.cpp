#include "overlay/page_feed.h"

#include "async/broadcast.h"
#include "async/channel.h"
#include "overlay/route_registry.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovalen::overlay {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A monotonic clock that only the test moves.
class FeedTestClock final : public PacingClock {
 public:
  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  asio::awaitable<bool> sleep_until(async::CancellationToken token, TimePoint at) const override {
    for (;;) {
      auto moved = moved_.subscribe();
      if (now() >= at) co_return true;
      if (!co_await async::run_until_cancelled(token, moved.changed())) co_return false;
    }
  }
  void advance(std::chrono::milliseconds by) {
    {
      std::lock_guard lock(mutex_);
      now_ += by;
    }
    moved_.notify();
  }

 private:
  mutable std::mutex mutex_;
  TimePoint now_{std::chrono::hours(1)};
  async::ChangeSignal moved_;
};

// A feed whose pictures the test sets, run on a single-threaded context that each step turns
// until nothing is ready: what the feed waits for is exactly what the test has not done yet.
struct FeedRig {
  asio::io_context io;
  std::shared_ptr<FeedTestClock> clock = std::make_shared<FeedTestClock>();
  async::ChangeSignal changes;
  async::ChangeSignal others;
  async::CancellationToken server_token;
  std::shared_ptr<PageFeeds> feeds = std::make_shared<PageFeeds>();

  std::mutex mutex;
  std::map<std::string, std::string> pictures;  // a key missing here is gone
  std::vector<FeedKey> computed;
  bool fail = false;

  explicit FeedRig(GoneDelay gone_delay = GoneDelay::when_first, std::chrono::milliseconds interval = 100ms,
                   std::optional<std::chrono::milliseconds> recompute = std::nullopt) {
    PageFeedSpec made;
    made.event = "board";
    made.signals = [this](const FeedKey&) { return std::vector<async::ChangeSignal>{changes, others}; };
    made.snapshot = [this](const FeedKey& key) -> std::optional<FeedPicture> {
      std::lock_guard lock(mutex);
      computed.push_back(key);
      if (fail) throw std::runtime_error("no picture");
      auto it = pictures.find(key.key);
      if (it == pictures.end()) return std::nullopt;
      return FeedPicture{it->second + (key.mode == PreviewMode::none ? "" : "/apercu"), std::nullopt};
    };
    made.pacing = FeedPacing{interval, recompute, clock};
    made.gone_delay = gone_delay;
    spec = std::make_shared<const PageFeedSpec>(std::move(made));
  }
  ~FeedRig() {
    server_token.cancel();
    settle();
  }

  void set(const std::string& key, std::string json) {
    {
      std::lock_guard lock(mutex);
      pictures[key] = std::move(json);
    }
    changes.notify();
  }
  void erase(const std::string& key) {
    {
      std::lock_guard lock(mutex);
      pictures.erase(key);
    }
    changes.notify();
  }
  std::size_t computations() {
    std::lock_guard lock(mutex);
    return computed.size();
  }
  std::shared_ptr<EventQueue> open(const std::string& key, PreviewMode mode = PreviewMode::none) {
    auto queue = std::make_shared<EventQueue>(32);
    feeds->open(spec, FeedKey{key, mode}, queue, FeedRun{io.get_executor(), io.get_executor(), server_token});
    settle();
    return queue;
  }
  void settle() {
    io.restart();
    io.poll();
  }
  // The events waiting in `queue` now.
  std::vector<SharedEvent> take(const std::shared_ptr<EventQueue>& queue) {
    settle();
    std::vector<SharedEvent> out;
    while (SharedEvent event = queue->try_next()) out.push_back(std::move(event));
    return out;
  }

  std::shared_ptr<const PageFeedSpec> spec;
};

bool has_delay(const SharedEvent& event) { return event->sse.find("\nretry:2000\n") != std::string::npos; }

TEST(PageFeeds, PagesShowingOnePictureShareEachComputationAndItsBytes) {
  FeedRig rig;
  rig.set("k", R"({"n":1})");
  std::vector<std::shared_ptr<EventQueue>> live;
  for (int i = 0; i < 3; ++i) live.push_back(rig.open("k"));
  auto preview = rig.open("k", PreviewMode::preview);
  EXPECT_EQ(rig.computations(), 2u) << "one for the pages on air, one for the preview";
  EXPECT_EQ(rig.feeds->running_for_testing(), 2u);
  for (const auto& queue : live) {
    auto events = rig.take(queue);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->name, "board");
    EXPECT_EQ(events[0]->data, R"({"n":1})");
    EXPECT_TRUE(has_delay(events[0])) << "every page's first event sets the reconnection delay";
  }
  EXPECT_EQ(rig.take(preview).at(0)->data, R"({"n":1}/apercu)");

  // A change: one computation per mode, encoded once, the very same bytes in every queue.
  rig.clock->advance(100ms);
  rig.set("k", R"({"n":2})");
  std::vector<SharedEvent> seen;
  for (const auto& queue : live) {
    auto events = rig.take(queue);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(has_delay(events[0]));
    seen.push_back(events[0]);
  }
  EXPECT_EQ(seen[0]->data, R"({"n":2})");
  EXPECT_EQ(seen[0].get(), seen[1].get());
  EXPECT_EQ(seen[0].get(), seen[2].get());
  EXPECT_EQ(rig.take(preview).size(), 1u);
  EXPECT_EQ(rig.computations(), 4u);

  // A page that comes later gets the last picture at once, with the delay, without a computation.
  auto late = rig.open("k");
  auto greeted = rig.take(late);
  ASSERT_EQ(greeted.size(), 1u);
  EXPECT_EQ(greeted[0]->data, R"({"n":2})");
  EXPECT_TRUE(has_delay(greeted[0]));
  EXPECT_EQ(rig.computations(), 4u);

  // A change that leaves the picture as it was is computed and sends nothing; either signal wakes.
  rig.clock->advance(100ms);
  rig.others.notify();
  rig.settle();
  EXPECT_EQ(rig.computations(), 6u);
  for (const auto& queue : live) EXPECT_TRUE(rig.take(queue).empty());
  EXPECT_TRUE(rig.take(late).empty());
}

TEST(PageFeeds, ABurstOfChangesGivesOneComputationPerPacingInterval) {
  FeedRig rig;
  rig.set("k", "1");
  auto page = rig.open("k");
  ASSERT_EQ(rig.take(page).size(), 1u);
  for (int i = 2; i <= 20; ++i) {
    rig.set("k", std::to_string(i));
    rig.clock->advance(1ms);
    rig.settle();
  }
  EXPECT_EQ(rig.computations(), 1u) << "the next computation waits for its time";
  EXPECT_TRUE(rig.take(page).empty());
  rig.clock->advance(81ms);
  auto paced = rig.take(page);
  ASSERT_EQ(paced.size(), 1u);
  EXPECT_EQ(paced[0]->data, "20");
  EXPECT_EQ(rig.computations(), 2u);
  // Quiet pictures: nothing more, however long.
  rig.clock->advance(10s);
  EXPECT_TRUE(rig.take(page).empty());
  EXPECT_EQ(rig.computations(), 2u);
}

TEST(PageFeeds, AClockDrivenPictureIsComputedAgainAtItsDeadlineWithoutAChange) {
  FeedRig rig(GoneDelay::when_first, 0ms, 1ms);
  rig.set("k", "avant");
  auto page = rig.open("k");
  ASSERT_EQ(rig.take(page).size(), 1u);
  {
    std::lock_guard lock(rig.mutex);
    rig.pictures["k"] = "après";  // no change announced
  }
  std::vector<SharedEvent> events;
  for (int i = 0; i < 2000 && events.empty(); ++i) {
    rig.io.restart();
    rig.io.run_for(5ms);
    while (SharedEvent event = page->try_next()) events.push_back(std::move(event));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->data, "après");
}

// How a feed ends, and what its pages get last.
TEST(PageFeeds, GoneFailuresClosedSignalsAndStillPreviews) {
  enum class Ending { gone_at_once, gone_later, computation_fails, signal_closed, still_preview };
  struct Case {
    const char* name;
    Ending ending;
    GoneDelay gone_delay;
    std::vector<std::string> events;  // name, then "+" when it carries the delay
    std::size_t computations;         // for the two pages
  };
  const std::vector<Case> cases = {
      // The first page's feed ends with its "gone": the second page looks again.
      {"gone at once", Ending::gone_at_once, GoneDelay::when_first, {"gone+"}, 2},
      {"gone at once, never a delay", Ending::gone_at_once, GoneDelay::never, {"gone"}, 2},
      {"gone later", Ending::gone_later, GoneDelay::when_first, {"board+", "gone"}, 2},
      {"gone later, never a delay", Ending::gone_later, GoneDelay::never, {"board+", "gone"}, 2},
      {"failed computation", Ending::computation_fails, GoneDelay::when_first, {"board+"}, 2},
      {"closed signal", Ending::signal_closed, GoneDelay::when_first, {"board+"}, 1},
      // Each still preview has a computation of its own, and nothing after it.
      {"still preview", Ending::still_preview, GoneDelay::when_first, {"board+"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedRig rig(c.gone_delay);
    if (c.ending != Ending::gone_at_once) rig.set("k", "1");
    const PreviewMode mode = c.ending == Ending::still_preview ? PreviewMode::frozen : PreviewMode::none;
    auto first = rig.open("k", mode);
    auto second = rig.open("k", mode);
    rig.clock->advance(100ms);
    switch (c.ending) {
      case Ending::gone_later: rig.erase("k"); break;
      case Ending::computation_fails:
        rig.fail = true;
        rig.set("k", "2");
        break;
      case Ending::signal_closed: rig.changes.close(); break;
      case Ending::still_preview: rig.set("k", "2"); break;
      case Ending::gone_at_once: break;
    }
    for (const auto& queue : {first, second}) {
      std::vector<std::string> names;
      for (const SharedEvent& event : rig.take(queue)) names.push_back(event->name + (has_delay(event) ? "+" : ""));
      EXPECT_EQ(names, c.events);
      EXPECT_TRUE(queue->closed()) << "the stream ends";
    }
    EXPECT_EQ(rig.feeds->running_for_testing(), 0u);
    EXPECT_EQ(rig.computations(), c.computations);
  }
}

TEST(PageFeeds, PagesThatLeftEndTheirFeedAtItsNextTurnWithoutAComputation) {
  FeedRig rig;
  rig.set("k", "1");
  auto page = rig.open("k");
  ASSERT_EQ(rig.take(page).size(), 1u);
  page->close(true);
  rig.clock->advance(100ms);
  rig.set("k", "2");
  rig.settle();
  EXPECT_EQ(rig.feeds->running_for_testing(), 0u);
  EXPECT_EQ(rig.computations(), 1u);
  // The next page starts a new feed.
  auto again = rig.open("k");
  auto events = rig.take(again);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->data, "2");
  EXPECT_EQ(rig.feeds->running_for_testing(), 1u);
  // The server's stop ends it.
  rig.server_token.cancel();
  rig.settle();
  EXPECT_TRUE(again->closed());
  EXPECT_EQ(rig.feeds->running_for_testing(), 0u);
}

// The handler a page kind registers, called as the server calls it, with a limit of one stream.
TEST(PageFeedStream, TheKeyRefusesFirstThenTheStreamLimit) {
  asio::io_context io;
  async::CancellationToken server_token;
  ServerServices services;
  services.streams = std::make_shared<StreamHub>(server_token, 1);
  services.executor = io.get_executor();
  services.blocking = io.get_executor();
  async::ChangeSignal changes;
  PageFeedSpec spec;
  spec.event = "board";
  spec.signals = [changes](const FeedKey&) { return std::vector<async::ChangeSignal>{changes}; };
  spec.snapshot = [](const FeedKey& key) -> std::optional<FeedPicture> {
    return FeedPicture{key.key + (key.mode == PreviewMode::preview ? "/apercu" : ""), std::nullopt};
  };
  const RouteHandler handler =
      page_feed_stream(std::move(spec), [](const RouteCall& call) -> std::expected<FeedKey, Response> {
        if (call.page_key == "refuse") return std::unexpected(not_found_text("Overlay inconnu."));
        return page_kind_key(call);
      });
  Request request;
  auto call = [&](std::string_view key, const QueryMap& query) {
    RouteCall route_call{request, query, {}, key, services};
    return handler(route_call);
  };
  auto refused = call("refuse", {});
  EXPECT_EQ(refused.status, 404u);
  EXPECT_EQ(refused.body, "Overlay inconnu.");
  EXPECT_EQ(services.streams->open_streams(), 0u) << "a refused key keeps no slot";

  auto open = call("abc", {{"apercu", "1"}});
  ASSERT_EQ(open.status, 200u);
  ASSERT_TRUE(open.stream);
  EXPECT_EQ(open.headers.get("Content-Type"), "text/event-stream");
  auto busy = call("abc", {});
  EXPECT_EQ(busy.status, 503u);
  EXPECT_EQ(busy.body, "Trop de sources overlay ouvertes.");
  io.poll();
  SharedEvent first = open.stream->queue()->try_next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data, "abc/apercu");
  server_token.cancel();
  io.restart();
  io.poll();
}

// The events a test sends to a feed's source.
class TestEvents final : public FeedEvents {
 public:
  explicit TestEvents(async::Channel<StreamEvent> events) : events_(std::move(events)) {}
  asio::awaitable<std::optional<StreamEvent>> next() override { co_return co_await events_.receive(); }

 private:
  async::Channel<StreamEvent> events_;
};

TEST(PageFeeds, TheKindsEventsFollowTheFirstPictureEncodedOnceForEveryPage) {
  FeedRig rig;
  async::Channel<StreamEvent> events(16);
  auto made = std::make_shared<int>(0);
  PageFeedSpec with_events = *rig.spec;
  with_events.events = [events, made](const FeedKey&, const ServerServices&) -> std::unique_ptr<FeedEvents> {
    ++*made;
    return std::make_unique<TestEvents>(events);
  };
  rig.spec = std::make_shared<const PageFeedSpec>(std::move(with_events));
  // An event sent before any picture waits for the first one.
  (void)events.try_send(StreamEvent{"play", "early"});
  rig.set("k", "1");
  auto first = std::make_shared<EventQueue>(32);
  rig.feeds->open(rig.spec, FeedKey{"k", PreviewMode::none}, FeedPage{first, nullptr, {StreamEvent{"play", "current"}}},
                  FeedRun{rig.io.get_executor(), rig.io.get_executor(), rig.server_token});
  std::vector<std::string> names;
  for (const SharedEvent& event : rig.take(first)) names.push_back(event->name + ":" + event->data);
  EXPECT_EQ(names, (std::vector<std::string>{"board:1", "play:current", "play:early"}))
      << "the picture, this page's own greeting, then what the source sent meanwhile";
  auto second = rig.open("k");
  EXPECT_EQ(rig.take(second).size(), 1u) << "a later page gets the picture, not the events already sent";
  (void)events.try_send(StreamEvent{"play", "late"});
  auto to_first = rig.take(first);
  auto to_second = rig.take(second);
  ASSERT_EQ(to_first.size(), 1u);
  ASSERT_EQ(to_second.size(), 1u);
  EXPECT_EQ(to_first[0]->data, "late");
  EXPECT_EQ(to_first[0].get(), to_second[0].get()) << "encoded once for every page";
  EXPECT_EQ(*made, 1) << "one source per feed";
}

// A source that remembers what its feed sent: each new picture of the rig followed by a "part"
// event, and a greeting that says which picture it follows on from. While `unreadable` it has
// nothing new and asks to be computed again 50 ms later.
class RememberingSource final : public FeedSource {
 public:
  RememberingSource(FeedRig& rig, FeedKey key, std::shared_ptr<bool> unreadable)
      : rig_(rig), key_(std::move(key)), unreadable_(std::move(unreadable)) {}

  asio::awaitable<std::optional<FeedPicture>> next_picture(asio::any_io_executor) override {
    std::lock_guard lock(rig_.mutex);
    rig_.computed.push_back(key_);
    if (*unreadable_) co_return FeedPicture{.recompute_in = 50ms, .unchanged = true};
    auto it = rig_.pictures.find(key_.key);
    if (it == rig_.pictures.end()) co_return std::nullopt;
    if (it->second == last_) co_return FeedPicture{.unchanged = true};
    last_ = it->second;
    co_return FeedPicture{.json = last_, .events = {StreamEvent{"part", last_}}};
  }
  bool greets() const override { return true; }
  asio::awaitable<std::vector<StreamEvent>> greeting(asio::any_io_executor) override {
    co_return std::vector<StreamEvent>{StreamEvent{"whole", last_}};
  }

 private:
  FeedRig& rig_;
  FeedKey key_;
  std::shared_ptr<bool> unreadable_;
  std::string last_;
};

void remembering(FeedRig& rig, std::shared_ptr<bool> unreadable, LostEvents lost = LostEvents::ignored,
                 StillPreview still = StillPreview::one_picture) {
  PageFeedSpec spec = *rig.spec;
  spec.snapshot = {};
  spec.source = [&rig, unreadable](const FeedKey& key) {
    return std::make_shared<RememberingSource>(rig, key, unreadable);
  };
  spec.lost = lost;
  spec.still = still;
  rig.spec = std::make_shared<const PageFeedSpec>(std::move(spec));
}

std::vector<std::string> named(const std::vector<SharedEvent>& events) {
  std::vector<std::string> out;
  for (const SharedEvent& event : events)
    out.push_back(event->name + ":" + event->data + (has_delay(event) ? "+" : ""));
  return out;
}

TEST(PageFeeds, ATurnsOwnEventsFollowItsPictureAndALatePageIsGreetedFromWhatWasSentLast) {
  FeedRig rig;
  remembering(rig, std::make_shared<bool>(false));
  rig.set("k", "1");
  auto first = rig.open("k");
  EXPECT_EQ(named(rig.take(first)), (std::vector<std::string>{"board:1+", "part:1"}));
  auto late = rig.open("k");
  EXPECT_EQ(named(rig.take(late)), (std::vector<std::string>{"board:1+"})) << "the last picture at once";
  rig.clock->advance(100ms);
  EXPECT_EQ(named(rig.take(late)), (std::vector<std::string>{"whole:1"})) << "then the greeting, at the next turn";
  EXPECT_TRUE(rig.take(first).empty()) << "the greeting is the late page's alone";
  rig.set("k", "2");
  rig.clock->advance(100ms);
  EXPECT_EQ(named(rig.take(first)), (std::vector<std::string>{"board:2", "part:2"}));
  EXPECT_EQ(named(rig.take(late)), (std::vector<std::string>{"board:2", "part:2"}));
}

TEST(PageFeeds, APageThatLostEventsIsGreetedAgainOnlyWhenTheKindAsks) {
  for (const LostEvents lost : {LostEvents::ignored, LostEvents::regreeted}) {
    FeedRig rig;
    remembering(rig, std::make_shared<bool>(false), lost);
    rig.set("k", "1");
    auto small = std::make_shared<EventQueue>(2);  // nobody reads it
    rig.feeds->open(rig.spec, FeedKey{"k", PreviewMode::none}, small,
                    FeedRun{rig.io.get_executor(), rig.io.get_executor(), rig.server_token});
    rig.settle();
    rig.set("k", "2");
    rig.clock->advance(100ms);
    rig.settle();
    rig.clock->advance(100ms);
    const std::vector<std::string> kept = named(rig.take(small));
    if (lost == LostEvents::regreeted) {
      EXPECT_EQ(kept, (std::vector<std::string>{"part:2", "whole:2"}));
    } else {
      EXPECT_EQ(kept, (std::vector<std::string>{"board:2", "part:2"}));
    }
  }
}

TEST(PageFeeds, ASourceWithNothingNewKeepsWhatPagesShowAndIsAskedAgainAfterItsDelay) {
  FeedRig rig;
  auto unreadable = std::make_shared<bool>(true);
  remembering(rig, unreadable, LostEvents::ignored, StillPreview::follows);
  rig.set("k", "1");
  auto page = rig.open("k");
  auto still = rig.open("k", PreviewMode::frozen);
  EXPECT_TRUE(rig.take(page).empty());
  EXPECT_TRUE(rig.take(still).empty());
  {
    std::lock_guard lock(rig.mutex);
    *unreadable = false;  // no change announced: the delay alone calls for the next turn
  }
  rig.clock->advance(100ms);  // past the pacing interval
  // Each feed's delay runs on its own: wait for both.
  std::vector<SharedEvent> to_page;
  std::vector<SharedEvent> to_still;
  for (int i = 0; i < 2000 && (to_page.empty() || to_still.empty()); ++i) {
    rig.io.restart();
    rig.io.run_for(5ms);
    while (SharedEvent event = page->try_next()) to_page.push_back(std::move(event));
    while (SharedEvent event = still->try_next()) to_still.push_back(std::move(event));
  }
  EXPECT_EQ(named(to_page), (std::vector<std::string>{"board:1+", "part:1"}));
  EXPECT_EQ(named(to_still), (std::vector<std::string>{"board:1+", "part:1"}));
  rig.set("k", "2");
  rig.clock->advance(100ms);
  EXPECT_EQ(named(rig.take(still)), (std::vector<std::string>{"board:2", "part:2"}))
      << "a still preview that follows has a feed of its own";
}

TEST(PageFeedStream, APageHoldsItsAttachmentUntilItsStreamEnds) {
  asio::io_context io;
  async::CancellationToken server_token;
  ServerServices services;
  services.streams = std::make_shared<StreamHub>(server_token, 4);
  services.executor = io.get_executor();
  services.blocking = io.get_executor();
  auto held = std::make_shared<int>(0);
  PageFeedSpec spec;
  spec.event = "settings";
  spec.signals = [](const FeedKey&) { return std::vector<async::ChangeSignal>{}; };
  spec.snapshot = [](const FeedKey& key) -> std::optional<FeedPicture> { return FeedPicture{key.key, std::nullopt}; };
  spec.attach = [held](const FeedKey& key, const RouteCall&) {
    ++*held;
    auto release = std::shared_ptr<void>(nullptr, [held](void*) { --*held; });
    return PageAttachment{release, {StreamEvent{"play", "for " + key.key}}};
  };
  const RouteHandler handler = page_feed_stream(std::move(spec));
  Request request;
  auto call = [&](std::string_view key, const QueryMap& query) {
    RouteCall route_call{request, query, {}, key, services};
    return handler(route_call);
  };
  auto first = std::make_optional(call("abc", {}));
  auto second = call("abc", {});
  auto still = call("abc", {{"apercu", "1"}, {"fige", "1"}});
  io.poll();
  EXPECT_EQ(*held, 2) << "a still preview holds nothing";
  std::vector<std::string> seen;
  while (SharedEvent event = second.stream->queue()->try_next()) seen.push_back(event->name + ":" + event->data);
  EXPECT_EQ(seen, (std::vector<std::string>{"settings:abc", "play:for abc"}));
  first.reset();  // the page went away
  EXPECT_EQ(*held, 1);
  server_token.cancel();
  io.restart();
  io.poll();
  second.stream.reset();
  EXPECT_EQ(*held, 0);
}

// The kind's events as its plays are: heard from the source's making on, none sent before it.
class ListeningEvents final : public FeedEvents {
 public:
  explicit ListeningEvents(const async::Broadcast<std::string>& plays) : plays_(plays.subscribe()) {}
  asio::awaitable<std::optional<StreamEvent>> next() override {
    async::Received<std::string> got = co_await plays_.receive();
    if (!got.item) co_return std::nullopt;
    co_return StreamEvent{"play", *got.item};
  }

 private:
  async::Broadcast<std::string>::Receiver plays_;
};

// A page whose coming starts a play (a queue that waited for a page to follow it, woken by the
// page's attachment) gets that play: its feed listens before the attachment starts anything.
// Before, the first page's play was sent while no source listened yet, and lost.
TEST(PageFeedStream, APlayThatAPagesComingStartsReachesThatPage) {
  asio::io_context io;
  async::CancellationToken server_token;
  ServerServices services;
  services.streams = std::make_shared<StreamHub>(server_token, 4);
  services.executor = io.get_executor();
  services.blocking = io.get_executor();
  async::Broadcast<std::string> plays(8);
  int attached = 0;
  PageFeedSpec spec;
  spec.event = "settings";
  spec.signals = [](const FeedKey&) { return std::vector<async::ChangeSignal>{}; };
  spec.snapshot = [](const FeedKey& key) -> std::optional<FeedPicture> { return FeedPicture{key.key, std::nullopt}; };
  spec.events = [plays](const FeedKey&, const ServerServices&) -> std::unique_ptr<FeedEvents> {
    return std::make_unique<ListeningEvents>(plays);
  };
  spec.attach = [plays, &attached](const FeedKey&, const RouteCall&) {
    (void)plays.send("waited " + std::to_string(++attached));
    return PageAttachment{};
  };
  const RouteHandler handler = page_feed_stream(std::move(spec));
  Request request;
  auto call = [&](std::string_view key) {
    RouteCall route_call{request, {}, {}, key, services};
    return handler(route_call);
  };
  auto seen = [&](const Response& page) {
    std::vector<std::string> out;
    while (SharedEvent event = page.stream->queue()->try_next()) out.push_back(event->name + ":" + event->data);
    return out;
  };
  auto first = call("abc");
  io.poll();
  EXPECT_EQ(seen(first), (std::vector<std::string>{"settings:abc", "play:waited 1"})) << "the feed's first page";
  auto second = call("abc");
  io.poll();
  EXPECT_EQ(seen(second), (std::vector<std::string>{"settings:abc", "play:waited 2"})) << "a page of a running feed";
  EXPECT_EQ(seen(first), (std::vector<std::string>{"play:waited 2"}));
  server_token.cancel();
  io.restart();
  io.poll();
}

}  // namespace
}  // namespace trovalen::overlay
