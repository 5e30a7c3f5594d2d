// The keyboard view's routes: the overlay page "/o/kb", the settings page "/o/kb/dock", and the
// keyboard event streams (overlay and dock modes, server-sent events or WebSocket), the dock's
// WebSocket also carrying the settings page's operations.
#pragma once

#include "async/cancellation_token.h"
#include "keyboard/stream.h"
#include "overlay/http_types.h"
#include "overlay/streams.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace trovalen::overlay {

struct PageContext;

// "/o/kb": the overlay page, "{{APERCU}}" filled with "1" only for `apercu=1`.
[[nodiscard]] Response keyboard_overlay_page(const QueryMap& query);
// "/o/kb/dock": the settings page as embedded.
[[nodiscard]] Response keyboard_dock_page();

enum class KeyboardRoute { overlay_events, dock_events, dock_socket };

// The stream of a keyboard route: 404 without the keyboard capture, 503 at the open-stream
// limit, else the open stream (with the dock socket, the channel that applies its operations).
// `profil` pins an overlay stream when it is a valid profile id.
[[nodiscard]] Response keyboard_stream_response(PageContext& context, KeyboardRoute route, const QueryMap& query);

// Moves a keyboard stream's items into a page's queue until `token` fires or the stream ends. The
// queue drops its oldest events when the page falls behind; keyboard items are changes against
// what was sent before, so after a drop the next batch is the whole state again.
boost::asio::awaitable<void> keyboard_stream_task(std::unique_ptr<keyboard::KeyboardZezaStream> stream,
                                                  std::shared_ptr<EventQueue> queue, async::CancellationToken token);

}  // namespace trovalen::overlay
