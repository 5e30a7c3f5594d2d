#include "points/points_commands.h"

#include "async/spawn_blocking.h"
#include "base/days.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "points/profiles.h"
#include "points/store.h"
#include "points/viewers_csv.h"

#include <boost/describe/class.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace trovalen::points {

// The factors as the page shows them, in the file's order.
BOOST_DESCRIBE_STRUCT(PointsScale, (), (diamond, like, follow, share, subscribe, chat))

namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using commands::opt_arg;

constexpr std::uint64_t kMaxRows = 50'000;

BoardPeriod period_arg(const bj::object& args) {
  auto period = parse_board_period(arg<std::string>(args, "periode"));
  if (!period) throw CommandError(period.error());
  return *period;
}

const std::shared_ptr<PointsStore>& board_store(const PointsCommandDeps& deps, const std::string& board) {
  if (board == "points") return deps.points;
  if (board == "taps") return deps.taps;
  throw CommandError(fmt::format("Classement inconnu : « {} ».", text_excerpt(board)));
}

std::vector<std::optional<ViewerProfile>> profiles_of(const PointsCommandDeps& deps,
                                                      const std::vector<std::string>& ids) {
  if (!deps.profiles) return std::vector<std::optional<ViewerProfile>>(ids.size());
  auto profiles = deps.profiles->read_profiles(ids);
  profiles.resize(ids.size());
  return profiles;
}

template <class T>
std::vector<std::string> ids_of(const std::vector<T>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.viewer.id);
  return ids;
}

enum class SortKey { rang, lives, first_seen, last_seen };

SortKey sort_key(const std::optional<std::string>& text) {
  if (!text || *text == "rang") return SortKey::rang;
  if (*text == "lives") return SortKey::lives;
  if (*text == "first_seen") return SortKey::first_seen;
  if (*text == "last_seen") return SortKey::last_seen;
  throw CommandError(fmt::format("Tri inconnu : « {} ».", text_excerpt(*text)));
}

std::optional<std::uint64_t> key_of(SortKey key, const std::optional<ViewerProfile>& profile) {
  if (!profile) return std::nullopt;
  switch (key) {
    case SortKey::lives: return profile->lives;
    case SortKey::first_seen: return profile->first_seen_ms;
    case SortKey::last_seen: return profile->last_seen_ms;
    case SortKey::rang: break;
  }
  return std::nullopt;
}

// A ranked row with the viewer's profile: its figures null without a profile, its team only when
// it has one.
struct RankedRow {
  std::uint32_t rank = 0;
  Viewer viewer;
  std::uint64_t value = 0;
  std::optional<std::uint32_t> lives;
  std::optional<std::uint64_t> first_seen_ms;
  std::optional<std::uint64_t> last_seen_ms;
  std::optional<std::uint8_t> team_level;
  std::optional<std::string> team_name;
};
BOOST_DESCRIBE_STRUCT(RankedRow, (), (rank, viewer, value, lives, first_seen_ms, last_seen_ms, team_level, team_name))

constexpr std::string_view kTeamMembers[] = {"team_level", "team_name"};
json::RecordForm json_record_form(json::MapTag, const RankedRow*) {
  return {.required = {}, .omitted_when_empty = kTeamMembers};
}

Json classement_json(const std::vector<BoardRow>& rows, const std::vector<std::optional<ViewerProfile>>& profiles) {
  bj::array out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    RankedRow row{.rank = rows[i].rank, .viewer = rows[i].viewer, .value = rows[i].points};
    if (const auto& profile = profiles[i]) {
      row.lives = profile->lives;
      row.first_seen_ms = profile->first_seen_ms;
      row.last_seen_ms = profile->last_seen_ms;
      row.team_level = profile->team_level;
      row.team_name = profile->team_name;
    }
    out.push_back(json::to_json(row));
  }
  return out;
}

