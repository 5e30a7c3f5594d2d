#include "giftboards/giftboards_commands.h"

#include "base/saturating.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "giftboards/boards.h"
#include "giftboards/ranking.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>

namespace trovalen::giftboards {
namespace {

namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr std::string_view kGone = "Ce classement n'existe plus.";

Json saved_or_error(std::expected<BoardsFile, std::string> saved) {
  if (!saved) throw CommandError(saved.error());
  return boards_file_json(*saved);
}

template <class Read>
auto record_arg(const bj::object& args, std::string_view key, Read read) {
  const Json* value = args.if_contains(key);
  if (!value) throw commands::ArgumentError::missing_key(std::string(key));
  auto record = read(*value);
  if (!record) throw commands::ArgumentError(std::string(key), record.error());
  return std::move(*record);
}

// The derived command made unique among the boards: its first 18 bytes followed by 2, 3, ...
std::string unique_command(const std::vector<Board>& boards, const std::string& command) {
  std::string candidate = command;
  for (std::uint64_t n = 2;; ++n) {
    const bool taken =
        std::any_of(boards.begin(), boards.end(), [&](const Board& b) { return b.command == candidate; });
    if (!taken) return candidate;
    candidate = command.substr(0, std::min<std::size_t>(command.size(), 18)) + std::to_string(n);
  }
}

// A command that saves the board file: it runs, disk write included, on its own task.
void add_saving(commands::CommandTable& table, std::string name, std::function<Json(const bj::object&)> body) {
  table.add(std::move(name),
            [body = std::move(body)](CommandContext&, const bj::object& args) -> boost::asio::awaitable<Json> {
              co_return body(args);
            });
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint64_t>> gifts_seen(const GiftBoardsState& state) {
  std::map<std::uint64_t, std::uint64_t> totals;
  state.tallies.with([&](const TallyState& tallies) {
    tallies_in_range(tallies, std::nullopt, [&](const Tally& tally) {
      for (const auto& [gift_id, viewers] : tally.gifts) {
        std::uint64_t& total = totals[gift_id];
        for (const auto& [viewer, sums] : viewers) total = add_saturating(total, sums.count);
      }
    });
  });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> list(totals.begin(), totals.end());
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return list;
}

void register_gift_board_commands(commands::CommandTable& table, std::shared_ptr<GiftBoardsState> state) {
  table.add_sync("gift_boards_get", [state](CommandContext&, const bj::object&) -> Json {
    return boards_file_json(gift_boards_snapshot(*state));
  });
  add_saving(table, "gift_boards_set_settings", [state](const bj::object& args) -> Json {
    const Settings settings = normalize_settings(record_arg(args, "settings", read_settings));
    BoardsFile file = gift_boards_snapshot(*state);
    // A record keeps the cooldown it was made with: a new cooldown forgets them all.
    if (settings.viewer_cooldown_s != file.settings.viewer_cooldown_s) state->triggers.replace({});
    file.settings = settings;
    return saved_or_error(save_gift_boards(*state, std::move(file)));
  });
  add_saving(table, "gift_boards_add", [state](const bj::object& args) -> Json {
    const auto gift_id = arg<std::uint64_t>(args, "giftId");
    const auto gift_name = arg<std::string>(args, "giftName");
    BoardsFile file = gift_boards_snapshot(*state);
    if (gift_id == 0) throw CommandError("Cadeau inconnu.");
    if (file.boards.size() >= kMaxBoards) throw CommandError(fmt::format("{} classements au plus.", kMaxBoards));
    Board board = normalize_board(Board{"", gift_id, gift_name, "", false});
    board.command = unique_command(file.boards, board.command);
    file.boards.push_back(std::move(board));
    return saved_or_error(save_gift_boards(*state, std::move(file)));
  });
  add_saving(table, "gift_boards_update", [state](const bj::object& args) -> Json {
    const Board given = record_arg(args, "board", read_board);
    BoardsFile file = gift_boards_snapshot(*state);
    const auto found =
        std::find_if(file.boards.begin(), file.boards.end(), [&](const Board& b) { return b.key == given.key; });
    if (found == file.boards.end()) throw CommandError(std::string(kGone));
    *found = normalize_board(Board{given.key, found->gift_id, found->gift_name, given.command, given.always});
    return saved_or_error(save_gift_boards(*state, std::move(file)));
  });
  add_saving(table, "gift_boards_delete", [state](const bj::object& args) -> Json {
    const auto key = arg<std::string>(args, "key");
    BoardsFile file = gift_boards_snapshot(*state);
    if (std::erase_if(file.boards, [&](const Board& b) { return b.key == key; }) == 0)
      throw CommandError(std::string(kGone));
    state->shown.with([&](auto& shown) { shown.erase(key); });
    state->triggers.with([&](auto& triggers) { triggers.erase(key); });
    return saved_or_error(save_gift_boards(*state, std::move(file)));
  });
  table.add_sync("gift_boards_show", [state](CommandContext&, const bj::object& args) -> Json {
    const auto key = arg<std::string>(args, "key");
    if (!gift_board_by_key(*state, key)) throw CommandError(std::string(kGone));
    const std::uint64_t now = state->clock->now_ms();
    const std::uint64_t duration = gift_boards_snapshot(*state).settings.duration_s;
    state->shown.with([&](auto& shown) { shown[key] = add_saturating(now, mul_saturating(duration, 1000)); });
    bump_gift_boards_revision(*state);
    return nullptr;
  });
  table.add_sync("gift_boards_gifts_seen", [state](CommandContext&, const bj::object&) -> Json {
    bj::array out;
    for (const auto& [gift_id, count] : gifts_seen(*state)) out.push_back(bj::array{gift_id, count});
    return out;
  });
}

}  // namespace trovalen::giftboards
