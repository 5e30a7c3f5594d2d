#include "tiktok/handler_context.h"

#include "base/logging.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace trovalen::tiktok {

namespace {

constexpr auto handler_context_log = logging::logger<"trovalen_app::tiktok::castwell_adapter">;

// Merges a like into the newest queued like of the same viewer; false when none is near enough.
bool merge_like(std::deque<ZezaItem>& queue, const ZezaItem& item) {
  const auto* like = item.event.kind.get_if<ZezaEventKind::Like>();
  if (like == nullptr || !item.event.user) {
    return false;
  }
  std::size_t looked = 0;
  for (auto it = queue.rbegin(); it != queue.rend() && looked < kLikeMergeWindow; ++it, ++looked) {
    auto* queued = it->event.kind.get_if<ZezaEventKind::Like>();
    if (queued == nullptr || !it->event.user || it->event.user->id != item.event.user->id) {
      continue;
    }
    const std::uint64_t sum = static_cast<std::uint64_t>(queued->count) + like->count;
    queued->count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    queued->total = std::max(queued->total, like->total);
    it->event.ts = std::max(it->event.ts, item.event.ts);
    return true;
  }
  return false;
}

// Sends `item` when the channel is open and has room, leaving it untouched when it is full. Only
// the handler and the drain hook send on the adapter channel, both under the context's lock, so
// the room found cannot vanish before the send.
async::SendResult offer(const ZezaChannel& channel, ZezaItem& item) {
  if (channel.is_closed()) {
    return async::SendResult::Closed;
  }
  if (channel.size() >= channel.capacity()) {
    return async::SendResult::Full;
  }
  return channel.try_send(std::move(item));
}

void lose(HandlerContext& context) {
  if (context.lost_events) {
    warn_dropped_event(*context.lost_events);
  }
}

}  // namespace

void warn_dropped_event(std::atomic<std::uint64_t>& lost_events) {
  const std::uint64_t count = lost_events.fetch_add(1) + 1;
  if (std::has_single_bit(count)) {
    handler_context_log().warn("tiktok event dropped ({} so far): session buffer full or closed", count);
  }
}

void drain_overflow_locked(HandlerContext& context) {
  if (!context.events) {
    context.overflow.clear();
    return;
  }
  while (!context.overflow.empty()) {
    switch (offer(*context.events, context.overflow.front())) {
      case async::SendResult::Ok: context.overflow.pop_front(); break;
      case async::SendResult::Full: return;
      case async::SendResult::Closed: context.overflow.clear(); return;
    }
  }
}

void HandlerContextSlot::drain_overflow_queue(std::uint64_t connection) {
  auto lock = this->lock();
  HandlerContext& context = context_;
  if (context.binding == Binding::Cleared || context.connection != connection) {
    return;
  }
  drain_overflow_locked(context);
}

void deliver_item(HandlerContext& context, ZezaItem item) {
  drain_overflow_locked(context);
  if (!context.overflow.empty()) {
    if (merge_like(context.overflow, item)) {
      return;
    }
    if (context.overflow.size() >= kOverflowCapacity) {
      lose(context);
      return;
    }
    context.overflow.push_back(std::move(item));
    return;
  }
  if (!context.events) {
    lose(context);
    return;
  }
  switch (offer(*context.events, item)) {
    case async::SendResult::Ok: return;
    case async::SendResult::Full: context.overflow.push_back(std::move(item)); return;
    case async::SendResult::Closed: lose(context); return;
  }
}

}  // namespace trovalen::tiktok
