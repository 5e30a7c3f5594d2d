#include "giftboards/board_stream.h"

#include "async/deadline.h"
#include "giftboards/ranking.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"

namespace trovalen::giftboards {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> board_stream_task(std::unique_ptr<GiftBoardStream> stream,
                                        std::shared_ptr<overlay::EventQueue> queue, async::CancellationToken token) {
  for (;;) {
    std::optional<overlay::StreamEvent> event = co_await stream->next_event(token);
    if (!event) break;
    queue->push(std::move(*event));
  }
  queue->close();
}

}  // namespace

GiftBoardStream::GiftBoardStream(std::shared_ptr<const GiftBoardsState> state, std::string key, bool preview,
                                 bool frozen, std::chrono::milliseconds recompute)
    : state_(std::move(state)),
      key_(std::move(key)),
      preview_(preview),
      frozen_(preview && frozen),
      recompute_(recompute),
      signal_(state_->revision.subscribe()) {}

asio::awaitable<std::optional<overlay::StreamEvent>> GiftBoardStream::next_event(async::CancellationToken token) {
  for (;;) {
    if (ended_ || token.is_cancelled()) co_return std::nullopt;
    if (last_json_) {
      auto waited = co_await async::with_deadline(async::run_until_cancelled(token, signal_.changed()), recompute_);
      if (waited) {
        // Cancelled, or the gift boards are gone for good.
        if (!*waited || !**waited) co_return std::nullopt;
      }
    }
    std::optional<BoardView> view = board_ranking(*state_, key_, preview_);
    if (!view) {
      ended_ = true;
      co_return overlay::StreamEvent{"gone", "{}", false};
    }
    std::string json = board_view_json(*view);
    if (last_json_ && *last_json_ == json) continue;
    const bool first = !last_json_;
    last_json_ = json;
    ended_ = frozen_;
    co_return overlay::StreamEvent{"board", std::move(json), first};
  }
}

void register_gift_board_routes(overlay::RouteRegistry& routes, std::shared_ptr<const GiftBoardsState> state) {
  overlay::PageKindHandlers handlers;
  handlers.page = [state](const overlay::RouteCall& call) {
    const overlay::ExistsLookup exists = [state](std::string_view key) {
      return gift_board_by_key(*state, key).has_value();
    };
    return overlay::render_gift_board_page(exists, call.page_key, call.query);
  };
  handlers.stream = [state](const overlay::RouteCall& call) {
    auto stream = call.server.open_stream();
    if (!stream) return overlay::too_many_streams_response();
    const overlay::PreviewFlags flags = overlay::preview_flags(call.query);
    auto board = std::make_unique<GiftBoardStream>(state, std::string(call.page_key), flags.apercu, flags.fige);
    overlay::spawn_stream_producer(call.server.executor, stream->queue(),
                                   board_stream_task(std::move(board), stream->queue(), stream->token()));
    return overlay::event_stream_response(std::move(stream));
  };
  routes.add_page_kind(overlay::PageKind::gift_board, std::move(handlers));
}

}  // namespace trovalen::giftboards
