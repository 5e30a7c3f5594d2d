#include "base/json.h"
#include "base/saturating.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/leaderboard_source.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"

#include <algorithm>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::Board;
using overlay_store::LeaderboardMetric;
using overlay_store::LeaderboardSettings;
using overlay_store::LeaderboardView;

constexpr std::size_t kMaxLeaderboardRows = 10;

// One pass over the board keeping the best `n` in order: a board holds every viewer of the
// period (tens of thousands at a busy live) and the page shows ten of them, so neither a copy of
// the whole board nor a sort of it is made.
template <class Entry, class Total>
std::vector<Entry> top_by(const std::map<std::string, Entry, std::less<>>& entries, std::size_t n, Total total) {
  const auto before = [&](const Entry* a, const Entry* b) {
    if (total(*a) != total(*b)) return total(*a) > total(*b);
    if (a->viewer.nick != b->viewer.nick) return a->viewer.nick < b->viewer.nick;
    return a->viewer.id < b->viewer.id;
  };
  std::vector<const Entry*> best;
  best.reserve(std::min(n, entries.size()) + 1);
  for (const auto& [key, entry] : entries) {
    if (best.size() == n && (n == 0 || !before(&entry, best.back()))) continue;
    best.insert(std::upper_bound(best.begin(), best.end(), &entry, before), &entry);
    if (best.size() > n) best.pop_back();
  }
  std::vector<Entry> top;
  top.reserve(best.size());
  for (const Entry* entry : best) top.push_back(*entry);
  return top;
}

LeaderboardBoard board_of(LeaderboardMetric metric, const Board& board, std::size_t rows) {
  LeaderboardBoard built{metric, {}};
  switch (metric) {
    case LeaderboardMetric::diamonds:
      for (auto& donor : select_top_donors(board.donors, rows))
        built.rows.push_back({std::move(donor.viewer), donor.diamonds, std::move(donor.best)});
      break;
    case LeaderboardMetric::likes:
      for (auto& liker : select_top_likers(board.likes, rows))
        built.rows.push_back({std::move(liker.viewer), liker.likes, std::nullopt});
      break;
    case LeaderboardMetric::top_gift:
      if (board.top_gift)
        built.rows.push_back({board.top_gift->viewer, board.top_gift->gift.diamonds, board.top_gift->gift});
      break;
    case LeaderboardMetric::top_combo:
      if (board.top_combo)
        built.rows.push_back({board.top_combo->viewer, board.top_combo->count, board.top_combo->gift});
      break;
  }
  return built;
}

// Ranked as the boards rank their entries: the higher value first, then the nick, then the id.
bool ranks_before(const LeaderboardRow& a, const LeaderboardRow& b) {
  if (a.value != b.value) return a.value > b.value;
  if (a.viewer.nick != b.viewer.nick) return a.viewer.nick < b.viewer.nick;
  return a.viewer.id < b.viewer.id;
}

// The statistics' rows and the simulated live's ranked together: a list board sums a viewer found
// in both and keeps the board's row count; a record board keeps the better record (the statistics'
// on a tie: it came first).
void add_simulated(LeaderboardBoard& board, const LeaderboardBoard& simulated, std::size_t rows) {
  if (simulated.rows.empty()) return;
  if (board.metric == LeaderboardMetric::top_gift || board.metric == LeaderboardMetric::top_combo) {
    if (board.rows.empty() || simulated.rows.front().value > board.rows.front().value) board.rows = simulated.rows;
    return;
  }
  for (const LeaderboardRow& row : simulated.rows) {
    const auto same = std::ranges::find(board.rows, row.viewer.id, [](const LeaderboardRow& r) { return r.viewer.id; });
    if (same == board.rows.end()) {
      board.rows.push_back(row);
      continue;
    }
    same->value = add_saturating(same->value, row.value);
    if (row.gift && (!same->gift || row.gift->diamonds > same->gift->diamonds)) same->gift = row.gift;
  }
  std::ranges::stable_sort(board.rows, ranks_before);
  if (board.rows.size() > rows) board.rows.resize(rows);
}

