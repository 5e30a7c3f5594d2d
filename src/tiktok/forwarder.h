// The forwarder between the adapter's channel and the live task: passes every live event on,
// combining the parts of gift streaks (see combos.h), and ends the connection when the platform
// has been silent for the idle period.
#pragma once

#include "async/channel.h"
#include "live_records/zeza_event.h"
#include "tiktok/combos.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace trovalen::tiktok {

// The adapter channel and the live task's event buffer both carry items of this form.
using ZezaChannel = async::Channel<ZezaItem>;

// The adapter channel's capacity.
inline constexpr std::size_t kAdapterChannelCapacity = 1024;

// Called with every item taken from the receiver, before it is handled.
using ForwardHook = std::function<void(const ZezaItem&)>;
// A counter that grows while the platform delivers messages.
using ActivityReader = std::function<std::uint64_t()>;

// Moves items from `receiver` to `sender` until the receiver is closed and empty, a Disconnected
// event has been forwarded, `activity` did not change for `idle_period` (a Disconnected event of
// its own is sent then), or `sender` is closed. Sends wait for room. Waiting, it looks at the
// receiver first, then at the earliest combo deadline (flushing expired streaks), then at the idle
// deadline. The open combos stay in `combos` when it returns.
boost::asio::awaitable<void> forward_zeza_events(ZezaChannel receiver, ZezaChannel sender, ComboState& combos,
                                                 std::chrono::steady_clock::duration idle_period, ForwardHook on_event,
                                                 ActivityReader activity);

// A duration as the idle warning writes it: "60s", "1.5s", "250ms".
[[nodiscard]] std::string duration_text(std::chrono::steady_clock::duration duration);

}  // namespace trovalen::tiktok