std::vector<RemovalScope> scopes_of(BoardPeriod period, bool all) {
  if (all) return {RemovalScope::live, RemovalScope::today, RemovalScope::week, RemovalScope::all_time};
  switch (period) {
    case BoardPeriod::zeza: return {RemovalScope::live};
    case BoardPeriod::jour: return {RemovalScope::today};
    case BoardPeriod::semaine: return {RemovalScope::week};
    case BoardPeriod::toujours: break;
  }
  return {RemovalScope::all_time};
}

// A removal's answer: its token and the boards it took the viewer from.
struct RemoveAnswer {
  std::uint64_t token = 0;
  bool points = false;
  bool taps = false;
};
BOOST_DESCRIBE_STRUCT(RemoveAnswer, (), (token, points, taps))

Json remove_answer(std::uint64_t token, bool points, bool taps) {
  return json::to_json(RemoveAnswer{token, points, taps});
}

// The removal, queued with its token; when the forced save fails, the removal is undone in
// memory and the queue left as it was, so nothing is lost that cannot be undone.
Json remove_viewer_now(const PointsCommandDeps& deps, const std::string& raw_id, BoardPeriod period, bool all,
                       const std::string& what) {
  const std::string id(trim_white_space(raw_id));
  if (id.empty()) throw CommandError("Viewer inconnu.");
  const std::vector<RemovalScope> scopes = scopes_of(period, all);
  UndoEntry entry;
  if (what != "taps") entry.points = remove_viewer(*deps.points, id, scopes);
  if (what != "points") entry.taps = remove_viewer(*deps.taps, id, scopes);
  const bool points = !entry.points.empty();
  const bool taps = !entry.taps.empty();
  if (!points && !taps) return remove_answer(0, false, false);

  std::optional<UndoEntry> pushed_out;
  const std::uint64_t token = deps.undo->with([&](UndoQueue& queue) {
    entry.token = ++queue.last_token;
    queue.entries.push_back(entry);
    while (queue.entries.size() > kUndoEntries) {
      pushed_out = std::move(queue.entries.front());
      queue.entries.pop_front();
    }
    return entry.token;
  });
  if (auto failed = save_points_and_taps(*deps.points, *deps.taps, points, taps)) {
    (void)restore_viewer(*deps.points, entry.points);
    (void)restore_viewer(*deps.taps, entry.taps);
    deps.undo->with([&](UndoQueue& queue) {
      std::erase_if(queue.entries, [&](const UndoEntry& e) { return e.token == token; });
      if (pushed_out) queue.entries.push_front(std::move(*pushed_out));
      if (queue.last_token == token) --queue.last_token;
    });
    throw CommandError(*failed);
  }
  return remove_answer(token, points, taps);
}

bool restore_viewer_now(const PointsCommandDeps& deps, std::uint64_t token) {
  std::optional<UndoEntry> entry = deps.undo->with([&](UndoQueue& queue) -> std::optional<UndoEntry> {
    const auto found =
        std::find_if(queue.entries.begin(), queue.entries.end(), [&](const UndoEntry& e) { return e.token == token; });
    if (found == queue.entries.end()) return std::nullopt;
    UndoEntry taken = std::move(*found);
    queue.entries.erase(found);
    return taken;
  });
  if (!entry) return false;
  const auto points_handles = restore_viewer(*deps.points, entry->points);
  const auto taps_handles = restore_viewer(*deps.taps, entry->taps);
  if (auto failed = save_points_and_taps(*deps.points, *deps.taps, !entry->points.empty(), !entry->taps.empty())) {
    // The restore is taken back and the removal can still be undone later.
    undo_restore(*deps.points, entry->points, points_handles);
    undo_restore(*deps.taps, entry->taps, taps_handles);
    deps.undo->with([&](UndoQueue& queue) {
      const auto place =
          std::find_if(queue.entries.begin(), queue.entries.end(), [&](const UndoEntry& e) { return e.token > token; });
      queue.entries.insert(place, std::move(*entry));
      while (queue.entries.size() > kUndoEntries) queue.entries.pop_front();
    });
    throw CommandError(*failed);
  }
  return true;
}

