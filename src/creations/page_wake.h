// What wakes the stream of a page that draws a creation (the creations' own pages and the shared
// ones): its source changed, the scenes changed, a live event came, or the time to look again.
#pragma once

#include "async/broadcast.h"
#include "async/change_channel.h"
#include "creations/store.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace trovalen::creations {

struct PageWake {
  enum class Kind : std::uint8_t { source, scenes, live, timeout } kind = Kind::timeout;
  bool closed = false;  // the source or the scenes will not change again
  async::Received<SharedZezaEvent> live;
};

// The first of: a change of `source` (the creations store's list, or the shared creations'),
// a change of the scenes (none without a subscription), a live event (none without one), or
// `after` gone by.
boost::asio::awaitable<PageWake> next_page_wake(async::ChangeChannel<std::uint64_t>::Subscriber& source,
                                                std::optional<async::ChangeSignal::Subscriber>& scenes,
                                                std::optional<CreationsStore::ZezaSubscription>& zeza,
                                                std::chrono::milliseconds after);

// The time to look again alone: a timeout wake once `after` has gone by.
boost::asio::awaitable<PageWake> page_wake_after(std::chrono::milliseconds after);

}  // namespace trovalen::creations
