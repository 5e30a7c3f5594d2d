// The statistics' reactions to the live: the boards and the viewer profiles. Only real events
// reach them: a simulated live never changes the streamer's figures.
#include "base/text.h"
#include "startup/live_consumers.h"
#include "stats/stats_setup.h"

namespace trovalen::stats {
namespace {

class StatisticsConsumer final : public LiveEventConsumer {
 public:
  explicit StatisticsConsumer(std::shared_ptr<StatsStore> stats) : stats_(std::move(stats)) {}
  void on_live_event(const ZezaEvent& event) override { stats_->record_zeza_stats(event); }
  void on_new_live(const std::string& account) override { stats_->begin_zeza_board(account); }

 private:
  std::shared_ptr<StatsStore> stats_;
};

// A dropped connection ends the viewers' visits, before the rest of the live hears of it.
class VisitsEnd final : public LiveEventConsumer {
 public:
  explicit VisitsEnd(std::shared_ptr<ViewerProfiles> profiles) : profiles_(std::move(profiles)) {}
  void on_live_event(const ZezaEvent& event) override {
    if (event.kind.is<ZezaEventKind::Disconnected>()) profiles_->close_visits();
  }

 private:
  std::shared_ptr<ViewerProfiles> profiles_;
};

class ProfilesConsumer final : public LiveEventConsumer {
 public:
  explicit ProfilesConsumer(std::shared_ptr<ViewerProfiles> profiles) : profiles_(std::move(profiles)) {}
  void on_live_event(const ZezaEvent& event) override {
    if (event.user) profiles_->record_presence(event);
  }
  void on_live_status(const ZezaStatus& status) override {
    if (std::holds_alternative<ZezaIdle>(status) || std::holds_alternative<ZezaReconnecting>(status) ||
        std::holds_alternative<ZezaWaiting>(status)) {
      profiles_->close_visits();
    }
  }
  void on_new_live(const std::string& account) override { profiles_->begin_zeza(account); }

 private:
  std::shared_ptr<ViewerProfiles> profiles_;
};

}  // namespace

void add_statistics_consumer(LiveConsumers& live, std::shared_ptr<StatsStore> stats) {
  if (!stats) return;
  live.add(live_position::statistics, std::make_shared<StatisticsConsumer>(std::move(stats)),
           SimulatedEvents::kept_out);
}

void add_profiles_consumers(LiveConsumers& live, std::shared_ptr<ViewerProfiles> profiles) {
  if (!profiles) return;
  live.add(live_position::presence_end, std::make_shared<VisitsEnd>(profiles), SimulatedEvents::kept_out);
  live.add(live_position::viewer_profiles, std::make_shared<ProfilesConsumer>(std::move(profiles)),
           SimulatedEvents::kept_out);
}

}  // namespace trovalen::stats
