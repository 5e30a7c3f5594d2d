#include "giftboards/history_progress.h"

#include "base/ui_events.h"
#include "fakes/log_capture.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace trovalen::giftboards {
namespace {

class RefusingUiEvents final : public UiEvents {
 public:
  [[nodiscard]] std::expected<void, std::string> emit(std::string_view, boost::json::value) override {
    return std::unexpected(std::string("fenêtre fermée"));
  }
};

TEST(HistoryProgressReport, IsEmittedAsStepDoneTotalAndAFailedEmitIsOnlyLogged) {
  RecordingUiEvents ui;
  report_history_progress(ui, {"Recherche de tes cadeaux dans TIK360…", 20'000, 3'000'000});
  const auto events = ui.named("gift_boards_history_progress");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(boost::json::serialize(events[0].payload),
            R"({"step":"Recherche de tes cadeaux dans TIK360…","done":20000,"total":3000000})");

  trovalen::testing::LogCapture log;
  RefusingUiEvents refusing;
  report_history_progress(refusing, {"x", 1, 2});
  EXPECT_EQ(log.find(spdlog::level::warn, "emit gift_boards_history_progress: fenêtre fermée").size(), 1u);
}

}  // namespace
}  // namespace trovalen::giftboards
