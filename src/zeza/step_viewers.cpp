// The viewer profiles of real events: every event of a viewer with an id, and the end of the
// viewers' visits when the connection ends or pauses.
#include "base/text.h"
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

bool identified(const ZezaEvent& event) { return event.user && !trim_white_space(event.user->id).empty(); }

bool pause(const ZezaStatus& status) {
  return std::holds_alternative<ZezaIdle>(status) || std::holds_alternative<ZezaReconnecting>(status) ||
         std::holds_alternative<ZezaWaiting>(status);
}

// The end of the connection closes the viewers' presence visits.
class PresenceEnd final : public LiveEventConsumer {
 public:
  explicit PresenceEnd(std::shared_ptr<ViewerProfiles> profiles) : profiles_(std::move(profiles)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (event.kind.is<ZezaEventKind::Disconnected>()) profiles_->close_stats_zeza();
  }

 private:
  std::shared_ptr<ViewerProfiles> profiles_;
};

// The viewer's profile; a pause of the live ends the visits.
class Profiles final : public LiveEventConsumer {
 public:
  explicit Profiles(std::shared_ptr<ViewerProfiles> profiles) : profiles_(std::move(profiles)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (identified(event)) profiles_->record_viewer_profile(event);
  }
  void on_live_status(const ZezaStatus& status) override {
    if (pause(status)) profiles_->close_stats_zeza();
  }
  void on_new_live(const std::string& account) override { profiles_->begin_zeza_profiles(account); }

 private:
  std::shared_ptr<ViewerProfiles> profiles_;
};

}  // namespace

void add_profiles_step(LiveConsumers& live, std::shared_ptr<ViewerProfiles> profiles) {
  if (!profiles) return;
  live.add(live_position::presence_end, std::make_shared<PresenceEnd>(profiles), SimulatedEvents::kept_out);
  live.add(live_position::viewer_profiles, std::make_shared<Profiles>(std::move(profiles)), SimulatedEvents::kept_out);
}

}  // namespace trovalen::zeza
