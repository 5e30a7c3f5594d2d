#include "overlay/instance_stream.h"

#include "async/change_channel.h"
#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "overlay/pages.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <optional>
#include <variant>
#include <vector>

namespace trovalen::overlay {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

// Waits for a change of either signal: true on a change, false once one of them is closed.
asio::awaitable<bool> either_changed(async::ChangeSignal::Subscriber& a, async::ChangeSignal::Subscriber& b) {
  auto first = a.changed();
  auto second = b.changed();
  std::variant<bool, bool> which = co_await (std::move(first) || std::move(second));
  co_return std::visit([](bool changed) { return changed; }, which);
}

StreamEvent gone_event() { return StreamEvent{"gone", "{}", true}; }

// A still preview: one engine run, one event, the end.
asio::awaitable<void> single_snapshot(InstanceStreamSetup setup, std::string instance_id,
                                      std::shared_ptr<EventQueue> queue) {
  auto work = [engine = setup.engine, id = std::move(instance_id)] { return engine->run(id, PreviewMode::frozen); };
  EngineOutput output = co_await async::spawn_blocking(setup.blocking, std::move(work));
  queue->push(output.gone ? gone_event() : StreamEvent{"snapshot", std::move(output.snapshot_json), true});
  queue->close();
}

}  // namespace

// One instance shown one way, the pages that show it, and the task that runs the engine for
// them. The pages and the cached events are guarded by the owner's mutex.
class InstanceFeeds::Feed {
 public:
  Feed(const std::shared_ptr<InstanceFeeds>& owner, Key key, InstanceStreamSetup setup)
      : owner_(owner), token_(owner->server_token_), key_(std::move(key)), setup_(std::move(setup)) {}

  // Adds a page (owner's mutex held). After the first run it gets the last snapshot at once;
  // before it, the run under way greets it.
  void add_page(std::shared_ptr<EventQueue> queue) {
    Page page{std::move(queue)};
    if (last_sent_) {
      if (!last_first_) last_first_ = encode_event(StreamEvent{last_sent_->name, last_sent_->data, true});
      page.queue->push(last_first_);
      page.greeted = true;
    }
    pages_.push_back(std::move(page));
  }

  asio::awaitable<void> run();

  // Ends every page, after `last` when given, and leaves the owner's map.
  void end(std::optional<StreamEvent> last) {
    OwnerLock lock(owner_);
    forget(lock);
    if (last) fan_out(encode_event(std::move(*last)));
    for (Page& page : pages_) page.queue->close();
    pages_.clear();
  }

 private:
  struct Page {
    std::shared_ptr<EventQueue> queue;
    bool greeted = false;  // has had its first event
  };

  // Hands `event` to every page still open; a page's first event carries the delay (owner's
  // mutex held).
  void fan_out(const SharedEvent& event) {
    drop_closed_pages();
    SharedEvent first;
    for (Page& page : pages_) {
      if (page.greeted) {
        page.queue->push(event);
        continue;
      }
      if (!first) first = encode_event(StreamEvent{event->name, event->data, true});
      page.queue->push(first);
      page.greeted = true;
    }
    last_sent_ = event;
    last_first_ = std::move(first);
  }

  void drop_closed_pages() {
    std::erase_if(pages_, [](const Page& page) { return page.queue->closed(); });
  }

