// The top boards' event stream: the whole board of "gifteur" (the period's biggest gift), "combo"
// (its biggest combo) or "tapoteurs" (the viewers who sent the most likes), ready to draw, as one
// "snapshot" event at once and after each change of the statistics that alters it, at most one
// computation per pacing interval. A preview stream reads the statistics preview board instead.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "overlay/page_feed.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"
#include "overlay_live/stats_board.h"
#include "overlay_store/settings.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay_engine {
class LeaderboardSource;
}

namespace trovalen::top_boards {

class StatsPreviewBoard;

// A gift's picture by its id, or nothing.
using GiftImageLookup = std::function<std::optional<std::string>(std::uint64_t gift_id)>;

// The monotonic time that board streams pace their computations by (the page feeds' clock).
using PacingClock = overlay::PacingClock;

// What the board streams read. Every handle may be missing: no statistics give empty boards, no
// preview board an empty preview, no gift pictures null images.
struct TopBoardSources {
  std::shared_ptr<const overlay_engine::LeaderboardSource> stats;
  std::shared_ptr<const StatsPreviewBoard> preview;
  GiftImageLookup gift_image;
  std::shared_ptr<const PacingClock> clock;  // none: the steady clock
  std::chrono::milliseconds pacing{100};     // at most one computation per board this often
};

// The few rows of one board that its page shows, copied out of the statistics.
struct TopBoardView {
  overlay::TopBoard board = overlay::TopBoard::gifteur;
  overlay_store::LeaderboardPeriod periode = overlay_store::LeaderboardPeriod::zeza;
  std::optional<overlay_live::BestGift> gifteur;  // board "gifteur" only
  std::optional<overlay_live::BestCombo> combo;   // board "combo" only
  std::vector<overlay_live::Liker> tapoteurs;     // board "tapoteurs" only: the first `lignes`, best first
};

// The view of `board` in a statistics board; `lignes` is held to 1..10.
[[nodiscard]] TopBoardView top_board_view(const overlay_live::Board& stats, overlay::TopBoard board,
                                          overlay_store::LeaderboardPeriod periode, std::size_t lignes);
// The data of its "snapshot" event: compact JSON, keys in the page's order.
[[nodiscard]] std::string write_top_board(const TopBoardView& view, const GiftImageLookup& gift_image);

// The period a top page's "periode" names ("jour", "semaine", else the live).
[[nodiscard]] overlay_store::LeaderboardPeriod top_period(std::string_view word);

// The boards' page feed: "snapshot" pictures of the board, period and rows a key names (see
// `top_feed_key`), woken by the statistics' changes, or a preview's by the preview board's.
[[nodiscard]] overlay::PageFeedSpec top_board_feed(TopBoardSources sources);

// The key of "/o/top/:board/events": 404 "Overlay inconnu." for a board that is none of the three,
// else the board, period and rows its query asks for, and the preview mode of "apercu".
[[nodiscard]] std::expected<overlay::FeedKey, overlay::Response> top_feed_key(const overlay::RouteCall& call);

// One page's turns of a board's feed, computed on `blocking`.
class TopBoardStream {
 public:
  TopBoardStream(TopBoardSources sources, overlay::TopBoard board, const overlay::TopPageQuery& query,
                 boost::asio::any_io_executor blocking);

  // The data of the next "snapshot": at once the first time; then after a change of the source
  // that alters the board, no sooner than the pacing after the previous computation. Nothing once
  // the source's change counter is closed or `token` fired.
  boost::asio::awaitable<std::optional<std::string>> next_snapshot(async::CancellationToken token);

 private:
  boost::asio::awaitable<std::optional<overlay::FeedPicture>> compute() const;

  overlay::PageFeedSpec feed_;
  overlay::FeedKey key_;
  boost::asio::any_io_executor blocking_;
  overlay::FeedTurns turns_;
};

// Registers the two stream routes ("/o/top/:board/events" and its WebSocket twin) over one feed.
void register_top_board_routes(overlay::RouteRegistry& routes, TopBoardSources sources);

}  // namespace trovalen::top_boards
