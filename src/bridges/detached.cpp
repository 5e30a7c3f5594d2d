#include "bridges/detached.h"

#include "base/logging.h"

#include <boost/asio/co_spawn.hpp>

#include <exception>

namespace trovalen::bridges {

void spawn_detached(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(executor, std::move(task), [](const std::exception_ptr& error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      logging::target("trovalen_app::bridges").error("background task failed: {}", e.what());
    } catch (...) {
      logging::target("trovalen_app::bridges").error("background task failed");
    }
  });
}

}  // namespace trovalen::bridges
