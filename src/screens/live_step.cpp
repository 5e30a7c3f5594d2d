#include "screens/live_step.h"

#include "base/text.h"
#include "startup/live_consumers.h"

#include <algorithm>
#include <map>

namespace trovalen::screens {
namespace {

constexpr std::string_view kScreenGame = "ecran";

// Trimmed, every leading at sign removed, lower-cased: how an arrival item's pseudo is compared.
std::string pseudo_key(std::string_view text) {
  std::string_view name = trim_white_space(text);
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  return to_lower_unicode(name);
}

class ScreensStep final : public LiveEventConsumer {
 public:
  explicit ScreensStep(std::shared_ptr<ScreenTriggers> screens) : screens_(std::move(screens)) {}

  void on_live_event(const ZezaEvent& event) override {
    ScreenTriggers& screens = *screens_;
    std::optional<std::string> nick;
    if (event.user && !trim_white_space(event.user->nick).empty()) nick = event.user->nick;
    std::optional<std::uint64_t> gift_id;
    std::uint32_t count = 1;
    if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
      gift_id = gift->gift_id;
      count = std::max<std::uint32_t>(gift->count, 1);
    }
    ScreenTriggers::Evaluation evaluation = screens.evaluate(event);
    if (evaluation.count_override) count = std::max<std::uint32_t>(*evaluation.count_override, 1);

    std::map<std::string, std::uint32_t> plays;
    for (const ScreenTriggers::Match& match : evaluation.matches) {
      if (match.game != kScreenGame) continue;
      std::uint32_t& entry = plays[match.action_id];
      entry = std::max(entry, match.count);
    }

    if (event.kind.is<ZezaEventKind::Join>() && event.user && !event.user->id.empty() &&
        screens.note_arrival(event.user->id)) {
      const std::string nick_key = pseudo_key(event.user->nick);
      const std::optional<std::string> handle_key =
          event.user->handle ? std::optional<std::string>(pseudo_key(*event.user->handle)) : std::nullopt;
      for (const ScreenTriggers::Screen& screen : screens.list_screens()) {
        for (const ScreenTriggers::Item& item : screen.items) {
          if (!item.enabled || !item.arrival) continue;
          if (item.pseudo) {
            const std::string wanted = pseudo_key(*item.pseudo);
            if (!wanted.empty() && wanted != nick_key && (!handle_key || wanted != *handle_key)) continue;
          }
          plays[screen.id + "/" + item.id] = 1;
        }
      }
    }

    for (const auto& [key, times] : plays) {
      const std::size_t slash = key.find('/');
      if (slash == std::string::npos) continue;
      const std::string screen_id = key.substr(0, slash);
      const std::string item_id = key.substr(slash + 1);
      const std::optional<bool> repeats = screens.item_repeats(screen_id, item_id);
      if (!repeats) continue;
      const std::uint32_t repeat_plays = times == 0 ? 0 : (*repeats ? times : 1);
      screens.play_screen_item(screen_id, item_id, repeat_plays, nick, gift_id, count);
    }
  }

  void on_new_live(const std::string&) override { screens_->new_live(); }

 private:
  std::shared_ptr<ScreenTriggers> screens_;
};

}  // namespace

void add_screens_step(LiveConsumers& live, std::shared_ptr<ScreenTriggers> screens) {
  if (!screens) return;
  live.add(live_position::screens, std::make_shared<ScreensStep>(std::move(screens)), SimulatedEvents::reach);
}

}  // namespace trovalen::screens
