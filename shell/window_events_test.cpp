#include "shell/window_events.h"

#include "app/app_state.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "settings/settings.h"
#include "shell/test_support.h"
#include "shell/window_sleep.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace trovalen::shell {
namespace {

namespace fs = std::filesystem;
using testing::FakeDock;
using trovalen::testing::LogCapture;
using trovalen::testing::TempDir;

class RecordingEffects final : public WindowEffects {
 public:
  std::vector<std::string> calls;
  bool notices_go_out = true;  // a tray's balloon or the desktop's notifications are there
  // The answers are kept for the test to give (a desktop's service that answers later), instead
  // of given at once.
  bool answers_later = false;
  std::vector<std::function<void(bool)>> answers;
  void hide_window(std::string_view label) override { calls.push_back("hide " + std::string(label)); }
  void desktop_notice(std::string_view text, std::function<void(bool)> said) override {
    calls.push_back("notice " + std::string(text));
    if (answers_later) {
      answers.push_back(std::move(said));
    } else {
      said(notices_go_out);
    }
  }
  void emit_event(std::string_view name, boost::json::value payload) override {
    calls.push_back("emit " + std::string(name) + " " + boost::json::serialize(payload));
  }
  void check_main_window() override { calls.push_back("check"); }
};

WindowEvent event(WindowEventKind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}

struct Fixture {
  TempDir dir;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::shared_ptr<FakeDock> dock = std::make_shared<FakeDock>();
  RecordingEffects effects;

