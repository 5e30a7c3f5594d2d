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

#include <algorithm>
#include <utility>

namespace trovalen::top_boards {

namespace asio = boost::asio;
using overlay::TopBoard;
using overlay_store::LeaderboardPeriod;

namespace {

constexpr std::size_t kMaxTopRows = 10;

class SteadyPacingClock final : public PacingClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  asio::awaitable<bool> sleep_until(async::CancellationToken token, TimePoint at) const override {
    const TimePoint now = std::chrono::steady_clock::now();
    if (at <= now) co_return !token.is_cancelled();
    co_return co_await async::sleep_for(std::move(token), at - now);
  }
};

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

asio::awaitable<void> top_board_task(std::unique_ptr<TopBoardStream> stream, std::shared_ptr<overlay::EventQueue> queue,
                                     async::CancellationToken token) {
  bool first = true;
  for (;;) {
    std::optional<std::string> json = co_await stream->next_snapshot(token);
    if (!json) break;
    // The page's first event tells it how soon to come back after a lost connection.
    queue->push(overlay::StreamEvent{"snapshot", std::move(*json), first});
    first = false;
  }
  queue->close();
}

}  // namespace

std::shared_ptr<const PacingClock> steady_pacing_clock() {
  static const auto clock = std::make_shared<const SteadyPacingClock>();
  return clock;
}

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

TopBoardStream::TopBoardStream(TopBoardSources sources, TopBoard board, const overlay::TopPageQuery& query,
                               asio::any_io_executor blocking)
    : sources_(std::move(sources)), blocking_(std::move(blocking)) {
  if (!sources_.clock) sources_.clock = steady_pacing_clock();
  state_.preview = query.apercu;
  state_.periode = top_period(query.periode);
  if (state_.preview) {
    if (sources_.preview) state_.changes = sources_.preview->changes();
  } else if (sources_.stats) {
    state_.changes = sources_.stats->changes();
  }
  state_.signal = state_.changes.subscribe();
  state_.lignes = query.lignes;
  state_.board = board;
}

asio::awaitable<TopBoardView> TopBoardStream::compute_view() {
  if (state_.preview) {
    overlay_live::Board board = sources_.preview ? preview_stats_board(*sources_.preview) : overlay_live::Board{};
    co_return top_board_view(board, state_.board, state_.periode, state_.lignes);
  }
  if (state_.periode == LeaderboardPeriod::zeza)
    co_return view_of_stats(sources_.stats.get(), state_.board, state_.periode, state_.lignes);
  // The day and week boards are read from files and merged: never on a runtime thread. The work
  // holds its own copies, since it runs to its end even when the stream is gone.
  auto work = [stats = sources_.stats, board = state_.board, periode = state_.periode,
               lignes = state_.lignes]() -> std::optional<TopBoardView> {
    try {
      return view_of_stats(stats.get(), board, periode, lignes);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  std::optional<TopBoardView> view = co_await async::spawn_blocking(blocking_, std::move(work));
  // A board that cannot be computed shows empty this time; the next change tries again.
  co_return view ? std::move(*view) : TopBoardView{state_.board, state_.periode, {}, {}, {}};
}

asio::awaitable<std::optional<std::string>> TopBoardStream::next_snapshot(async::CancellationToken token) {
  const PacingClock& clock = *sources_.clock;
  for (;;) {
    if (state_.last_turn) {
      std::optional<bool> changed = co_await async::run_until_cancelled(token, state_.signal.changed());
      if (!changed || !*changed) co_return std::nullopt;
      const PacingClock::TimePoint ready = *state_.last_turn + sources_.pacing;
      if (clock.now() < ready && !co_await clock.sleep_until(token, ready)) co_return std::nullopt;
    }
    // Changes from here on call for another turn; those before are in this one.
    state_.signal = state_.changes.subscribe();
    std::string json = write_top_board(co_await compute_view(), sources_.gift_image);
    const bool unchanged = state_.last_turn && json == state_.last_json;
    state_.last_turn = clock.now();
    if (unchanged) continue;
    state_.last_json = json;
    co_return json;
  }
}

overlay::Response board_event_stream(const TopBoardSources& sources, const overlay::RouteCall& call) {
  std::optional<TopBoard> board = call.captures.empty() ? std::nullopt : overlay::top_board_of(call.captures[0]);
  if (!board) return overlay::not_found_text("Overlay inconnu.");
  const overlay::TopPageQuery query = overlay::top_page_query(call.query);
  auto stream = call.server.open_stream();
  if (!stream) return overlay::too_many_streams_response();
  auto top = std::make_unique<TopBoardStream>(sources, *board, query, call.server.blocking);
  overlay::spawn_stream_producer(call.server.executor, stream->queue(),
                                 top_board_task(std::move(top), stream->queue(), stream->token()));
  return overlay::event_stream_response(std::move(stream));
}

void register_top_board_routes(overlay::RouteRegistry& routes, TopBoardSources sources) {
  auto shared = std::make_shared<const TopBoardSources>(std::move(sources));
  for (overlay::RouteId id : {overlay::RouteId::top_events, overlay::RouteId::top_ws})
    routes.add(id, [shared](const overlay::RouteCall& call) { return board_event_stream(*shared, call); });
}

}  // namespace trovalen::top_boards
