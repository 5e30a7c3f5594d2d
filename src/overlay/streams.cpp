#include "overlay/streams.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace trovalen::overlay {

namespace asio = boost::asio;

std::string encode_sse(const StreamEvent& event) {
  std::string out = "event: " + event.name + "\n";
  std::string_view data = event.data;
  for (;;) {
    auto nl = data.find('\n');
    out += "data: ";
    out += data.substr(0, nl);
    out += "\n";
    if (nl == std::string_view::npos) break;
    data.remove_prefix(nl + 1);
  }
  if (event.retry) out += "retry:2000\n";
  out += "\n";
  return out;
}

std::string socket_event_text(std::string_view name, std::string_view data) {
  std::string out = "{\"data\":";
  out += boost::json::serialize(boost::json::string(data));
  out += ",\"event\":";
  out += boost::json::serialize(boost::json::string(name));
  out += "}";
  return out;
}

StreamEvent zeza_open_event(bool open) { return {"zeza_open", open ? "{\"open\":true}" : "{\"open\":false}"}; }

StreamEvent keep_alive_event() { return {"hb", "1"}; }

SharedEvent encode_event(StreamEvent event) {
  auto encoded = std::make_shared<EncodedEvent>();
  encoded->sse = encode_sse(event);
  encoded->socket_text = socket_event_text(event.name, event.data);
  encoded->name = std::move(event.name);
  encoded->data = std::move(event.data);
  return encoded;
}

EventQueue::EventQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

const SharedEvent& encoded_keep_alive() {
  static const SharedEvent event = encode_event(keep_alive_event());
  return event;
}

void EventQueue::push(StreamEvent event) { push(encode_event(std::move(event))); }

void EventQueue::push(SharedEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (direct_write_ && reader_waiting_ && events_.empty()) {
      const std::size_t taken = direct_write_(event->sse);
      if (taken > 0) {
        direct_written_at_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                 std::memory_order_relaxed);
      }
      if (taken >= event->sse.size()) return;
      if (taken > 0) {
        // The rest of this event goes first, through the reader (the queue is empty).
        auto rest = std::make_shared<EncodedEvent>(*event);
        rest->sse.erase(0, taken);
        event = std::move(rest);
        rest_first_ = true;
      }
    }
    if (events_.size() >= capacity_) {
      // The rest of an event already partly sent is never dropped: the page would read a torn
      // event. The oldest whole one goes instead (or none: one event more than the bound).
      if (!rest_first_) {
        events_.pop_front();
        ++dropped_;
      } else if (events_.size() > 1) {
        events_.erase(events_.begin() + 1);
        ++dropped_;
      }
    }
    events_.push_back(std::move(event));
  }
  // Full means the reader was already called and has not looked yet: one ring is enough.
  (void)doorbell_.try_send(std::monostate{});
}

void EventQueue::push_if_empty(SharedEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || !events_.empty()) return;
    events_.push_back(std::move(event));
  }
  (void)doorbell_.try_send(std::monostate{});
}

void EventQueue::close(bool discard) {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (discard) {
      events_.clear();
      rest_first_ = false;
    }
  }
  doorbell_.close();
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t EventQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

SharedEvent EventQueue::try_next() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return nullptr;
  SharedEvent event = std::move(events_.front());
  events_.pop_front();
  rest_first_ = false;
  return event;
}

std::optional<EventQueue::Next> EventQueue::take() {
  std::lock_guard lock(mutex_);
  if (!events_.empty()) {
    reader_waiting_ = false;
    Next next{Next::Kind::event, std::move(events_.front())};
    events_.pop_front();
    rest_first_ = false;
    return next;
  }
  if (closed_) return Next{};
  reader_waiting_ = true;
  return std::nullopt;
}

void EventQueue::attach_direct_writer(DirectWrite write) {
  std::lock_guard lock(mutex_);
  direct_write_ = std::move(write);
}

void EventQueue::detach_direct_writer() {
  std::lock_guard lock(mutex_);
  direct_write_ = nullptr;
}

std::chrono::steady_clock::time_point EventQueue::direct_written_at() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(direct_written_at_.load(std::memory_order_relaxed)));
}

// In both waits, a ring that came after the look is still in the doorbell, so no event is
// missed; a closed doorbell answers at once, and the next look sees the close.
asio::awaitable<EventQueue::Next> EventQueue::next(std::chrono::milliseconds idle) {
  auto until = std::chrono::steady_clock::now() + idle;
  for (;;) {
    if (auto ready = take()) co_return std::move(*ready);
    auto rang = co_await doorbell_.receive_until(until);
    if (!rang) {
      // The reader writes the keep-alive itself: nothing goes straight onto the connection meanwhile.
      {
        std::lock_guard lock(mutex_);
        reader_waiting_ = false;
      }
      co_return Next{Next::Kind::keep_alive, encoded_keep_alive()};
    }
  }
}

asio::awaitable<EventQueue::Next> EventQueue::next() {
  for (;;) {
    if (auto ready = take()) co_return std::move(*ready);
    (void)co_await doorbell_.receive();
  }
}

StreamSlot::~StreamSlot() {
  if (counter_) counter_->fetch_sub(1);
}

StreamHub::StreamHub(async::CancellationToken server_token, std::size_t max_open)
    : max_open_(max_open), server_token_(std::move(server_token)), generation_(server_token_.child()) {}

std::optional<StreamSlot> StreamHub::take_slot() {
  std::size_t seen = counter_->load();
  for (;;) {
    if (seen >= max_open_) return std::nullopt;
    if (counter_->compare_exchange_weak(seen, seen + 1)) return StreamSlot(counter_);
  }
}

async::CancellationToken StreamHub::stream_token() {
  std::lock_guard lock(mutex_);
  return generation_.child();
}

void StreamHub::end_all() {
  async::CancellationToken ended;
  {
    std::lock_guard lock(mutex_);
    ended = generation_;
    generation_ = server_token_.child();
  }
  ended.cancel();
}

ActiveStream::ActiveStream(StreamSlot slot, async::CancellationToken token, std::size_t capacity)
    : slot_(std::move(slot)), token_(std::move(token)), queue_(std::make_shared<EventQueue>(capacity)) {
  close_on_cancel_ = token_.on_cancel([queue = queue_] { queue->close(true); });
}

ActiveStream::~ActiveStream() {
  close_on_cancel_.reset();
  queue_->close(true);
  token_.cancel();
}

Response event_stream_response(std::shared_ptr<ActiveStream> stream) {
  Response response;
  response.headers.add("Content-Type", "text/event-stream");
  response.headers.add("Cache-Control", "no-cache");
  response.stream = std::move(stream);
  return response;
}

Response too_many_streams_response() {
  return text_response(503, "text/plain; charset=utf-8", "Trop de sources overlay ouvertes.");
}

void spawn_stream_producer(asio::any_io_executor executor, std::shared_ptr<EventQueue> queue,
                           asio::awaitable<void> producer) {
  asio::co_spawn(std::move(executor), std::move(producer), [queue = std::move(queue)](std::exception_ptr) {
    // Whatever ended the producer (its own end, a failed engine run), the page's stream ends.
    queue->close();
  });
}

}  // namespace trovalen::overlay
