// The context of the webcast handler, one per application: what the handler needs (the channel
// towards the forwarder, its overflow queue, the room and the streamer's id, which client it
// listens to) is published here by each adapter run and cleared at its end.
#pragma once

#include "live_records/zeza_event.h"
#include "tiktok/forwarder.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovalen::tiktok {

// Items waiting for room in the adapter channel beyond this many are lost.
inline constexpr std::size_t kOverflowCapacity = 50'000;
// A like merges into one of the newest queued items at most.
inline constexpr std::size_t kLikeMergeWindow = 256;

// cleared: no run (events are ignored); unbound: a run published the context and waits for its
// client's connection; bound: a client's connection opened and the context follows that client.
enum class Binding { Cleared, Unbound, Bound };

using EventCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

struct HandlerContext {
  Binding binding = Binding::Cleared;
  const void* bound_client = nullptr;  // identity of the bound client
  bool owner_known = false;
  std::int64_t owner_id = 0;
  std::optional<std::string> room_id;
  std::deque<ZezaItem> overflow;
  std::string user_name;
  std::optional<ZezaChannel> events;
  EventCounter lost_events;
  std::uint64_t connection = 0;
};

// The handler's context behind its mutex, with the numbers of the runs that publish it and the
// count of the events the handler took. Short sections only.
class HandlerContextSlot {
 public:
  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
  // The context; use it only while holding lock().
  HandlerContext& context() { return context_; }
  const HandlerContext& context() const { return context_; }

  // Every webcast event the handler processed (the forwarder's idle check reads it).
  [[nodiscard]] std::atomic<std::uint64_t>& received_events() { return received_events_; }

  // One per adapter run; its value tells which run owns the context.
  [[nodiscard]] std::uint64_t next_connection_number() { return connections_.fetch_add(1) + 1; }

  // The forwarder's per-event hook: drain_overflow_locked, only while the context still belongs
  // to run `connection`.
  void drain_overflow_queue(std::uint64_t connection);

 private:
  mutable std::mutex mutex_;
  HandlerContext context_;
  std::atomic<std::uint64_t> received_events_{0};
  std::atomic<std::uint64_t> connections_{0};
};

// Moves the oldest queued items into the channel while it has room (the context locked by the
// caller); when the channel is closed the whole queue is discarded without counting losses.
void drain_overflow_locked(HandlerContext& context);

// Delivers one item (the context locked by the caller): after the queued ones, merging a like into
// a queued like of the same viewer, queueing what the channel has no room for, losing what
// neither takes.
void deliver_item(HandlerContext& context, ZezaItem item);

// Counts a lost event; warns when the new count is a power of two.
void warn_dropped_event(std::atomic<std::uint64_t>& lost_events);

}  // namespace trovalen::tiktok
