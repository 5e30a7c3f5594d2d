#include "overlay_live/preview_commands.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/preview_runner.h"
#include "overlay_store/settings_feeds.h"

#include <gtest/gtest.h>

#include <set>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AlertType;
using overlay_store::OverlayKind;

class PreviewCommands : public LiveCommandsTest {
 protected:
  PreviewCommands() {
    settings_store =
        std::make_shared<SettingsStore>(dir.path() / "preview-settings.json", AppSettings{}, nullptr, true);
    register_preview_commands(table, state, {status, settings_store});
  }
  commands::CommandResult call(std::string_view name, boost::json::object args) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
  commands::CommandResult look(boost::json::object args) { return call("overlays_preview_look", std::move(args)); }
  commands::CommandResult simulate(const std::string& id, bool silent = false) {
    return call("overlays_simulate", {{"id", id}, {"silent", silent}});
  }
  void set_tests_on_pages(bool on) {
    ASSERT_TRUE(settings_store->update([&](AppSettings& s) { s.tests_on_pages = on; }));
  }
  template <class Read>
  auto read_live(Read read) const {
    return state->live.with([&](const LiveData& live) { return read(live); });
  }
  std::optional<PreviewTest> focus_of(const std::string& id) const {
    return read_live([&](const LiveData& live) -> std::optional<PreviewTest> {
      const auto found = live.preview_tests.find(id);
      return found == live.preview_tests.end() ? std::nullopt : std::optional(found->second);
    });
  }
  std::optional<std::uint64_t> page_window(const std::string& id) const {
    return read_live([&](const LiveData& live) -> std::optional<std::uint64_t> {
      const auto found = live.page_tests.find(id);
      return found == live.page_tests.end() ? std::nullopt : std::optional(found->second);
    });
  }

  commands::CommandTable table;
  std::shared_ptr<ZezaStatusSlot> status = std::make_shared<ZezaStatusSlot>();
  std::shared_ptr<SettingsStore> settings_store;
};

// ---- dock_test --------------------------------------------------------------------------------

TEST_F(PreviewCommands, TwoQuickDockTestsStartOneDemonstration) {
  EXPECT_EQ(call("dock_test", {}), commands::CommandResult(true));
  EXPECT_EQ(call("dock_test", {}), commands::CommandResult(false)) << "the first one still plays";
  EXPECT_TRUE(state->dock.demo_running.load());
}

// ---- overlays_preview_look --------------------------------------------------------------------

TEST_F(PreviewCommands, AnOlderRequestNumberChangesNothingEvenForAnUnknownOverlay) {
  EXPECT_EQ(look({{"id", "absent"}, {"design", 3}, {"seq", 7}}),
            commands::CommandResult(std::unexpected(std::string("Overlay introuvable."))));
  EXPECT_EQ(look({{"id", "absent"}, {"design", 3}, {"seq", 5}}), commands::CommandResult(nullptr));

  const std::string id = add_overlay(OverlayKind::chat);
  ASSERT_TRUE(look({{"id", id}, {"design", 12}, {"seq", 2}}));
  const std::uint64_t version = state->changed.version();
  ASSERT_TRUE(look({{"id", id}, {"design", 30}, {"seq", 2}}));
  ASSERT_TRUE(look({{"id", id}, {"seq", 1}}));
  EXPECT_EQ(state->changed.version(), version);
  EXPECT_EQ(read_live([&](const LiveData& live) { return live.preview_looks.at(id).design; }), 12);
}

TEST_F(PreviewCommands, ADesignOutsideTheRangeBecomesTheFirst) {
  const std::string id = add_overlay(OverlayKind::chat);
  for (const auto& [asked, kept] : {std::pair{0, 1}, {79, 1}, {255, 1}, {78, 78}, {1, 1}}) {
    ASSERT_TRUE(look({{"id", id}, {"design", asked}, {"style", {{"accent", "#ff0000"}}}}));
    EXPECT_EQ(read_live([&](const LiveData& live) { return live.preview_looks.at(id).design; }), kept) << asked;
  }
  EXPECT_FALSE(look({{"id", id}, {"design", 256}})) << "the command layer refuses numbers beyond a byte";
}

TEST_F(PreviewCommands, AnIdAloneClearsTheLookSettingsAndFocus) {
  const std::string id = add_overlay(OverlayKind::alerts);
  ASSERT_TRUE(look({{"id", id}, {"design", 5}, {"settings", {{"min_diamonds", 40}}}, {"focus", "share"}, {"seq", 1}}));
  ASSERT_TRUE(read_live([&](const LiveData& live) { return live.preview_settings.contains(id); }));
  ASSERT_TRUE(focus_of(id));
  ASSERT_TRUE(look({{"id", id}}));
  EXPECT_TRUE(read_live([&](const LiveData& live) {
    return !live.preview_looks.contains(id) && !live.preview_settings.contains(id) && !live.preview_tests.contains(id);
  }));
  EXPECT_EQ(look({{"id", id}, {"seq", 1}}), commands::CommandResult(nullptr));
  EXPECT_EQ(read_live([&](const LiveData& live) { return live.preview_seqs.at(id); }), 1U)
      << "clearing keeps the request number";
}

TEST_F(PreviewCommands, RefusedSettingsKeepThePreviousOnesAndTheFocusStepStillRuns) {
  const std::string id = add_overlay(OverlayKind::goal_bar);
  ASSERT_TRUE(look({{"id", id}, {"design", 5}, {"settings", {{"target", 40}}}}));
  state->live.with([&](LiveData& live) { live.preview_tests[id] = {1, 5}; });
  ASSERT_TRUE(look({{"id", id}, {"design", 5}, {"settings", {{"target", "forty"}}}, {"focus", "follow"}}));
  EXPECT_EQ(read_live([&](const LiveData& live) {
              return live.preview_settings.at(id).get_if<overlay_store::GoalSettings>()->target;
            }),
            40U);
  EXPECT_FALSE(focus_of(id)) << "a goal bar has no alert focus: the step cleared it";
}

