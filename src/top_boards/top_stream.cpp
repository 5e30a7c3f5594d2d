#include "top_boards/top_stream.h"

#include "async/spawn_blocking.h"
#include "base/json.h"
#include "base/text.h"
#include "overlay/page_records.h"
#include "overlay/streams.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/leaderboard_source.h"
#include "overlay_engine/snap_records.h"
#include "overlay_store/kinds.h"
#include "top_boards/preview_board.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace trovalen::top_boards {

namespace asio = boost::asio;
using overlay::TopBoard;
using overlay_store::LeaderboardPeriod;

namespace {

constexpr std::size_t kMaxTopRows = 10;

overlay::SnapGift snap_gift_of(const overlay_store::GiftRef& gift, const GiftImageLookup& gift_image) {
  return {gift.id, sanitize_text(gift.name, overlay::kSnapGiftNameChars),
          gift_image ? gift_image(gift.id) : std::nullopt, gift.diamonds};
}

// The view of `board` in the period's statistics, or of an empty board when there are none.
TopBoardView view_of_stats(const overlay_engine::LeaderboardSource* stats, TopBoard board, LeaderboardPeriod periode,
                           std::size_t lignes) {
  TopBoardView view{board, periode, {}, {}, {}};
  if (stats) {
    stats->visit_board(periode, [&](const overlay_live::Board& stats_board) {
      view = top_board_view(stats_board, board, periode, lignes);
    });
  }
  return view;
}

}  // namespace

LeaderboardPeriod top_period(std::string_view word) {
  if (word == "jour") return LeaderboardPeriod::jour;
  if (word == "semaine") return LeaderboardPeriod::semaine;
  return LeaderboardPeriod::zeza;
}

TopBoardView top_board_view(const overlay_live::Board& stats, TopBoard board, LeaderboardPeriod periode,
                            std::size_t lignes) {
  TopBoardView view{board, periode, {}, {}, {}};
  switch (board) {
    case TopBoard::gifteur: view.gifteur = stats.top_gift; break;
    case TopBoard::combo: view.combo = stats.top_combo; break;
    case TopBoard::tapoteurs:
      view.tapoteurs = overlay_engine::select_top_likers(stats.likes, std::clamp<std::size_t>(lignes, 1, kMaxTopRows));
      break;
  }
  return view;
}

