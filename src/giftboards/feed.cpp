#include "giftboards/feed.h"

#include "base/days.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "giftboards/boards.h"
#include "live_records/gift_value.h"
#include "live_records/zeza_event.h"
#include "startup/live_consumers.h"

namespace trovalen::giftboards {
namespace {

constexpr auto feed_log = logging::logger<"trovalen_app::giftboards">;

// The first word of a cleaned message (a leading full-width "！" made "!").
std::string first_word(std::string_view text) {
  std::string line = clean_single_line(text);
  std::string_view trimmed = trim_white_space(line);
  std::string word(trimmed.substr(0, trimmed.find(' ')));
  if (word.starts_with("\xEF\xBC\x81")) word.replace(0, 3, "!");
  return word;
}

class GiftBoardsFeed final : public LiveEventConsumer {
 public:
  explicit GiftBoardsFeed(std::shared_ptr<GiftBoardsState> state) : state_(std::move(state)) {}
  void on_live_event(const ZezaEvent& event) override {
    if (event.kind.is<ZezaEventKind::Chat>()) {
      handle_board_commands(*state_, event);
    } else if (event.kind.is<ZezaEventKind::Gift>() && !event.simulated) {
      count_zeza_gift(*state_, event);
    }
  }

 private:
  std::shared_ptr<GiftBoardsState> state_;
};

}  // namespace

bool allow_board_command(std::map<std::string, RecentKeys>& cooldowns, const std::string& board_key,
                         std::uint64_t window_ms, const std::string& viewer_id, std::uint64_t now_ms) {
  auto found = cooldowns.try_emplace(board_key, RecentKeys(window_ms)).first;
  return note_recent_key(found->second, viewer_id, now_ms);
}

bool chat_matches_command(std::string_view command, std::string_view text) {
  if (command.empty()) return false;
  const std::string word = first_word(text);
  if (word.empty()) return false;
  return fold_text(to_nfkc(word)) == fold_text(to_nfkc(command));
}

void count_zeza_gift(GiftBoardsState& state, const ZezaEvent& event) {
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  if (!gift || !event.user || event.user->id.empty()) return;
  if (mid_streak(*gift)) return;
  const std::string day = date_key(state.dates->today());
  state.tallies.with([&](TallyState& tallies) {
    const std::uint64_t now = state.clock->now_ms();
    if (!is_day_key(day) || gift->gift_id == 0 || gift->count == 0) return;
    add_gift(tallies, day, gift->gift_id, event.user->id, gift->count, gift_value(*gift));
    note_viewer(tallies, event.user->id, event.user->nick, event.user->avatar, now);
  });
  state.tallies_marked.notify();
  bump_gift_boards_revision(state);
}

void handle_board_commands(GiftBoardsState& state, const ZezaEvent& event) {
  const auto* chat = event.kind.get_if<ZezaEventKind::Chat>();
  if (!chat || !event.user || event.user->id.empty()) return;
  const BoardsFile file = gift_boards_snapshot(state);
  const std::uint64_t now = state.clock->now_ms();
  const std::uint64_t window = mul_saturating(file.settings.viewer_cooldown_s, 1000);
  const std::uint64_t display = mul_saturating(file.settings.duration_s, 1000);
  bool shown = false;
  for (const Board& board : file.boards) {
    if (!chat_matches_command(board.command, chat->text)) continue;
    const bool allowed = state.triggers.with(
        [&](auto& triggers) { return allow_board_command(triggers, board.key, window, event.user->id, now); });
    const std::string nick = sanitize_text(event.user->nick, 64);
    if (allowed) {
      feed_log().info("classement des cadeaux {} demandé par {}", board.gift_name, nick);
      state.shown.with([&](auto& shown_map) { shown_map[board.key] = add_saturating(now, display); });
      shown = true;
    } else {
      feed_log().info("classement des cadeaux {} : commande de {} en attente (délai par spectateur)", board.gift_name,
                      nick);
    }
  }
  if (shown) bump_gift_boards_revision(state);
}

void add_gift_boards_feed(LiveConsumers& live, std::shared_ptr<GiftBoardsState> state) {
  live.add(live_position::gift_boards, std::make_shared<GiftBoardsFeed>(std::move(state)), SimulatedEvents::reach);
}

}  // namespace trovalen::giftboards