void set_value_now(const PointsStore& store, const Viewer& viewer, BoardPeriod period, std::uint64_t value) {
  const auto today = store.today_date();
  const auto week = week_dates(today);
  if (period == BoardPeriod::jour) {
    const std::array<std::chrono::year_month_day, 1> one{today};
    load_day_boards(store, one);
  } else if (period == BoardPeriod::semaine) {
    load_day_boards(store, week);
  }
  store.with_data([&](StoreData& d) {
    switch (period) {
      case BoardPeriod::jour: {
        const std::string key = day_key(today);
        set_viewer_points(d.days[key], viewer, value);
        d.dirty_days.insert(key);
        break;
      }
      case BoardPeriod::semaine:
        for (const auto& date : week) {
          const std::string key = day_key(date);
          PointsBoard& board = d.days[key];
          if (date == today) {
            set_viewer_points(board, viewer, value);
          } else {
            board.erase(viewer.id);
          }
          d.dirty_days.insert(key);
        }
        break;
      case BoardPeriod::zeza:
        set_viewer_points(d.live, viewer, value);
        d.live_dirty = true;
        break;
      case BoardPeriod::toujours:
        set_viewer_points(d.all_time, viewer, value);
        d.all_time_dirty = true;
        d.last_all_time_write = 0;
        break;
    }
  });
  store.notify_changed();
}

std::vector<BoardRow> classement_rows(const PointsCommandDeps& deps, const PointsStore& store, BoardPeriod period,
                                      const std::string& query, SortKey key, bool desc, std::uint64_t limit,
                                      std::vector<std::optional<ViewerProfile>>& profiles) {
  std::vector<BoardRow> rows;
  if (key == SortKey::rang && !desc) {
    rows = search_board_rows(store, period, query, limit);
  } else {
    rows = search_board_rows(store, period, query, kNoLimit);
    const auto keyed_profiles = profiles_of(deps, ids_of(rows));
    std::vector<std::pair<std::optional<std::uint64_t>, BoardRow>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::optional<std::uint64_t> k =
          key == SortKey::rang ? std::optional<std::uint64_t>(rows[i].rank) : key_of(key, keyed_profiles[i]);
      keyed.emplace_back(k, std::move(rows[i]));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [desc](const auto& a, const auto& b) {
      if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
      if (a.first && *a.first != *b.first) return desc ? *a.first > *b.first : *a.first < *b.first;
      return a.second.rank < b.second.rank;
    });
    if (keyed.size() > limit) keyed.resize(limit);
    rows.clear();
    for (auto& [k, row] : keyed) rows.push_back(std::move(row));
  }
  rows = fill_row_avatars(store, std::move(rows));
  profiles = profiles_of(deps, ids_of(rows));
  return rows;
}

std::size_t export_csv(const PointsCommandDeps& deps, const commands::ChosenFile& file, BoardPeriod period) {
  std::vector<CsvViewer> viewers =
      merge_csv_viewers(board_rows(*deps.points, period, kNoLimit), board_rows(*deps.taps, period, kNoLimit));
  const auto profiles = profiles_of(deps, ids_of(viewers));
  for (std::size_t i = 0; i < viewers.size(); ++i) viewers[i].profile = profiles[i];
  if (auto written = commands::write_chosen_file(file, viewers_csv_text(viewers)); !written) {
    throw CommandError(written.error());
  }
  return viewers.size();
}

}  // namespace

std::uint64_t row_limit(std::optional<std::uint32_t> n) {
  if (!n) return 10;
  return std::clamp<std::uint64_t>(*n, 1, kMaxRows);
}

Json points_scale_json(const PointsScale& scale) { return json::to_json(scale); }

