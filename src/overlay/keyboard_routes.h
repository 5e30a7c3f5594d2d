// The keyboard view's routes: the overlay page "/o/kb", the settings page "/o/kb/dock", and the
// keyboard event streams (overlay and dock modes, server-sent events or WebSocket), the dock's
// WebSocket also carrying the settings page's operations.
#pragma once

#include "overlay/http_types.h"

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

}  // namespace trovalen::overlay