std::string write_top_board(const TopBoardView& view, const GiftImageLookup& gift_image) {
  std::string text;
  json::Writer out(text, json::Writer::Form::page);
  out.begin_object();
  out.field("board", overlay::top_board_word(view.board));
  out.field("periode", overlay_store::enum_name(view.periode));
  if (view.gifteur) {
    out.key("gifteur").begin_object();
    write_user(out.key("user"), overlay_engine::snap_user(view.gifteur->viewer));
    write_gift(out.key("gift"), snap_gift_of(view.gifteur->gift, gift_image));
    out.end_object();
  } else {
    out.key("gifteur").null();
  }
  if (view.combo) {
    out.key("combo").begin_object();
    write_user(out.key("user"), overlay_engine::snap_user(view.combo->viewer));
    write_gift(out.key("gift"), snap_gift_of(view.combo->gift, gift_image));
    out.field("count", view.combo->count);
    out.end_object();
  } else {
    out.key("combo").null();
  }
  out.key("tapoteurs").begin_array();
  std::uint32_t rank = 0;
  for (const overlay_live::Liker& liker : view.tapoteurs) {
    out.begin_object();
    out.field("rank", ++rank);
    write_user(out.key("user"), overlay_engine::snap_user(liker.viewer));
    out.field("likes", liker.likes);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return text;
}

namespace {

// What a feed key names: the board, its period and how many rows it shows.
struct TopKey {
  TopBoard board = TopBoard::gifteur;
  LeaderboardPeriod periode = LeaderboardPeriod::zeza;
  std::uint8_t lignes = 5;
};

std::string top_key_text(const TopKey& key) {
  return fmt::format("{}:{}:{}", overlay::top_board_word(key.board), overlay_store::enum_name(key.periode), key.lignes);
}

// The key that `top_key_text` wrote.
TopKey top_key_of(std::string_view text) {
  TopKey key;
  const auto first = text.find(':');
  const auto second = text.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return key;
  key.board = overlay::top_board_of(text.substr(0, first)).value_or(TopBoard::gifteur);
  key.periode = top_period(text.substr(first + 1, second - first - 1));
  const std::string_view lignes = text.substr(second + 1);
  (void)std::from_chars(lignes.data(), lignes.data() + lignes.size(), key.lignes);
  return key;
}

overlay::FeedKey feed_key(TopBoard board, const overlay::TopPageQuery& query) {
  const TopKey key{board, top_period(query.periode), query.lignes};
  return {top_key_text(key), query.apercu ? overlay::PreviewMode::preview : overlay::PreviewMode::none};
}

// The view a key names, read from the preview board or the statistics. The day and week boards
// are read from files and merged, which may fail: such a board shows empty this time, and the
// next change tries again.
TopBoardView top_view(const TopBoardSources& sources, const overlay::FeedKey& feed_key) {
  const TopKey key = top_key_of(feed_key.key);
  if (feed_key.mode != overlay::PreviewMode::none) {
    overlay_live::Board board = sources.preview ? preview_stats_board(*sources.preview) : overlay_live::Board{};
    return top_board_view(board, key.board, key.periode, key.lignes);
  }
  if (key.periode == LeaderboardPeriod::zeza)
    return view_of_stats(sources.stats.get(), key.board, key.periode, key.lignes);
  try {
    return view_of_stats(sources.stats.get(), key.board, key.periode, key.lignes);
  } catch (const std::exception&) {
    return TopBoardView{key.board, key.periode, {}, {}, {}};
  }
}

std::vector<overlay::WatchedSignal> watched(const overlay::PageFeedSpec& feed, const overlay::FeedKey& key) {
  std::vector<overlay::WatchedSignal> out;
  for (async::ChangeSignal& signal : feed.signals(key)) out.push_back(overlay::WatchedSignal{std::move(signal)});
  return out;
}

}  // namespace

overlay::PageFeedSpec top_board_feed(TopBoardSources sources) {
  auto shared = std::make_shared<const TopBoardSources>(std::move(sources));
  overlay::PageFeedSpec feed;
  feed.event = "snapshot";
  feed.signals = [shared](const overlay::FeedKey& key) {
    // A missing source never changes.
    async::ChangeSignal changes;
    if (key.mode != overlay::PreviewMode::none) {
      if (shared->preview) changes = shared->preview->changes();
    } else if (shared->stats) {
      changes = shared->stats->changes();
    }
    return std::vector<async::ChangeSignal>{changes};
  };
  feed.snapshot = [shared](const overlay::FeedKey& key) -> std::optional<overlay::FeedPicture> {
    return overlay::FeedPicture{write_top_board(top_view(*shared, key), shared->gift_image), std::nullopt};
  };
  feed.pacing = overlay::FeedPacing{shared->pacing, std::nullopt, shared->clock};
  return feed;
}

std::expected<overlay::FeedKey, overlay::Response> top_feed_key(const overlay::RouteCall& call) {
  std::optional<TopBoard> board = call.captures.empty() ? std::nullopt : overlay::top_board_of(call.captures[0]);
  if (!board) return std::unexpected(overlay::not_found_text("Overlay inconnu."));
  return feed_key(*board, overlay::top_page_query(call.query));
}

TopBoardStream::TopBoardStream(TopBoardSources sources, TopBoard board, const overlay::TopPageQuery& query,
                               asio::any_io_executor blocking)
    : feed_(top_board_feed(std::move(sources))),
      key_(feed_key(board, query)),
      blocking_(std::move(blocking)),
      turns_(watched(feed_, key_), feed_.pacing) {}

asio::awaitable<std::optional<overlay::FeedPicture>> TopBoardStream::compute() const {
  // The work holds its own copies, since it runs to its end even when the stream is gone.
  auto work = [snapshot = feed_.snapshot, key = key_] { return snapshot(key); };
  co_return co_await async::spawn_blocking(blocking_, std::move(work));
}

asio::awaitable<std::optional<std::string>> TopBoardStream::next_snapshot(async::CancellationToken token) {
  const overlay::FeedCompute compute = [this] { return this->compute(); };
  overlay::FeedTurn turn = co_await turns_.next(std::move(token), compute);
  if (turn.kind != overlay::FeedTurn::Kind::picture) co_return std::nullopt;
  co_return std::move(turn.json);
}

void register_top_board_routes(overlay::RouteRegistry& routes, TopBoardSources sources) {
  overlay::RouteHandler stream = overlay::page_feed_stream(top_board_feed(std::move(sources)), top_feed_key);
  for (overlay::RouteId id : {overlay::RouteId::top_events, overlay::RouteId::top_ws}) routes.add(id, stream);
}

}  // namespace trovalen::top_boards
