#include "overlay_live/tallies.h"

#include "base/days.h"
#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"

#include <algorithm>
#include <tuple>

namespace trovalen::overlay_live {
namespace {

// Higher total, then the earlier time, then the smaller id.
bool ranks_before(std::uint64_t total_a, std::uint64_t at_a, std::string_view id_a, std::uint64_t total_b,
                  std::uint64_t at_b, std::string_view id_b) noexcept {
  if (total_a != total_b) return total_a > total_b;
  if (at_a != at_b) return at_a < at_b;
  return id_a < id_b;
}

template <class Entry>
std::vector<Entry> first_in_order(std::span<const Entry> entries, std::size_t k) {
  if (k == 0 || entries.empty()) return {};
  const auto order = [](const Entry* a, const Entry* b) { return tally_order(*a, *b); };
  if (k == 1) {
    const Entry* best = &entries.front();
    for (const Entry& entry : entries) {
      if (tally_order(entry, *best)) best = &entry;
    }
    return {*best};
  }
  std::vector<const Entry*> refs;
  refs.reserve(entries.size());
  for (const Entry& entry : entries) refs.push_back(&entry);
  if (k < refs.size()) {
    std::nth_element(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(k), refs.end(), order);
    refs.resize(k);
  }
  std::sort(refs.begin(), refs.end(), order);
  std::vector<Entry> out;
  out.reserve(refs.size());
  for (const Entry* entry : refs) out.push_back(*entry);
  return out;
}

// The entry a full tally gives up: the smallest total, then the latest time, then the first.
std::size_t weakest_entry(const std::vector<TallyEntry>& entries) {
  std::size_t weakest = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const TallyEntry& a = entries[i];
    const TallyEntry& w = entries[weakest];
    if (a.total < w.total || (a.total == w.total && a.at_ms > w.at_ms)) weakest = i;
  }
  return weakest;
}

}  // namespace

bool tally_order(const TallyEntry& a, const TallyEntry& b) noexcept {
  return ranks_before(a.total, a.at_ms, a.viewer.id, b.total, b.at_ms, b.viewer.id);
}

bool tally_order(const WordEntry& a, const WordEntry& b) noexcept {
  return ranks_before(a.total, a.at, a.id, b.total, b.at, b.id);
}

std::uint64_t add_to_tally(Tally& tally, const Viewer& viewer, std::uint64_t value, std::uint64_t now_ms) {
  std::string nick = sanitize_text(viewer.nick, kTallyNickChars);
  std::optional<std::string> avatar = viewer.avatar ? gifts::tiktok_cdn_image_url(*viewer.avatar) : std::nullopt;
  auto& entries = tally.entries;
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const TallyEntry& entry) { return entry.viewer.id == viewer.id; });
  if (found != entries.end()) {
    if (!nick.empty()) found->viewer.nick = std::move(nick);
    if (avatar) found->viewer.avatar = std::move(avatar);
    if (value > 0) {
      found->total = add_saturating(found->total, value);
      found->at_ms = now_ms;
    }
    return found->total;
  }
  entries.push_back(TallyEntry{
      .viewer = Viewer{.id = viewer.id, .nick = std::move(nick), .avatar = std::move(avatar)},
      .total = value,
      .at_ms = now_ms,
  });
  while (entries.size() > kMaxTallyEntries) {
    const std::size_t weakest = weakest_entry(entries);
    if (weakest + 1 != entries.size()) entries[weakest] = std::move(entries.back());
    entries.pop_back();
  }
  return value;
}

const TallyEntry* tally_leader(const Tally& tally) noexcept {
  const auto order = [](const TallyEntry& a, const TallyEntry& b) { return tally_order(a, b); };
  const auto best = std::min_element(tally.entries.begin(), tally.entries.end(), order);
  return best == tally.entries.end() ? nullptr : &*best;
}

RankedTally ranked_tally(const Tally& tally, std::size_t limit) {
  RankedTally ranked;
  ranked.entries.reserve(tally.entries.size());
  for (const TallyEntry& entry : tally.entries) ranked.entries.push_back(&entry);
  std::stable_sort(ranked.entries.begin(), ranked.entries.end(),
                   [](const TallyEntry* a, const TallyEntry* b) { return tally_order(*a, *b); });
  ranked.shown = std::min(limit, ranked.entries.size());
  return ranked;
}

std::vector<TallyEntry> top_entries(std::span<const TallyEntry> entries, std::size_t k) {
  return first_in_order(entries, k);
}

std::vector<WordEntry> top_entries(std::span<const WordEntry> entries, std::size_t k) {
  return first_in_order(entries, k);
}

std::vector<WordEntry> word_board_top_lines(WordBoardStore& store, const std::string& overlay_id,
                                            std::string_view expected_key, std::size_t k) {
  return store.with([&](const overlay_store::WordBoards& boards) -> std::vector<WordEntry> {
    const auto found = boards.boards.find(overlay_id);
    if (found == boards.boards.end() || found->second.key != expected_key) return {};
    return top_entries(found->second.entries, k);
  });
}

std::optional<BoardRank> viewer_rank_in_board(std::span<const PointsRow> rows, std::string_view viewer_id) {
  const auto found =
      std::find_if(rows.begin(), rows.end(), [&](const PointsRow& row) { return row.viewer.id == viewer_id; });
  if (found == rows.end() || found->value == 0) return std::nullopt;
  std::size_t ahead = 0;
  for (const PointsRow& row : rows) {
    if (row.value == 0 || &row == &*found) continue;
    if (row.value != found->value
            ? row.value > found->value
            : std::tie(row.viewer.nick, row.viewer.id) < std::tie(found->viewer.nick, found->viewer.id)) {
      ++ahead;
    }
  }
  return BoardRank{.viewer = found->viewer, .value = found->value, .rank = ahead + 1};
}

std::uint64_t viewer_period_value(const PointsValues& points, PointsPeriod period, std::string_view viewer_id) {
  switch (period) {
    case PointsPeriod::zeza: return points.live_value(viewer_id);
    case PointsPeriod::jour: return points.day_value(points.today(), viewer_id);
    case PointsPeriod::semaine: {
      // Only the days up to today: a board dated later (a clock set back) is not this week yet.
      const auto today = points.today();
      std::uint64_t sum = 0;
      for (const auto date : week_dates(today)) {
        if (std::chrono::sys_days{date} > std::chrono::sys_days{today}) break;
        sum = add_saturating(sum, points.day_value(date, viewer_id));
      }
      return sum;
    }
    case PointsPeriod::toujours: return points.all_time_value(viewer_id);
  }
  return 0;
}

}  // namespace trovalen::overlay_live
