// Numbered calls over one WebSocket connection to a peer on this computer, as its client, its
// reader and its writer share them: the frames to send queue for one writer (frames never
// interleave), each call waits for its reply under its id, and once the connection ended every
// waiting call fails, and every later one. What a reply is, how its id is read and what the
// reader answers itself stay the client's.
#pragma once

#include "net/ws_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace trovalen::net {

// `Delivery`: what a waiting call receives (its reply, or the failure to send its frame).
template <class Delivery>
class WsCalls {
 public:
  using Slot = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Delivery)>;

  explicit WsCalls(std::shared_ptr<WsClientConnection> connection)
      : connection_(std::move(connection)), outgoing_(std::make_shared<Outgoing>(connection_->executor(), 64)) {}

  [[nodiscard]] WsClientConnection& connection() const { return *connection_; }

  // Registers call `id` (never 0) and queues its frame: the slot its reply comes in, or none when
  // the connection has ended (before, or while the frame waited for room in the queue).
  boost::asio::awaitable<std::shared_ptr<Slot>> start(std::uint64_t id, std::string frame) {
    auto slot = std::make_shared<Slot>(co_await boost::asio::this_coro::executor, 1);
    {
      const std::lock_guard hold(mutex_);
      if (closed_) co_return nullptr;
      pending_.insert_or_assign(id, slot);
    }
    auto [queue_error] = co_await outgoing_->async_send(boost::system::error_code(), id, std::move(frame), kAwait);
    if (queue_error) {
      (void)take(id);
      co_return nullptr;
    }
    co_return slot;
  }

  // Queues a frame no call waits on (the reader's own answers to the peer).
  boost::asio::awaitable<void> send(std::string frame) {
    (void)co_await outgoing_->async_send(boost::system::error_code(), 0, std::move(frame), kAwait);
  }

  // The slot of call `id`, which waits no more; none when nobody waits for that id.
  std::shared_ptr<Slot> take(std::uint64_t id) {
    const std::lock_guard hold(mutex_);
    const auto found = pending_.find(id);
    if (found == pending_.end()) return nullptr;
    auto slot = std::move(found->second);
    pending_.erase(found);
    return slot;
  }

  // Hands `delivery` to call `id`; dropped when nobody waits for it (a late or unknown reply).
  void deliver(std::uint64_t id, Delivery delivery) {
    if (auto slot = take(id)) slot->try_send(boost::system::error_code(), std::move(delivery));
  }

  // The reader ended: every waiting call fails, and every later one; the writer stops.
  void end() {
    std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> dropped;
    {
      const std::lock_guard hold(mutex_);
      closed_ = true;
      dropped.swap(pending_);
    }
    for (auto& [id, slot] : dropped) slot->close();
    outgoing_->close();
  }

  // Whether the reader has ended.
  [[nodiscard]] bool closed() const {
    const std::lock_guard hold(mutex_);
    return closed_;
  }

  // The client is gone: the writer stops and the socket closes at once (no close frame), which
  // ends the reader.
  void abort() {
    outgoing_->close();
    connection_->abort();
  }

  // The writer: sends the queued frames in turn until the queue closes; a call whose frame could
  // not be sent receives `failed(the transport's description)`.
  template <class Calls, class Failed>
  friend boost::asio::awaitable<void> write_queued(std::shared_ptr<Calls> calls, Failed failed);

 private:
  static constexpr auto kAwait = boost::asio::as_tuple(boost::asio::use_awaitable);
  // Frames to send, with the id of the call they carry (0 for none).
  using Outgoing =
      boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::uint64_t, std::string)>;

  std::shared_ptr<WsClientConnection> connection_;
  std::shared_ptr<Outgoing> outgoing_;
  mutable std::mutex mutex_;
  bool closed_ = false;                                               // under mutex_
  std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> pending_;  // under mutex_
};

template <class Calls, class Failed>
boost::asio::awaitable<void> write_queued(std::shared_ptr<Calls> calls, Failed failed) {
  for (;;) {
    auto [error, id, text] = co_await calls->outgoing_->async_receive(Calls::kAwait);
    if (error) co_return;
    auto sent = co_await calls->connection_->write_text(std::move(text));
    if (!sent && id != 0) calls->deliver(id, failed(sent.error()));
  }
}

}  // namespace trovalen::net
