// The WebSocket connection of the webcast client: the upgrade with its browser-like headers and
// the entry frame, then two tasks on the connection's own strand, the read loop (frames,
// acknowledgements, dispatch) and the heartbeat. Logs in English under
// "castwell::core::zeza_client_websocket".
#pragma once

#include "core/client_error.h"
#include "core/client_settings.h"
#include "core/zeza_client.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <expected>
#include <memory>

namespace castwell {

// Opens the WebSocket of `data` (the set-up bounded by data.timeout, or by the network settings'
// websocket_set_up_limit when that is 0), sends the entry frame, sets
// CONNECTED, raises the Connected event, sets `running` and starts the read loop and the
// heartbeat. Fails with InvalidWebSocketHost (no host), ParamsError (a header value with a control
// character) or WebSocketConnectFailed (a refused scheme, resolution, TCP, TLS, upgrade or the
// entry frame); nothing is started then and the state is left as it was.
boost::asio::awaitable<std::expected<void, ClientError>> connect_websocket(ConnectionData data,
                                                                           std::shared_ptr<std::atomic<bool>> running,
                                                                           std::shared_ptr<ZezaClient> client);

}  // namespace castwell
