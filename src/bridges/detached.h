// Background tasks of the bridges: started detached on the caller's executor; an exception that
// ends one is logged instead of ending the process.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace trovalen::bridges {

void spawn_detached(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> task);

}  // namespace trovalen::bridges
