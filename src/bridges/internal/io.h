// Socket operations of the bridges that report failures as values, and their cancellation.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace trovalen::bridges::internal {

inline constexpr auto kTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

// A cancelled operation (its deadline passed, or its race was lost) yields no value, so that the
// deadline's or the race's answer counts.
inline void throw_if_cancelled(const boost::system::error_code& ec) {
  if (ec == boost::asio::error::operation_aborted) throw boost::system::system_error(ec);
}

}  // namespace trovalen::bridges::internal