void register_points_commands(commands::CommandTable& table, PointsCommandDeps deps) {
  auto shared = std::make_shared<const PointsCommandDeps>(std::move(deps));

  table.add_sync("points_scale",
                 [shared](CommandContext&, const bj::object&) -> Json { return points_scale_json(shared->scale); });
  table.add("points_board", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const BoardPeriod period = period_arg(args);
    const std::uint64_t limit = row_limit(opt_arg<std::uint32_t>(args, "n"));
    auto work = [shared, period, limit] {
      return json::to_json(fill_row_avatars(*shared->points, board_rows(*shared->points, period, limit)));
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
  table.add("points_search", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const BoardPeriod period = period_arg(args);
    std::string query = arg<std::string>(args, "query");
    const std::uint64_t limit = row_limit(opt_arg<std::uint32_t>(args, "n"));
    auto work = [shared, period, query = std::move(query), limit] {
      return json::to_json(fill_row_avatars(*shared->points, search_board_rows(*shared->points, period, query, limit)));
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
  for (const char* name : {"points_reset", "taps_reset"}) {
    const bool points = std::string_view(name) == "points_reset";
    table.add_sync(name, [shared, points](CommandContext&, const bj::object& args) -> Json {
      reset_period_board(points ? *shared->points : *shared->taps, period_arg(args));
      return nullptr;
    });
  }
  table.add("viewer_remove", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const BoardPeriod period = period_arg(args);
    const bool all = arg<bool>(args, "all");
    std::string what = arg<std::string>(args, "what");
    if (what != "points" && what != "taps" && what != "both")
      throw CommandError(fmt::format("Classement inconnu : « {} ».", text_excerpt(what)));
    std::string id = arg<std::string>(args, "id");
    auto work = [shared, id = std::move(id), period, all, what = std::move(what)] {
      return remove_viewer_now(*shared, id, period, all, what);
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
  table.add("viewer_restore", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const std::uint64_t token = arg<std::uint64_t>(args, "token");
    auto work = [shared, token] { return restore_viewer_now(*shared, token); };
    const bool restored = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    co_return restored;
  });
  table.add("viewer_set_value", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const std::string board = arg<std::string>(args, "board");
    const std::shared_ptr<PointsStore>& store = board_store(*shared, board);
    const BoardPeriod period = period_arg(args);
    // The id as viewer_remove reads it (trimmed), so that what is set here can be removed there:
    // an id of blanks would make an entry that nothing can name again.
    Viewer viewer{std::string(trim_white_space(arg<std::string>(args, "id"))), arg<std::string>(args, "nick"),
                  std::nullopt};
    const std::uint64_t value = arg<std::uint64_t>(args, "value");
    if (viewer.id.empty()) throw CommandError("Viewer inconnu.");
    auto work = [store, viewer = std::move(viewer), period, value] { set_value_now(*store, viewer, period, value); };
    co_await async::spawn_blocking(ctx.blocking, std::move(work));
    co_return nullptr;
  });
  table.add("classement_board", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const std::string board = arg<std::string>(args, "board");
    std::shared_ptr<PointsStore> store = board_store(*shared, board);
    const SortKey key = sort_key(opt_arg<std::string>(args, "sort"));
    const BoardPeriod period = period_arg(args);
    const std::uint64_t limit = row_limit(opt_arg<std::uint32_t>(args, "n"));
    std::string query = opt_arg<std::string>(args, "query").value_or("");
    const bool desc = opt_arg<bool>(args, "desc").value_or(false);
    auto work = [shared, store, period, query = std::move(query), key, desc, limit] {
      std::vector<std::optional<ViewerProfile>> profiles;
      auto rows = classement_rows(*shared, *store, period, query, key, desc, limit, profiles);
      return classement_json(rows, profiles);
    };
    co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
  });
  commands::restrict_file_writing(table, "export_viewers_csv");
  table.add("export_viewers_csv", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto file = commands::chosen_file(ctx, arg<std::string>(args, "path"));
    if (!file) throw CommandError(file.error());
    const BoardPeriod period = period_arg(args);
    auto work = [shared, file = std::move(*file), period] { return export_csv(*shared, file, period); };
    const std::size_t count = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    co_return count;
  });
}

}  // namespace trovalen::points
