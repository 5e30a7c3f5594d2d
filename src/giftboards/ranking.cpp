#include "giftboards/ranking.h"

#include "base/json.h"
#include "base/saturating.h"
#include "base/text.h"

#include <algorithm>
#include <unordered_map>

namespace trovalen::giftboards {

DayRange range_of(const Settings& settings) {
  if (settings.periode == BoardPeriod::perso) return std::pair{settings.from, settings.to};
  return std::nullopt;
}

void tallies_in_range(const TallyState& state, const DayRange& range, const std::function<void(const Tally&)>& visit) {
  const auto in_range = [&](const std::string& day) { return !range || (day >= range->first && day <= range->second); };
  for (const auto& [day, tally] : state.days) {
    if (in_range(day)) visit(tally);
  }
  for (const auto& [day, tally] : state.tik360_days) {
    if (!in_range(day)) continue;
    // The live's own record of a day wins over TIK360's for the whole day.
    if (const auto own = state.days.find(day); own != state.days.end() && !own->second.gifts.empty()) continue;
    visit(tally);
  }
  if (!range && state.tik360_days.empty()) visit(state.imported);
}

namespace {

// Adds a tally's totals of one gift to the sums (saturating).
void add_gift_totals(GiftSums& sums, const Tally& tally, std::uint64_t gift_id) {
  const auto gift = tally.gifts.find(gift_id);
  if (gift == tally.gifts.end()) return;
  for (const auto& [viewer, totals] : gift->second) {
    auto found = sums.find(viewer);
    if (found == sums.end()) found = sums.emplace(viewer, GiftTotals{}).first;
    GiftTotals& sum = found->second;
    sum.count = add_saturating(sum.count, totals.count);
    sum.coins = add_saturating(sum.coins, totals.coins);
  }
}

}  // namespace

const GiftSums& all_time_sums(const TallyState& state, std::uint64_t gift_id) {
  const auto [kept, added] = state.all_time_sums.try_emplace(gift_id);
  if (!added) return kept->second;
  GiftSums& sums = kept->second;
  tallies_in_range(state, std::nullopt, [&](const Tally& tally) { add_gift_totals(sums, tally, gift_id); });
  return sums;
}

std::optional<BoardView> board_ranking(const GiftBoardsState& state, std::string_view key, bool preview) {
  const BoardsFile file = gift_boards_snapshot(state);
  const auto found = std::find_if(file.boards.begin(), file.boards.end(), [&](const Board& b) { return b.key == key; });
  if (found == file.boards.end()) return std::nullopt;
  BoardView view{*found, file.settings, false, {}};
  const std::uint64_t now = state.clock->now_ms();
  const bool shown = state.shown.with([&](const auto& shown_map) {
    const auto until = shown_map.find(std::string(key));
    return until != shown_map.end() && now < until->second;
  });
  view.visible = preview || shown || view.board.always;

  const DayRange range = range_of(file.settings);
  state.tallies.with([&](const TallyState& tallies) {
    // Over every day, the sums kept from one ranking to the next; over a range, added up here.
    GiftSums range_sums;
    const GiftSums& sums = range ? range_sums : all_time_sums(tallies, view.board.gift_id);
    if (range) {
      tallies_in_range(tallies, range,
                       [&](const Tally& tally) { add_gift_totals(range_sums, tally, view.board.gift_id); });
    } else {
      // Sums of gifts no board ranks any more are not kept.
      std::erase_if(tallies.all_time_sums, [&](const auto& item) {
        return std::none_of(file.boards.begin(), file.boards.end(),
                            [&](const Board& b) { return b.gift_id == item.first; });
      });
    }
    struct Ranked {
      std::string_view id;
      GiftTotals totals;
      std::string lower_nick;
      const ViewerRegistry::Stored* info = nullptr;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(sums.size());
    for (const auto& [id, totals] : sums) ranked.push_back({id.view(), totals, {}, nullptr});
    const bool by_coins = file.settings.sort == BoardSort::pieces;
    const auto numbers_before = [by_coins](const Ranked& a, const Ranked& b) {
      const auto first_a = by_coins ? a.totals.coins : a.totals.count;
      const auto first_b = by_coins ? b.totals.coins : b.totals.count;
      if (first_a != first_b) return first_a > first_b;
      const auto second_a = by_coins ? a.totals.count : a.totals.coins;
      const auto second_b = by_coins ? b.totals.count : b.totals.coins;
      return second_a > second_b;
    };
    const std::size_t top = std::min<std::size_t>(file.settings.top, ranked.size());
    if (top == 0) return;
    // Only the viewers whose numbers reach those of the last place can be on the board: they
    // alone are named (a registry lookup and a lower-case nick each) and ordered by name too.
    if (top < ranked.size()) {
      const auto last = ranked.begin() + static_cast<std::ptrdiff_t>(top - 1);
      std::nth_element(ranked.begin(), last, ranked.end(), numbers_before);
      const Ranked threshold = *last;
      ranked.erase(
          std::partition(ranked.begin(), ranked.end(), [&](const Ranked& r) { return !numbers_before(threshold, r); }),
          ranked.end());
    }
    for (Ranked& r : ranked) {
      const ViewerRegistry::Stored* info = tallies.viewers.find(r.id);
      if (!info) continue;
      r.info = info;
      r.lower_nick = to_lower_unicode(info->nick.view());
    }
    const auto before = [&](const Ranked& a, const Ranked& b) {
      if (numbers_before(a, b)) return true;
      if (numbers_before(b, a)) return false;
      if (a.lower_nick != b.lower_nick) return a.lower_nick < b.lower_nick;
      return a.id < b.id;
    };
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(top), ranked.end(), before);
    for (std::size_t i = 0; i < top; ++i) {
      const Ranked& r = ranked[i];
      RankingRow row{static_cast<std::uint32_t>(i + 1), std::string(r.id), {}, {}, r.totals.count, r.totals.coins};
      row.nick = r.info && !r.info->nick.empty() ? r.info->nick.str() : std::string("Spectateur");
      if (r.info && r.info->has_avatar) row.avatar = r.info->avatar.str();
      view.rows.push_back(std::move(row));
    }
  });
  return view;
}

std::string board_view_json(const BoardView& view) {
  std::string text;
  json::Writer out(text, json::Writer::Form::page);
  out.begin_object();
  out.field("key", view.board.key);
  out.field("gift_id", view.board.gift_id);
  out.field("gift_name", view.board.gift_name);
  out.field("sort", sort_name(view.settings.sort));
  out.field("periode", period_name(view.settings.periode));
  out.field("look", look_name(view.settings.look));
  out.field("accent", view.settings.accent);
  out.field("title", view.settings.title);
  out.field("visible", view.visible);
  out.key("rows").begin_array();
  for (const RankingRow& row : view.rows) {
    out.begin_object();
    out.field("rank", row.rank);
    out.field("id", row.id);
    out.field("nick", row.nick);
    if (row.avatar) {
      out.field("avatar", *row.avatar);
    } else {
      out.key("avatar").null();
    }
    out.field("count", row.count);
    out.field("coins", row.coins);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return text;
}

}  // namespace trovalen::giftboards
