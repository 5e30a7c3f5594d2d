#include "overlay_live/word_board_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/store.h"
#include "overlay_store/word_boards.h"
#include "overlay_store/word_lists.h"

#include <algorithm>

namespace trovalen::overlay_live {
namespace {

using overlay_store::WordBoardSettings;

constexpr std::uint32_t kMinRoundS = 60;
constexpr std::uint32_t kMaxRoundS = 3600;

struct WordBoardOverlay {
  std::string id;
  WordBoardSettings settings;
};

WordBoardOverlay find_word_board(const OverlaysState& state, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  const auto overlay = state.stores->instances->find(id);
  if (!overlay) throw commands::CommandError(kOverlayNotFoundText);
  const auto* settings = overlay->settings.get_if<WordBoardSettings>();
  if (!settings) throw commands::CommandError(kNotAWordBoardText);
  return {overlay->id, *settings};
}

json::Json reset_word_board(OverlaysState& state, const boost::json::object& args) {
  const WordBoardOverlay board = find_word_board(state, args);
  (void)state.stores->state.word_boards->forget_word_board(board.id);
  state.changed.notify();
  return nullptr;
}

json::Json start_word_round(OverlaysState& state, const boost::json::object& args) {
  const WordBoardOverlay board = find_word_board(state, args);
  if (!board.settings.round_enabled) throw commands::CommandError(kNoTimedRoundText);
  const std::uint64_t now_ms = state.now_ms();
  const std::string key = overlay_store::join_word_keys(overlay_store::word_list_keys(board.settings.words));
  state.stores->state.word_boards->with([&](overlay_store::WordBoards& boards) {
    overlay_store::WordState& tally = overlay_store::word_board_entry(boards, board.id);
    tally.entries.clear();
    tally.index.clear();
    tally.key = key;
    tally.ends_at = now_ms + word_round_ms(board.settings.round_s);
    boards.dirty = true;
  });
  state.changed.notify();
  return nullptr;
}

}  // namespace

std::uint64_t word_round_ms(std::uint32_t round_s) {
  return std::uint64_t{std::clamp(round_s, kMinRoundS, kMaxRoundS)} * 1000;
}

void register_word_board_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state) {
  table.add("overlays_word_board_reset",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return reset_word_board(*state, args);
            });
  table.add("overlays_word_board_start_round",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return start_word_round(*state, args);
            });
}

}  // namespace trovalen::overlay_live
