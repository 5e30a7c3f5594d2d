// A gift board page's stream ("/o/w/classement-cadeau-<key>/events" and its WebSocket twin):
// the whole board, ranked and ready to draw, as one "board" event whenever it changed (looked at
// after each change of the gift boards and once a second), "gone" once the board no longer
// exists. A still preview gets one "board" and ends. The pages that show one board the same way
// share its feed.
#pragma once

#include "async/cancellation_token.h"
#include "overlay/page_feed.h"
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

// The boards' page feed: "board" pictures of the board a key names (none once it is gone), woken
// by the boards' changes and recomputed every `recompute`.
[[nodiscard]] overlay::PageFeedSpec gift_board_feed(std::shared_ptr<const GiftBoardsState> state,
                                                    std::chrono::milliseconds recompute = std::chrono::seconds(1));

// One page's turns of a board's feed, computed where the caller runs.
class GiftBoardStream {
 public:
  GiftBoardStream(std::shared_ptr<const GiftBoardsState> state, std::string key, bool preview, bool frozen,
                  std::chrono::milliseconds recompute = std::chrono::seconds(1));

  // The next event to send; none once the stream ends.
  boost::asio::awaitable<std::optional<overlay::StreamEvent>> next_event(async::CancellationToken token);

 private:
  boost::asio::awaitable<std::optional<overlay::FeedPicture>> compute() const;

  overlay::PageFeedSpec feed_;
  overlay::FeedKey key_;
  overlay::FeedTurns turns_;
  bool sent_ = false;
  bool ended_ = false;
};

// Registers the board pages (shown when the board exists or as a preview) and their streams.
void register_gift_board_routes(overlay::RouteRegistry& routes, std::shared_ptr<const GiftBoardsState> state);

}  // namespace trovalen::giftboards
