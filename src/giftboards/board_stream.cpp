#include "giftboards/board_stream.h"

#include "giftboards/ranking.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"

namespace trovalen::giftboards {

namespace asio = boost::asio;

namespace {

overlay::FeedKey board_key(std::string key, bool preview, bool frozen) {
  using overlay::PreviewMode;
  return {std::move(key), !preview ? PreviewMode::none : frozen ? PreviewMode::frozen : PreviewMode::preview};
}

std::vector<overlay::WatchedSignal> watched(const overlay::PageFeedSpec& feed, const overlay::FeedKey& key) {
  std::vector<overlay::WatchedSignal> out;
  for (async::ChangeSignal& signal : feed.signals(key)) out.push_back(overlay::WatchedSignal{std::move(signal)});
  return out;
}

}  // namespace

overlay::PageFeedSpec gift_board_feed(std::shared_ptr<const GiftBoardsState> state,
                                      std::chrono::milliseconds recompute) {
  overlay::PageFeedSpec feed;
  feed.event = "board";
  feed.signals = [state](const overlay::FeedKey&) { return std::vector<async::ChangeSignal>{state->revision}; };
  feed.snapshot = [state](const overlay::FeedKey& key) -> std::optional<overlay::FeedPicture> {
    std::optional<BoardView> view = board_ranking(*state, key.key, key.mode != overlay::PreviewMode::none);
    if (!view) return std::nullopt;
    return overlay::FeedPicture{board_view_json(*view), std::nullopt};
  };
  feed.pacing.recompute = recompute;
  // A board that is missing from the start is "gone" as plainly as one deleted later.
  feed.gone_delay = overlay::GoneDelay::never;
  return feed;
}

GiftBoardStream::GiftBoardStream(std::shared_ptr<const GiftBoardsState> state, std::string key, bool preview,
                                 bool frozen, std::chrono::milliseconds recompute)
    : feed_(gift_board_feed(std::move(state), recompute)),
      key_(board_key(std::move(key), preview, frozen)),
      turns_(watched(feed_, key_), feed_.pacing) {}

asio::awaitable<std::optional<overlay::FeedPicture>> GiftBoardStream::compute() const {
  co_return feed_.snapshot(key_);
}

asio::awaitable<std::optional<overlay::StreamEvent>> GiftBoardStream::next_event(async::CancellationToken token) {
  if (ended_) co_return std::nullopt;
  const overlay::FeedCompute compute = [this] { return this->compute(); };
  overlay::FeedTurn turn = co_await turns_.next(std::move(token), compute);
  switch (turn.kind) {
    case overlay::FeedTurn::Kind::end: co_return std::nullopt;
    case overlay::FeedTurn::Kind::gone: ended_ = true; co_return overlay::StreamEvent{"gone", "{}", false};
    case overlay::FeedTurn::Kind::picture: break;
  }
  const bool first = !sent_;
  sent_ = true;
  // A still preview gets one board.
  ended_ = key_.mode == overlay::PreviewMode::frozen;
  co_return overlay::StreamEvent{feed_.event, std::move(turn.json), first};
}

void register_gift_board_routes(overlay::RouteRegistry& routes, std::shared_ptr<const GiftBoardsState> state) {
  auto page = [state](const overlay::RouteCall& call) {
    const overlay::ExistsLookup exists = [state](std::string_view key) {
      return gift_board_by_key(*state, key).has_value();
    };
    return overlay::render_gift_board_page(exists, call.page_key, call.query);
  };
  routes.add_page_kind(overlay::PageKind::gift_board,
                       {.page = page, .stream = overlay::page_feed_stream(gift_board_feed(state))});
}

}  // namespace trovalen::giftboards
