// A gift board page's stream ("/o/w/classement-cadeau-<key>/events" and its WebSocket twin):
// the whole board, ranked and ready to draw, as one "board" event whenever it changed (looked at
// after each change of the gift boards and once a second), "gone" once the board no longer
// exists. A still preview gets one "board" and ends.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "overlay/streams.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::overlay {
class RouteRegistry;
}

namespace trovalen::giftboards {

class GiftBoardsState;

class GiftBoardStream {
 public:
  GiftBoardStream(std::shared_ptr<const GiftBoardsState> state, std::string key, bool preview, bool frozen,
                  std::chrono::milliseconds recompute = std::chrono::seconds(1));

  // The next event to send; none once the stream ends.
  boost::asio::awaitable<std::optional<overlay::StreamEvent>> next_event(async::CancellationToken token);

 private:
  std::shared_ptr<const GiftBoardsState> state_;
  std::string key_;
  bool preview_ = false;
  bool frozen_ = false;
  std::chrono::milliseconds recompute_;
  std::optional<std::string> last_json_;
  bool ended_ = false;
  async::ChangeSignal::Subscriber signal_;
};

// Registers the board pages (shown when the board exists or as a preview) and their streams.
void register_gift_board_routes(overlay::RouteRegistry& routes, std::shared_ptr<const GiftBoardsState> state);

}  // namespace trovalen::giftboards