TEST_F(PreviewCommands, OnlyAnAlertsOverlayTakesOneOfTheFourFocusWords) {
  const std::string alerts = add_overlay(OverlayKind::alerts);
  const std::string chat = add_overlay(OverlayKind::chat);
  state->live.with([&](LiveData& live) { live.preview_tests[chat] = {1, 5}; });
  ASSERT_TRUE(look({{"id", chat}, {"design", 2}, {"focus", "follow"}}));
  EXPECT_FALSE(focus_of(chat));

  ASSERT_TRUE(look({{"id", alerts}, {"design", 2}, {"focus", "share"}}));
  const std::uint64_t first_ms = clock->now_ms();
  clock->advance(900);
  const std::uint64_t version = state->changed.version();
  ASSERT_TRUE(look({{"id", alerts}, {"design", 2}, {"focus", "share"}}));
  EXPECT_EQ(focus_of(alerts)->start_ms, first_ms) << "the same focus twice keeps its first time";
  EXPECT_EQ(state->changed.version(), version + 2) << "the look and settings steps signal, the focus step does not";
  ASSERT_TRUE(look({{"id", alerts}, {"design", 2}, {"focus", "Follow"}}));
  EXPECT_FALSE(focus_of(alerts)) << "the words are exact";
}

// ---- overlays_simulate ------------------------------------------------------------------------

TEST_F(PreviewCommands, TheAnswerFollowsTheLiveTheSettingAndSilence) {
  const std::string id = add_overlay(OverlayKind::chat);
  struct Case {
    ZezaStatus status;
    bool on_pages;
    bool silent;
    const char* answer;
    bool window;
  };
  const std::vector<Case> cases = {
      {ZezaConnected{"me"}, true, false, "zeza", false},
      // A connection that only tries is no live: the test goes where the settings say.
      {ZezaReconnecting{.username = "me"}, true, true, "apercu", false},
      {ZezaReconnecting{.username = "me", .connected_before = true}, true, false, "pages", true},
      {ZezaConnecting{"me", 1}, false, false, "apercu", false},
      {ZezaConnecting{"me", 3}, true, false, "pages", true},
      {ZezaIdle{}, false, false, "apercu", false},
      {ZezaIdle{}, true, true, "apercu", false},
      {ZezaWaiting{"me", 0, true}, true, false, "pages", true},
      {ZezaIdle{}, true, false, "pages", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    status->replace(c.status);
    set_tests_on_pages(c.on_pages);
    state->live.with([&](LiveData& live) { live.page_tests.clear(); });
    const std::uint64_t presses = preview_of(id) ? preview_of(id)->simulations : 0;
    EXPECT_EQ(simulate(id, c.silent), commands::CommandResult(c.answer)) << "case " << i;
    EXPECT_EQ(page_window(id).has_value(), c.window) << "case " << i;
    EXPECT_EQ(preview_of(id)->simulations, presses + 1) << "case " << i << ": the preview changes in every case";
  }
  EXPECT_EQ(page_window(id), clock->now_ms() + kPagePreviewMs);
}

TEST_F(PreviewCommands, UnknownOverlaysAndKindsAreRefused) {
  EXPECT_EQ(simulate("absent"), commands::CommandResult(std::unexpected(std::string("Overlay introuvable."))));
  const std::string id = add_overlay(OverlayKind::leaderboard);
  EXPECT_TRUE(call("overlays_simulate", {{"id", id}, {"kind", "likes"}}));
  EXPECT_TRUE(call("overlays_simulate", {{"id", id}, {"kind", {{"combo", nullptr}}}}));
  EXPECT_FALSE(call("overlays_simulate", {{"id", id}, {"kind", "hearts"}}));
  EXPECT_EQ(preview_of(id)->simulations, 2U) << "a refused kind never reaches the preview";
}

TEST_F(PreviewCommands, AnAlertsPageWindowLastsAsLongAsItsQueuedAlerts) {
  const std::string id = add_overlay(OverlayKind::alerts, [](overlay_store::OverlaySettings& settings) {
    settings.get_if<overlay_store::AlertsSettings>()->gift.duration_s = 20;
    settings.get_if<overlay_store::AlertsSettings>()->follow.duration_s = 20;
    settings.get_if<overlay_store::AlertsSettings>()->subscribe.duration_s = 20;
  });
  ASSERT_EQ(simulate(id), commands::CommandResult("pages"));
  EXPECT_EQ(page_window(id), clock->now_ms() + 20'000);
  ASSERT_EQ(simulate(id), commands::CommandResult("pages"));
  EXPECT_EQ(page_window(id), clock->now_ms() + 20'000 + kDefaultGapMs + 20'000);
}

TEST_F(PreviewCommands, DeletingAnOverlayForgetsItsPreviews) {
  const std::string id = add_overlay(OverlayKind::chat);
  ASSERT_TRUE(look({{"id", id}, {"design", 4}, {"seq", 3}}));
  ASSERT_TRUE(simulate(id));
  ASSERT_TRUE(run("overlays_delete", {{"id", id}}));
  EXPECT_TRUE(read_live([&](const LiveData& live) {
    return !live.previews.contains(id) && !live.preview_looks.contains(id) && !live.page_tests.contains(id) &&
           !live.preview_seqs.contains(id);
  }));
}

}  // namespace
}  // namespace trovalen::overlay_live
