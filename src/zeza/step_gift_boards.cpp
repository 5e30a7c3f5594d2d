// The gift boards: a viewer's chat command shows a board for a while (each viewer once per
// cooldown), and each finished real gift of a viewer is added to the day's tally. A simulated
// gift shows like a real one but is never tallied.
#include "base/logging.h"
#include "base/saturating.h"
#include "zeza/live_steps.h"

#include <cctype>

namespace trovalen::zeza {
namespace {

constexpr auto step_gift_boards_log = logging::logger<"trovalen_app::giftboards">;

// "%Y-%m-%d": four digits, "-", two digits, "-", two digits.
bool well_formed_day(std::string_view day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(day[i]))) return false;
  }
  return true;
}

class GiftBoardsStep final : public LiveEventConsumer {
 public:
  explicit GiftBoardsStep(std::shared_ptr<GiftBoards> boards) : boards_(std::move(boards)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!event.user || event.user->id.empty()) return;
    if (const auto* chat = event.kind.get_if<ZezaEventKind::Chat>()) {
      on_chat(*event.user, *chat);
      return;
    }
    const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
    if (!gift || internal::mid_streak(*gift)) return;
    if (event.simulated) return;
    GiftBoards& boards = *boards_;
    const std::string today = boards.today();
    const std::uint64_t now = boards.now_ms();
    if (well_formed_day(today) && gift->gift_id != 0 && gift->count != 0) {
      boards.tally(today, gift->gift_id, *event.user, gift->count, mul_saturating(gift->count, gift->diamonds), now);
    }
    boards.notify_changed();
  }

 private:
  void on_chat(const ZezaUser& user, const ZezaEventKind::Chat& chat) {
    GiftBoards& boards = *boards_;
    const GiftBoards::Snapshot snapshot = boards.gift_boards_snapshot();
    const std::uint64_t now = boards.now_ms();
    bool shown = false;
    for (const GiftBoards::Board& board : snapshot.boards) {
      if (!boards.gift_boards_on_chat(board.command, chat.text)) continue;
      const bool allowed =
          boards.allow_command(board.key, mul_saturating(snapshot.viewer_cooldown_s, 1000), user.id, now);
      if (allowed) {
        step_gift_boards_log().info("classement des cadeaux {} demandé par {}", board.gift_name, user.nick);
        boards.show_board(board.key, add_saturating(now, mul_saturating(snapshot.duration_s, 1000)));
        shown = true;
      } else {
        step_gift_boards_log().info("classement des cadeaux {} : commande de {} en attente (délai par spectateur)",
                                    board.gift_name, user.nick);
      }
    }
    if (shown) boards.notify_changed();
  }

  std::shared_ptr<GiftBoards> boards_;
};

}  // namespace

void add_gift_boards_step(LiveConsumers& live, std::shared_ptr<GiftBoards> boards) {
  if (!boards) return;
  live.add(live_position::gift_boards, std::make_shared<GiftBoardsStep>(std::move(boards)), SimulatedEvents::reach);
}

}  // namespace trovalen::zeza