// The simulation's board, or the live statistics' board of the instance's period (read once)
// ranked with what a simulated live counted.
std::vector<LeaderboardBoard> boards_of(const SnapshotContext& ctx, const LeaderboardSettings& settings) {
  if (!ctx.from_live()) {
    const bool simulated = ctx.simulation && ctx.simulation->leaderboard;
    return leaderboard_boards(settings, simulated ? *ctx.simulation->leaderboard : Board{});
  }
  std::vector<LeaderboardBoard> boards;
  if (ctx.leaderboards) {
    ctx.leaderboards->visit_board(settings.periode,
                                  [&](const Board& board) { boards = leaderboard_boards(settings, board); });
  } else {
    boards = leaderboard_boards(settings, Board{});
  }
  const std::vector<LeaderboardBoard> simulated = ctx.state.live.with(
      [&](const overlay_live::LiveData& live) { return leaderboard_boards(settings, live.simulated_board); });
  for (std::size_t i = 0; i < boards.size() && i < simulated.size(); ++i)
    add_simulated(boards[i], simulated[i], leaderboard_row_count(settings));
  return boards;
}

}  // namespace

std::vector<overlay_live::Donor> select_top_donors(
    const std::map<std::string, overlay_live::Donor, std::less<>>& donors, std::size_t n) {
  return top_by(donors, n, [](const overlay_live::Donor& donor) { return donor.diamonds; });
}

std::vector<overlay_live::Liker> select_top_likers(const std::map<std::string, overlay_live::Liker, std::less<>>& likes,
                                                   std::size_t n) {
  return top_by(likes, n, [](const overlay_live::Liker& liker) { return liker.likes; });
}

std::vector<LeaderboardMetric> leaderboard_metrics(const LeaderboardSettings& settings) {
  // The coin shows the first place of one board only.
  if (!settings.alterner || *settings.alterner == settings.metric || settings.vue == LeaderboardView::piece)
    return {settings.metric};
  return {settings.metric, *settings.alterner};
}

std::size_t leaderboard_row_count(const LeaderboardSettings& settings) {
  if (settings.vue == LeaderboardView::piece) return kMaxLeaderboardRows;
  return std::clamp<std::size_t>(settings.lignes, 1, kMaxLeaderboardRows);
}

std::vector<LeaderboardBoard> leaderboard_boards(const LeaderboardSettings& settings, const Board& board) {
  std::vector<LeaderboardBoard> boards;
  for (LeaderboardMetric metric : leaderboard_metrics(settings))
    boards.push_back(board_of(metric, board, leaderboard_row_count(settings)));
  return boards;
}

bool leaderboard_has_content(const SnapshotContext& ctx) {
  const auto boards = boards_of(ctx, ctx.settings<LeaderboardSettings>());
  return std::any_of(boards.begin(), boards.end(), [](const LeaderboardBoard& board) { return !board.rows.empty(); });
}

void write_leaderboard_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<LeaderboardSettings>();
  const std::vector<LeaderboardBoard> boards = boards_of(ctx, settings);
  out.field("titre", settings.titre);
  out.field("periode", overlay_store::enum_name(settings.periode));
  out.field("lignes", settings.lignes);
  out.key("boards").begin_array();
  for (const LeaderboardBoard& board : boards) {
    out.begin_object();
    out.field("metric", overlay_store::enum_name(board.metric));
    out.field("titre", overlay_store::metric_title(board.metric));
    out.key("rows").begin_array();
    std::uint32_t rank = 0;
    for (const LeaderboardRow& row : board.rows) {
      std::optional<overlay::SnapGift> gift;
      if (row.gift) gift = snap_gift(ctx.state, row.gift->id, row.gift->name, row.gift->diamonds);
      write_snap_row(out, ++rank, row.viewer.nick, row.viewer.avatar, row.value, gift);
    }
    out.end_array();
    out.end_object();
  }
  out.end_array();
  out.field("vue", overlay_store::enum_name(settings.vue));
  // The coin's look is written as it is stored.
  const json::Json stored = overlay_store::serialize_overlay_settings(ctx.instance.settings);
  out.key("piece").raw(json::to_compact(stored.as_object().at("piece")));
  out.field("alterner_s", settings.alterner_s);
  if (settings.top_design != 0) out.field("top_design", settings.top_design);
  if (settings.lb_design != 0) out.field("lb_design", settings.lb_design);
}

}  // namespace trovalen::overlay_engine
