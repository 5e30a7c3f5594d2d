// The ZEZA Fest's start-up: livefest.json loaded (its notice among the start-up warnings), the
// live's gifts counted, every change told to the interface ("livefest_changed", at most one
// snapshot every 250 ms) and written to the file (at most once every 3 s, and at exit), the
// commands, and the fest overlays' pages and streams.
#pragma once

#include "async/cancellation_token.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace trovalen {
class UiEvents;
struct StartupContext;
}  // namespace trovalen
namespace trovalen::gifts {
class GiftCatalogue;
}

namespace trovalen::livefest {

class ZezaFest;

// Writes the file `period` after each change it lacks (a burst of gifts costs one write), on
// `blocking`, until the token fires; while nothing changes it sleeps.
[[nodiscard]] boost::asio::awaitable<void> livefest_writer_task(std::shared_ptr<ZezaFest> fest,
                                                                boost::asio::any_io_executor blocking,
                                                                std::chrono::milliseconds period,
                                                                async::CancellationToken token);

// Sends "livefest_changed" with a fresh snapshot after a change, then waits `interval` before the
// next one: changes made meanwhile go out together.
[[nodiscard]] boost::asio::awaitable<void> livefest_events_task(std::shared_ptr<ZezaFest> fest, UiEvents& ui,
                                                                boost::asio::any_io_executor blocking,
                                                                std::chrono::milliseconds interval,
                                                                async::CancellationToken token);

[[nodiscard]] std::shared_ptr<ZezaFest> setup_livefest(StartupContext& ctx,
                                                       std::shared_ptr<const gifts::GiftCatalogue> gifts);

}  // namespace trovalen::livefest
