// The event streams of overlay pages: events encoded as server-sent events or as the WebSocket
// twin's text messages, a bounded queue per page (a slow page loses the oldest events, never
// memory), and the server-wide limit of open streams.
#pragma once

#include "async/cancellation_token.h"
#include "async/channel.h"
#include "overlay/http_types.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trovalen::overlay {

// One event: a short name and one line of data. `retry` adds the reconnection delay (2000 ms).
struct StreamEvent {
  std::string name;
  std::string data;
  bool retry = false;
};

// "event: <name>\ndata: <line>\n[retry:2000\n]\n".
[[nodiscard]] std::string encode_sse(const StreamEvent& event);
// {"data":"<data>","event":"<name>"} with both values as JSON strings.
[[nodiscard]] std::string socket_event_text(std::string_view name, std::string_view data);
// "zeza_open" with {"open":true} or {"open":false}.
[[nodiscard]] StreamEvent zeza_open_event(bool open);
// The keep-alive event "hb" with data "1".
[[nodiscard]] StreamEvent keep_alive_event();

// An event with both of its wire forms, made once and shared by every page it goes to.
struct EncodedEvent {
  std::string name;
  std::string data;
  std::string sse;          // encode_sse
  std::string socket_text;  // socket_event_text
};
using SharedEvent = std::shared_ptr<const EncodedEvent>;
[[nodiscard]] SharedEvent encode_event(StreamEvent event);
// The keep-alive event, encoded once for the process.
[[nodiscard]] const SharedEvent& encoded_keep_alive();

// The events waiting for one page. The producer pushes, the connection takes them. Thread-safe.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity);

  // Adds an event; when the queue is full the oldest waiting event is dropped (the stream's
  // next whole picture brings the page up to date).
  void push(StreamEvent event);
  // The same for an event already encoded, shared with other pages.
  void push(SharedEvent event);
  // Adds the event only when none waits (a keep-alive never pushes out a real event).
  void push_if_empty(SharedEvent event);
  // No more events: the reader gets what waits, then the end. With `discard`, at once.
  void close(bool discard = false);
  [[nodiscard]] bool closed() const;
  [[nodiscard]] std::size_t dropped() const;

  struct Next {
    enum class Kind { event, keep_alive, end } kind = Kind::end;
    SharedEvent event;  // the event, or the keep-alive; none at the end
  };
  // The next event; keep_alive when none came within `idle`; end once closed and drained.
  boost::asio::awaitable<Next> next(std::chrono::milliseconds idle);
  // The same without a time limit: a writer that keeps its own keep-alive timer waits without
  // arming one per event.
  boost::asio::awaitable<Next> next();
  // The next event when one waits now, without waiting (a writer sends a burst in one go).
  [[nodiscard]] SharedEvent try_next();

  // Puts bytes on the page's connection at once, without waiting: how many it took.
  using DirectWrite = std::function<std::size_t(std::string_view)>;
  // While a direct writer is attached and the page's own writer waits with nothing queued, an
  // event goes onto the connection from the thread that pushes it: a change fanned out to many
  // pages wakes none of their writers. What the connection does not take at once waits here for
  // the page's writer, in order.
  void attach_direct_writer(DirectWrite write);
  // Once this returns no direct write runs, nor will (before the connection closes).
  void detach_direct_writer();
  // When an event last went straight onto the connection (the keep-alive counts from it).
  [[nodiscard]] std::chrono::steady_clock::time_point direct_written_at() const;

 private:
  // The next event, or the end once closed and drained; nothing while the queue is empty.
  std::optional<Next> take();

  mutable std::mutex mutex_;
  std::deque<SharedEvent> events_;
  std::size_t capacity_;
  std::size_t dropped_ = 0;
  bool closed_ = false;
  DirectWrite direct_write_;
  bool reader_waiting_ = false;  // the reader found nothing and waits for the doorbell
  bool rest_first_ = false;      // the first event is the rest of one partly sent straight
  std::atomic<std::chrono::steady_clock::rep> direct_written_at_{0};
  // Rings once when events arrive or the queue closes; one timed wait, no race with a timer.
  async::Channel<std::monostate> doorbell_{1};
};

// Proof that one unit of the open-stream counter is held; released when destroyed.
class StreamSlot {
 public:
  explicit StreamSlot(std::shared_ptr<std::atomic<std::size_t>> counter) : counter_(std::move(counter)) {}
  StreamSlot(StreamSlot&&) noexcept = default;
  StreamSlot& operator=(StreamSlot&&) noexcept = default;
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;
  ~StreamSlot();

 private:
  std::shared_ptr<std::atomic<std::size_t>> counter_;
};

// The server-wide count of open streams with its limit, and the token that ends them all.
class StreamHub {
 public:
  static constexpr std::size_t kMaxOpenStreams = 128;
  explicit StreamHub(async::CancellationToken server_token, std::size_t max_open = kMaxOpenStreams);

  // One unit of the counter, or nothing at the limit.
  [[nodiscard]] std::optional<StreamSlot> take_slot();
  [[nodiscard]] std::size_t open_streams() const { return counter_->load(); }
  [[nodiscard]] std::size_t max_open_streams() const { return max_open_; }

  // The token of a new stream: cancelled when the server stops or `end_all` is called.
  [[nodiscard]] async::CancellationToken stream_token();
  // Ends every stream open now (the link code changed: their pages must come back with the new
  // one). Later streams are not affected.
  void end_all();
  // Cancelled when the server stops (not by `end_all`): the end of what pages share.
  [[nodiscard]] const async::CancellationToken& server_token() const { return server_token_; }

 private:
  std::shared_ptr<std::atomic<std::size_t>> counter_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::size_t max_open_;
  async::CancellationToken server_token_;
  std::mutex mutex_;
  async::CancellationToken generation_;
};

// One open stream: its slot, its queue and the token that ends its producer. Dropping it (the
// page went away) ends the producer and gives the slot back.
class ActiveStream {
 public:
  ActiveStream(StreamSlot slot, async::CancellationToken token, std::size_t capacity);
  ~ActiveStream();
  ActiveStream(const ActiveStream&) = delete;
  ActiveStream& operator=(const ActiveStream&) = delete;

  [[nodiscard]] const std::shared_ptr<EventQueue>& queue() const { return queue_; }
  [[nodiscard]] const async::CancellationToken& token() const { return token_; }

 private:
  StreamSlot slot_;
  async::CancellationToken token_;
  std::shared_ptr<EventQueue> queue_;
  async::CancelRegistration close_on_cancel_;
};

// The SSE answer for an open stream: 200, text/event-stream, no-cache.
[[nodiscard]] Response event_stream_response(std::shared_ptr<ActiveStream> stream);
// 503 "Trop de sources overlay ouvertes.".
[[nodiscard]] Response too_many_streams_response();

// Starts a stream's producer on `executor`; an exception ends it quietly after closing the queue.
void spawn_stream_producer(boost::asio::any_io_executor executor, std::shared_ptr<EventQueue> queue,
                           boost::asio::awaitable<void> producer);

}  // namespace trovalen::overlay