  explicit Fixture(AppSettings settings, fs::path file = {}) {
    if (file.empty()) file = dir / "settings.json";
    state->settings = std::make_shared<SettingsStore>(file, std::move(settings), nullptr, false);
  }
  WindowEventContext ctx() { return {state, dock, &effects}; }
};

const std::string kNotice = "notice " + std::string(kTrayNotice);

// The notice of the first close was drawn in the page of the window being hidden: it goes out
// where the streamer looks instead (the tray's balloon, the desktop's notification), and the
// window goes at once.
TEST(WindowEvents, FirstCloseToTrayHidesAtOnceAndSaysItOutsideTheWindow) {
  Fixture f(AppSettings{});
  EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
  EXPECT_EQ(f.effects.calls, (std::vector<std::string>{"hide main", kNotice}));
  EXPECT_TRUE(f.state->settings->snapshot().tray_notice_shown);
  EXPECT_NE(trovalen::testing::read_file(f.dir / "settings.json").find("\"tray_notice_shown\": true"),
            std::string::npos);

  // The next close hides at once, without notice or write.
  f.effects.calls.clear();
  auto before = fs::last_write_time(f.dir / "settings.json");
  EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
  EXPECT_EQ(f.effects.calls, std::vector<std::string>{"hide main"});
  EXPECT_EQ(fs::last_write_time(f.dir / "settings.json"), before);
}

// Nothing outside the window can carry the notice: it is not said, and not taken as said.
TEST(WindowEvents, ANoticeNothingCarriesIsNotTakenAsShown) {
  Fixture f(AppSettings{});
  f.effects.notices_go_out = false;
  for (int close = 0; close < 2; ++close) {
    EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
    EXPECT_FALSE(f.state->settings->snapshot().tray_notice_shown);
  }
  EXPECT_EQ(f.effects.calls, (std::vector<std::string>{"hide main", kNotice, "hide main", kNotice}));
  EXPECT_FALSE(fs::exists(f.dir / "settings.json")) << "nothing to save";
}

// The desktop's service answers once the window is gone (a bus that stalled): the close waits for
// nothing, and the notice counts as said only when the answer says it went out.
TEST(WindowEvents, ANoticeAnsweredLaterCountsAsSaidOnlyOnceItWentOut) {
  for (const bool went_out : {true, false}) {
    SCOPED_TRACE(went_out ? "taken" : "not taken");
    Fixture f(AppSettings{});
    f.effects.answers_later = true;
    EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
    EXPECT_EQ(f.effects.calls, (std::vector<std::string>{"hide main", kNotice})) << "hidden without waiting";
    ASSERT_EQ(f.effects.answers.size(), 1u);
    EXPECT_FALSE(f.state->settings->snapshot().tray_notice_shown) << "not said yet";
    EXPECT_FALSE(fs::exists(f.dir / "settings.json"));

    f.effects.answers[0](went_out);
    EXPECT_EQ(f.state->settings->snapshot().tray_notice_shown, went_out);
    EXPECT_EQ(fs::exists(f.dir / "settings.json"), went_out);
    f.effects.calls.clear();
    EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
    EXPECT_EQ(f.effects.calls.size(), went_out ? 1u : 2u) << "said again only when it did not go out";
  }
}

TEST(WindowEvents, ClosingWithCloseToTrayOffOrBeforeTheStateLetsTheWindowGo) {
  AppSettings off;
  off.close_to_tray = false;
  Fixture f(off);
  EXPECT_FALSE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
  EXPECT_TRUE(f.effects.calls.empty());

  WindowEventContext no_state{nullptr, f.dock, &f.effects};
  EXPECT_FALSE(window_event_handler("main", event(WindowEventKind::close_requested), no_state));

  // The main window destroyed: the floating dock closes with it.
  EXPECT_FALSE(window_event_handler("main", event(WindowEventKind::destroyed), f.ctx()));
  EXPECT_EQ(f.dock->calls, std::vector<std::string>{"close_on_exit"});
}

TEST(WindowEvents, WithoutANotificationAreaTheMainWindowIsNeverHiddenToATrayThatDoesNotExist) {
  Fixture f(AppSettings{});  // close to tray on, notice never shown
  WindowEventContext no_tray{f.state, f.dock, &f.effects, false};
  EXPECT_FALSE(window_event_handler("main", event(WindowEventKind::close_requested), no_tray));
  EXPECT_TRUE(f.effects.calls.empty()) << "no notice pointing at a missing tray icon, no hide";
  EXPECT_FALSE(f.state->settings->snapshot().tray_notice_shown);
  // So the main window's close ends the program, and only that close.
  const WindowEvent close = event(WindowEventKind::close_requested);
  EXPECT_TRUE(closing_ends_program("main", close, false, false));
  EXPECT_FALSE(closing_ends_program("main", close, false, true)) << "with a tray, the window may go alone";
  EXPECT_FALSE(closing_ends_program("main", close, true, false)) << "a prevented close closes nothing";
  EXPECT_FALSE(closing_ends_program("dock-float", close, false, false));
  EXPECT_FALSE(closing_ends_program("main", event(WindowEventKind::destroyed), false, false));
}

TEST(WindowEvents, AFailedSaveWarnsAndTheNoticeComesAgainNextTime) {
  TempDir dir;
  trovalen::testing::write_file(dir / "blocker", "a file where the folder should be");
  Fixture f(AppSettings{}, dir / "blocker" / "settings.json");
  LogCapture logs;
  EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
  EXPECT_EQ(logs.find(spdlog::level::warn, "réglage non enregistré : ").size(), 1u);
  EXPECT_FALSE(f.state->settings->snapshot().tray_notice_shown);
  EXPECT_EQ(f.effects.calls, (std::vector<std::string>{"hide main", kNotice}));

  f.effects.calls.clear();
  EXPECT_TRUE(window_event_handler("main", event(WindowEventKind::close_requested), f.ctx()));
  EXPECT_EQ(f.effects.calls, (std::vector<std::string>{"hide main", kNotice}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "réglage non enregistré : ").size(), 2u);
}

TEST(WindowEvents, MainWindowResizeShowHideAndFocusGainCheckThePause) {
  Fixture f(AppSettings{});
  WindowEvent focus_lost = event(WindowEventKind::focus_changed);
  WindowEvent focus_gained = focus_lost;
  focus_gained.focused = true;
  window_event_handler("main", focus_lost, f.ctx());
  window_event_handler("main", event(WindowEventKind::moved), f.ctx());
  EXPECT_TRUE(f.effects.calls.empty());
  window_event_handler("main", focus_gained, f.ctx());
  window_event_handler("main", event(WindowEventKind::resized), f.ctx());
  window_event_handler("main", event(WindowEventKind::shown_or_hidden), f.ctx());
  EXPECT_EQ(f.effects.calls, (std::vector<std::string>{"check", "check", "check"}));
  EXPECT_TRUE(f.dock->calls.empty());
}

TEST(WindowEvents, DockWindowReportsToTheDockAndTheDisplayWindowToNobody) {
  Fixture f(AppSettings{});
  WindowEvent resized = event(WindowEventKind::resized);
  resized.width = 640;
  resized.height = 360;
  WindowEvent moved = event(WindowEventKind::moved);
  moved.x = -20;
  moved.y = 15;
  window_event_handler("dock-float", resized, f.ctx());
  window_event_handler("dock-float", moved, f.ctx());
  EXPECT_FALSE(window_event_handler("dock-float", event(WindowEventKind::close_requested), f.ctx()));
  window_event_handler("dock-float", event(WindowEventKind::page_gave_up), f.ctx());
  window_event_handler("dock-float", event(WindowEventKind::destroyed), f.ctx());
  EXPECT_EQ(f.dock->calls, (std::vector<std::string>{"resized 640x360", "moved -20,15", "page_gave_up", "destroyed"}));

  f.dock->calls.clear();
  for (auto kind : {WindowEventKind::resized, WindowEventKind::moved, WindowEventKind::close_requested,
                    WindowEventKind::destroyed, WindowEventKind::focus_changed, WindowEventKind::page_gave_up}) {
    EXPECT_FALSE(window_event_handler("irl-display", event(kind), f.ctx()));
  }
  EXPECT_TRUE(f.dock->calls.empty());
  EXPECT_TRUE(f.effects.calls.empty());
  EXPECT_FALSE(f.state->settings->snapshot().tray_notice_shown);

  // No dock controller registered: the dock window's events are dropped.
  WindowEventContext no_dock{f.state, nullptr, &f.effects};
  window_event_handler("dock-float", resized, no_dock);
  EXPECT_TRUE(f.effects.calls.empty());
}

TEST(WindowSleep, OnlyChangesAreAppliedAndLoggedOnce) {
  MainWindowDrawing drawing;
  LogCapture logs;
  EXPECT_EQ(drawing.update(true), true) << "the first check always applies";
  EXPECT_FALSE(drawing.update(true));
  EXPECT_EQ(drawing.update(false), false);
  EXPECT_FALSE(drawing.update(false));
  drawing.reset();
  EXPECT_EQ(drawing.update(false), false) << "after a reset the state is applied again";
  auto lines = logs.lines();
  std::vector<std::string> messages;
  for (auto& l : lines) {
    if (l.target == "trovalen_app::window_sleep") messages.push_back(l.message);
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{"fenêtre principale : affichée", "fenêtre principale : cachée, plus dessinée",
                                      "fenêtre principale : cachée, plus dessinée"}));
}

TEST(WindowSleep, WhatCanBeSeen) {
  EXPECT_TRUE(main_window_can_be_seen({true, false, 1440, 900}));
  EXPECT_FALSE(main_window_can_be_seen({false, false, 1440, 900})) << "hidden to the tray";
  EXPECT_FALSE(main_window_can_be_seen({true, true, 1440, 900})) << "minimised";
  EXPECT_FALSE(main_window_can_be_seen({true, false, 0, 900})) << "empty";
}

}  // namespace
}  // namespace trovalen::shell