  // The owner's mutex, when the owner is still there (without it, nothing else reaches the pages).
  struct OwnerLock {
    explicit OwnerLock(const std::weak_ptr<InstanceFeeds>& weak) : owner(weak.lock()) {
      if (owner) lock = std::unique_lock(owner->mutex_);
    }
    std::shared_ptr<InstanceFeeds> owner;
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
  std::weak_ptr<InstanceFeeds> owner_;
  async::CancellationToken token_;
  Key key_;
  InstanceStreamSetup setup_;
  std::vector<Page> pages_;
  SharedEvent last_sent_;   // the last snapshot sent
  SharedEvent last_first_;  // the same with the delay, once a page needed it
};

asio::awaitable<void> InstanceFeeds::Feed::run() {
  async::ChangeSignal overlay_signal = setup_.engine->overlay_changes();
  async::ChangeSignal stats_signal = setup_.engine->stats_changes();
  auto overlay_sub = overlay_signal.subscribe();
  auto stats_sub = stats_signal.subscribe();
  const async::CancellationToken& token = token_;
  std::optional<std::chrono::steady_clock::time_point> last_run;
  std::optional<std::uint64_t> next_wake_ms;
  SharedEvent last_event;  // the last snapshot sent, compared byte for byte with the next

  for (;;) {
    if (last_run) {
      // Wait for a change, or for the time the engine asked to be woken at.
      auto wait = either_changed(overlay_sub, stats_sub);
      bool changed = true;
      if (next_wake_ms) {
        std::uint64_t now = setup_.engine->now_ms();
        auto delay = std::chrono::milliseconds(*next_wake_ms > now ? *next_wake_ms - now : 1);
        auto timed = async::with_deadline(std::move(wait), delay);
        auto raced = co_await async::run_until_cancelled(token, std::move(timed));
        if (!raced) break;
        changed = raced->has_value() ? **raced : true;
      } else {
        auto raced = co_await async::run_until_cancelled(token, std::move(wait));
        if (!raced) break;
        changed = *raced;
      }
      if (!changed) break;  // a change counter's owner is gone
      auto ready = *last_run + setup_.pacing;
      auto now = std::chrono::steady_clock::now();
      if (ready > now) {
        bool slept = co_await async::sleep_for(token, ready - now);
        if (!slept) break;
      }
      // Changes from here on start another cycle.
      overlay_sub = overlay_signal.subscribe();
      stats_sub = stats_signal.subscribe();
    }
    if (idle()) co_return;  // no engine run for pages that went away
    auto work = [engine = setup_.engine, id = key_.first, mode = key_.second] { return engine->run(id, mode); };
    EngineOutput output = co_await async::spawn_blocking(setup_.blocking, std::move(work));
    last_run = std::chrono::steady_clock::now();
    if (output.gone) {
      end(StreamEvent{"gone", "{}"});
      co_return;
    }
    next_wake_ms = output.next_wake_ms;
    if (last_event && output.snapshot_json == last_event->data) continue;
    last_event = encode_event(StreamEvent{"snapshot", std::move(output.snapshot_json)});
    OwnerLock lock(owner_);
    fan_out(last_event);
  }
  end(std::nullopt);
}

InstanceFeeds::InstanceFeeds(async::CancellationToken server_token) : server_token_(std::move(server_token)) {}

std::size_t InstanceFeeds::running_for_testing() const {
  std::lock_guard lock(mutex_);
  return feeds_.size();
}

void InstanceFeeds::open(const InstanceStreamSetup& setup, std::shared_ptr<EventQueue> queue) {
  PreviewMode mode = !setup.apercu ? PreviewMode::none : setup.fige ? PreviewMode::frozen : PreviewMode::preview;
  std::optional<InstancePage> instance;
  if (setup.engine && is_instance_id(setup.page_id))
    instance = setup.engine->find_instance(setup.page_id, setup.apercu);
  if (!instance) {
    // An invalid id or no instance: one "gone", then the end.
    queue->push(gone_event());
    queue->close();
    return;
  }
  if (mode == PreviewMode::frozen) {
    asio::co_spawn(setup.executor, single_snapshot(setup, instance->id, queue),
                   [queue](std::exception_ptr) { queue->close(); });
    return;
  }
  std::shared_ptr<Feed> feed;
  {
    std::lock_guard lock(mutex_);
    auto [at, made] = feeds_.try_emplace(Key{instance->id, mode});
    if (!made) {
      at->second->add_page(std::move(queue));
      return;
    }
    at->second = feed = std::make_shared<Feed>(shared_from_this(), at->first, setup);
    feed->add_page(std::move(queue));
  }
  asio::co_spawn(setup.executor, feed->run(), [feed](std::exception_ptr error) {
    // A failed engine run (or any other failure) ends the pages without an event.
    if (error) feed->end(std::nullopt);
  });
}

}  // namespace trovalen::overlay
