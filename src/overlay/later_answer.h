// An answer that waits on something slow, such as a picture downloaded on its first request.
// The server awaits it on the request's own coroutine, so the network thread goes on serving
// other requests meanwhile; a route never blocks a network thread waiting for it.
#pragma once

#include "overlay/http_types.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace trovalen::overlay {

// Gives a plain answer or a file to open (never an event stream). When it throws, the request
// is answered "Introuvable.".
struct LaterAnswer {
  std::function<boost::asio::awaitable<Response>()> answer;
};

[[nodiscard]] inline Response later_response(std::function<boost::asio::awaitable<Response>()> answer) {
  Response response;
  response.later = std::make_shared<const LaterAnswer>(LaterAnswer{std::move(answer)});
  return response;
}

}  // namespace trovalen::overlay
