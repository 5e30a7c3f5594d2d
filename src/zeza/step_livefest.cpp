// The ZEZA Fest: a finished real gift (count above 0) of an identified viewer counts; a new live
// starts the live's running total again.
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

constexpr std::string_view kAnonymousNick = "Anonyme";

class LivefestStep final : public LiveEventConsumer {
 public:
  explicit LivefestStep(std::shared_ptr<Livefest> livefest) : livefest_(std::move(livefest)) {}

  void on_live_event(const ZezaEvent& event) override {
    const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
    if (!gift || internal::mid_streak(*gift) || gift->count == 0) return;
    if (!event.user || event.user->id.empty()) return;
    Viewer supporter = internal::viewer_of(*event.user);
    if (supporter.nick.empty()) supporter.nick = std::string(kAnonymousNick);
    livefest_->record_gift(supporter, gift->gift_id, gift->count, gift->diamonds);
  }
  void on_new_live(const std::string&) override { livefest_->reset_zeza_total(); }

 private:
  std::shared_ptr<Livefest> livefest_;
};

}  // namespace

void add_livefest_step(LiveConsumers& live, std::shared_ptr<Livefest> livefest) {
  if (!livefest) return;
  live.add(live_position::livefest, std::make_shared<LivefestStep>(std::move(livefest)), SimulatedEvents::kept_out);
}

}  // namespace trovalen::zeza
