// The statistics boards: real events go to the live board and today's board, which is read from
// its day file when it is still missing after three tries.
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

class StatisticsStep final : public LiveEventConsumer {
 public:
  explicit StatisticsStep(std::shared_ptr<StatisticsBoards> statistics) : statistics_(std::move(statistics)) {}

  void on_live_event(const ZezaEvent& event) override {
    StatisticsBoards& statistics = *statistics_;
    const std::string today = statistics.today();
    for (int attempt = 0; attempt < 3; ++attempt) {
      statistics.ensure_day_boards(today);
      if (std::optional<bool> changed = statistics.apply_if_loaded(today, event)) {
        if (*changed) statistics.notify_changed();
        return;
      }
    }
    if (statistics.load_and_apply(today, event)) statistics.notify_changed();
  }
  void on_new_live(const std::string& account) override { statistics_->begin_zeza_stats(account); }

 private:
  std::shared_ptr<StatisticsBoards> statistics_;
};

}  // namespace

void add_statistics_step(LiveConsumers& live, std::shared_ptr<StatisticsBoards> statistics) {
  if (!statistics) return;
  live.add(live_position::statistics, std::make_shared<StatisticsStep>(std::move(statistics)),
           SimulatedEvents::kept_out);
}

}  // namespace trovalen::zeza
