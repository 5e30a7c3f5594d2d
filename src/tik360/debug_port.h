// What every step of a live read of TIK360 uses beside the debugging channel: a JSON document
// from the debugging port's HTTP side (its list of targets, its version), and the pause that a
// cancelled read interrupts.
#pragma once

#include "async/cancellation_token.h"
#include "tik360/cdp_channel.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace trovalen::tik360 {

struct LocalJsonLimits {
  std::size_t max_body_bytes = 1u << 20;
  std::chrono::milliseconds timeout{3'000};  // the whole exchange
};

// GET http://127.0.0.1:<port><path> (no proxy) on the blocking pool: the body as JSON, or
// nothing for any failure (no answer in time, a body above the cap or not JSON). The status is
// not looked at.
[[nodiscard]] boost::asio::awaitable<std::optional<boost::json::value>> get_local_json(
    boost::asio::any_io_executor pool, std::uint16_t port, std::string path, LocalJsonLimits limits = {});

// Waits `duration`, or fails with kind cancelled as soon as `token` is cancelled (at once when
// it already is).
[[nodiscard]] boost::asio::awaitable<std::expected<void, Tik360Status>> sleep_or_cancel(
    std::chrono::milliseconds duration, async::CancellationToken token);

}  // namespace trovalen::tik360
