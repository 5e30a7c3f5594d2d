#include "dock_float/dock_float.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "desktop_kit/fake_window_port_for_test.h"
#include "dock_float/dock_float_commands.h"
#include "dock_float/placement.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace trovalen::dock_float {
namespace {

using desktop_kit::testing::FakeWindowPort;
using desktop_kit::testing::full_hd_monitor;

// A controller over a fake port in a fresh folder; the port reports destructions back as the
// shell's window events do.
struct DockRig {
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;
  std::shared_ptr<FakeWindowPort> port = std::make_shared<FakeWindowPort>();
  std::optional<std::string> base_url = std::string("http://127.0.0.1:17910/");
  std::optional<std::string> held;        // the server's reason while another program holds its port
  std::optional<std::string> stopped;     // the server's reason once it stopped for good
  std::optional<std::string> stop_cause;  // and its cause's key
  int code_reads = 0;
  std::shared_ptr<DockFloat> dock;

  explicit DockRig(FloatPrefs prefs = {}) {
    port->screens = {full_hd_monitor()};
    dock = std::make_shared<DockFloat>(DockFloatOptions{.path = dir / "dock-float.json",
                                                        .prefs = prefs,
                                                        .ui = &ui,
                                                        .overlay_base_url = [this] { return base_url; },
                                                        .overlay_held = [this] { return held; },
                                                        .overlay_stopped = [this] { return stopped; },
                                                        .overlay_stop_cause = [this] { return stop_cause; },
                                                        .link_code =
                                                            [this] {
                                                              ++code_reads;
                                                              return std::string(40, 'c');
                                                            },
                                                        .overlay_port = 1});
    dock->attach_port(port);
    port->on_destroy = [d = std::weak_ptr(dock)](std::string_view) {
      if (auto locked = d.lock()) locked->on_destroyed();
    };
  }
  std::size_t states() const { return ui.named("dock_float_state").size(); }
  FloatPrefs on_disk() const { return *load_float_prefs(trovalen::testing::read_file(dir / "dock-float.json")); }
  bool journal_has(std::string_view entry) const {
    auto j = port->journal();
    return std::find(j.begin(), j.end(), entry) != j.end();
  }
};

TEST(DockPlacement, SavedPositionStaysOnlyWhileAMonitorShowsItsTop) {
  const DockWorkArea area{.monitors = {{0, 0, 1920, 1080}}, .default_area = {0, 0, 1920, 1040}};
  struct Case {
    std::int32_t x, y;
    bool kept;
  };
  // 360 wide: 80 pixels across are needed; 20 of the top 28 pixels down.
  const std::vector<Case> cases = {{100, 100, true},   {1840, 100, true},  {1841, 100, false}, {-280, 100, true},
                                   {-281, 100, false}, {100, 1060, true},  {100, 1061, false}, {100, -8, true},
                                   {100, -9, false},   {5000, 5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{},{}", c.x, c.y));
    const Placement placed = place_dock(area, std::pair{c.x, c.y}, 360);
    if (c.kept) {
      EXPECT_EQ(std::pair(placed.x, placed.y), std::pair(c.x, c.y));
      EXPECT_FALSE(placed.recovered);
    } else {
      EXPECT_EQ(std::pair(placed.x, placed.y), std::pair(1536, 72));
      EXPECT_TRUE(placed.recovered);
    }
  }
  // No monitor known: the saved position as it is; none saved: the default of 1920 x 1040.
  EXPECT_EQ(place_dock(DockWorkArea{}, std::pair{5000, 5000}, 360).x, 5000);
  EXPECT_EQ(place_dock(DockWorkArea{}, std::nullopt, 400).x, 1920 - 400 - 24);
  EXPECT_EQ(place_dock(DockWorkArea{}, std::nullopt, 400).y, 72);
  // A narrow window needs only its own width across; a tiny area keeps the window inside it.
  EXPECT_FALSE(place_dock(area, std::pair{1900, 10}, 20).recovered);
  EXPECT_EQ(default_dock_position({100, 50, 200, 60}, 360), std::pair(100, 82));
}

TEST(DockPlacement, DefaultAreaIsThePrimaryThenTheWindowsMonitorThenTheFirst) {
  FakeWindowPort port;
  desktop_kit::Monitor second{.name = "DP-2", .bounds = {1920, 0, 2560, 1440}, .work_area = {1920, 30, 2560, 1410}};
  desktop_kit::Monitor first = full_hd_monitor();
  first.primary = false;
  port.screens = {first, second};
  EXPECT_EQ(dock_work_area(port, kDockWindow).default_area, second.work_area);  // the window's monitor
  port.screens[0].primary = true;
  EXPECT_EQ(dock_work_area(port, kDockWindow).default_area, first.work_area);
  EXPECT_EQ(dock_work_area(port, kDockWindow).monitors.size(), 2u);
  port.monitors_fail = true;
  const DockWorkArea none = dock_work_area(port, kDockWindow);
  EXPECT_TRUE(none.monitors.empty());
  EXPECT_EQ(none.default_area, (desktop_kit::PixelRect{0, 0, 1920, 1040}));
}

TEST(DockFloatController, FirstOpeningPlacesMutesRegistersAndRemembersOpen) {
  DockRig rig;
  ASSERT_TRUE(rig.dock->open());
  auto w = rig.port->window(kDockWindow);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->spec.page, "float.html");
  EXPECT_EQ(w->position, std::pair(1536, 72));
  EXPECT_TRUE(w->shown);
  EXPECT_TRUE(w->muted);
  EXPECT_FALSE(w->ignore_mouse);
  EXPECT_EQ(rig.port->shortcuts(), std::set<std::string>{"Ctrl+Shift+D"});
  EXPECT_TRUE(rig.on_disk().open);
  const DockFloatStatus status = rig.dock->snapshot();
  EXPECT_TRUE(status.open);
  EXPECT_TRUE(status.shortcut_active);
  // Linux cannot hide a window from captures: said so, in the status.
  EXPECT_EQ(status.capture, CaptureState::failed);
  EXPECT_EQ(status.capture_error,
            "Linux ne permet pas de cacher une fenêtre aux captures : elle peut apparaître sur le live.");
  EXPECT_EQ(rig.states(), 1u);

  // A second opening only brings the window back.
  rig.port->clear_journal();
  ASSERT_TRUE(rig.dock->open());
  EXPECT_EQ(rig.port->journal(), (std::vector<std::string>{"unminimize", "show"}));
  EXPECT_EQ(rig.states(), 2u);
}

// The shell hid the window because its page ended again and again: the window goes, the status
// says it stopped and the dock is closed; « Ouvrir » makes a new window, muted as the first.
TEST(DockFloatController, AWindowWhosePageGaveUpIsClosedAndTheNextOpeningMakesANewOne) {
  DockRig rig;
  ASSERT_TRUE(rig.dock->open());
  rig.dock->on_page_gave_up();
  EXPECT_FALSE(rig.port->window(kDockWindow));
  const DockFloatStatus stopped = rig.dock->snapshot();
  EXPECT_FALSE(stopped.open);
  EXPECT_TRUE(stopped.page_stopped);
  EXPECT_EQ(rig.ui.named("dock_float_state").back().payload.as_object().at("page_stopped"), true);
  EXPECT_TRUE(rig.port->shortcuts().empty()) << "its shortcut goes with the window";

  rig.port->clear_journal();
  ASSERT_TRUE(rig.dock->open());
  EXPECT_TRUE(rig.journal_has("build dock-float"));
  auto w = rig.port->window(kDockWindow);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->muted);
  EXPECT_TRUE(w->shown);
  const DockFloatStatus again = rig.dock->snapshot();
  EXPECT_TRUE(again.open);
  EXPECT_FALSE(again.page_stopped);
}

// The page gives up while an « Ouvrir » waits for the shell (the shell's thread reports it between
// two window calls): the opening says it failed, the status says the page stopped, and nothing
// the opening set up stays without its window (shortcut, watch, `open` for the next start).
TEST(DockFloatController, APageGivingUpDuringAnOpeningFailsItAndLeavesNothingBehind) {
  struct Case {
    std::string_view during;
    bool window_before;
  };
  const Case cases[] = {
      {"build dock-float", false}, {"mute", false}, {"show", false}, {"unminimize", true}, {"show", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}{}", c.during, c.window_before ? ", window already open" : ""));
    DockRig rig;
    if (c.window_before) {
      ASSERT_TRUE(rig.dock->open());
    }
    bool gave_up = false;
    rig.port->after_call = [&](std::string_view call) {
      if (call == c.during && !std::exchange(gave_up, true)) rig.dock->on_page_gave_up();
    };
    auto opened = rig.dock->open();
    ASSERT_TRUE(gave_up);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "Fenêtre du dock non ouverte : sa page s'est arrêtée pendant l'ouverture, réessaie dans un instant.");
    EXPECT_FALSE(rig.port->window(kDockWindow));
    const DockFloatStatus status = rig.dock->snapshot();
    EXPECT_FALSE(status.open);
    EXPECT_TRUE(status.page_stopped);
    const boost::json::object last = rig.ui.named("dock_float_state").back().payload.as_object();
    EXPECT_EQ(last.at("open"), false);
    EXPECT_EQ(last.at("page_stopped"), true);
    EXPECT_TRUE(rig.port->shortcuts().empty());
    EXPECT_FALSE(rig.dock->runtime_for_testing().task_stop);
    EXPECT_FALSE(rig.on_disk().open);

    rig.port->after_call = nullptr;
    ASSERT_TRUE(rig.dock->open());
    EXPECT_TRUE(rig.dock->snapshot().open);
    EXPECT_FALSE(rig.dock->snapshot().page_stopped);
  }
}

// A stopped window the shell has not let go yet: one error line and the refused destruction are
// logged, and an « Ouvrir » is refused (shown again the window would stay blank).
TEST(DockFloatController, AStoppedWindowStillThereRefusesTheOpening) {
  DockRig rig;
  ASSERT_TRUE(rig.dock->open());
  trovalen::testing::LogCapture log;
  rig.port->destroy_fails = true;
  rig.dock->on_page_gave_up();
  EXPECT_EQ(log.find(spdlog::level::err,
                     "dock par-dessus le jeu : sa page s'est arrêtée et ne revient pas, la fenêtre est fermée ; "
                     "« Ouvrir » sur la page Dock en ouvre une nouvelle")
                .size(),
            1u);
  EXPECT_EQ(log.find(spdlog::level::warn, "dock par-dessus le jeu, fermeture : refusée").size(), 1u);
  auto opened = rig.dock->open();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            "Fenêtre du dock non ouverte : la fenêtre arrêtée se ferme encore, réessaie dans un instant.");
  EXPECT_FALSE(rig.dock->snapshot().open);
  EXPECT_TRUE(rig.dock->snapshot().page_stopped);
}

TEST(DockFloatController, SavedGeometryAndLockAreAppliedAtOpening) {
  FloatPrefs prefs;
  prefs.x = 3000;  // off the only monitor
  prefs.y = 10;
  prefs.width = 500;
  prefs.height = 700;
  prefs.locked = true;
  DockRig rig(prefs);
  ASSERT_TRUE(rig.dock->open());
  auto w = rig.port->window(kDockWindow);
  EXPECT_EQ(w->size, (desktop_kit::PixelSize{500, 700}));
  EXPECT_EQ(w->position, std::pair(1920 - 500 - 24, 72));
  EXPECT_TRUE(w->ignore_mouse);

  rig.port->build_fails = true;
  rig.dock->close();
  EXPECT_EQ(rig.dock->open().error(), "Fenêtre du dock non ouverte : refusée.");
}

TEST(DockFloatController, ShortcutIdentityTogglesTheLock) {
  DockRig rig;
  rig.dock->on_shortcut("Ctrl+Shift+D");  // nothing registered yet
  EXPECT_FALSE(rig.dock->copy_prefs().locked);
  ASSERT_TRUE(rig.dock->open());
  rig.dock->on_shortcut("Ctrl+Shift+X");
  EXPECT_FALSE(rig.dock->copy_prefs().locked);
  rig.dock->on_shortcut("Ctrl+Shift+D");
  EXPECT_TRUE(rig.dock->copy_prefs().locked);
  EXPECT_TRUE(rig.port->window(kDockWindow)->ignore_mouse);
  rig.dock->on_shortcut("Ctrl+Shift+D");
  EXPECT_FALSE(rig.port->window(kDockWindow)->ignore_mouse);

  // A Win shortcut is registered and pressed under the service's name.
  ASSERT_TRUE(rig.dock->set_settings({.shortcut = "ctrl+win+k"}));
  EXPECT_EQ(rig.port->shortcuts(), std::set<std::string>{"Ctrl+Super+K"});
  rig.dock->on_shortcut("Ctrl+Super+K");
  EXPECT_TRUE(rig.dock->copy_prefs().locked);
}

TEST(DockFloatController, ADesktopWithoutGlobalShortcutsIsNamedAsSuchNotAsATakenShortcut) {
  DockRig rig;
  rig.port->no_global_shortcuts = true;
  ASSERT_TRUE(rig.dock->open());
  const DockFloatStatus status = rig.dock->snapshot();
  EXPECT_FALSE(status.shortcut_active);
  EXPECT_EQ(status.shortcut_error,
            "Les raccourcis globaux ne fonctionnent pas sur ce bureau Linux (session X11 requise) : verrouille ou "
            "déverrouille le dock depuis la fenêtre principale.");
  // The lock still works from the main window.
  rig.dock->set_locked(true);
  EXPECT_TRUE(rig.port->window(kDockWindow)->ignore_mouse);
}

TEST(DockFloatController, TakenShortcutIsReportedAndLockWithoutWindowOnlySaves) {
  DockRig rig;
  rig.port->taken_shortcuts = {"Ctrl+Shift+D"};
  rig.dock->set_locked(true);
  EXPECT_TRUE(rig.port->journal().empty());
  EXPECT_TRUE(rig.on_disk().locked);
  EXPECT_EQ(rig.states(), 1u);
  ASSERT_TRUE(rig.dock->open());
  DockFloatStatus status = rig.dock->snapshot();
  EXPECT_FALSE(status.shortcut_active);
  EXPECT_EQ(status.shortcut_error,
            "Le raccourci Ctrl+Shift+D n'a pas pu être activé (déjà pris par une autre application ?) : choisis-en un "
            "autre.");
  rig.dock->close();
  status = rig.dock->snapshot();
  EXPECT_FALSE(status.open);
  EXPECT_EQ(status.capture, CaptureState::closed);
  EXPECT_FALSE(status.shortcut_error);
  EXPECT_FALSE(status.capture_error);
}

TEST(DockFloatController, CaptureStatesFollowTheRequestAndTheHandle) {
  DockRig rig;
  ASSERT_TRUE(rig.dock->set_settings({.hide_from_capture = false}));
  ASSERT_TRUE(rig.dock->open());
  EXPECT_EQ(rig.dock->snapshot().capture, CaptureState::visible);
  EXPECT_FALSE(rig.dock->snapshot().capture_error);
  ASSERT_TRUE(rig.dock->set_settings({.hide_from_capture = true}));
  EXPECT_EQ(rig.dock->snapshot().capture, CaptureState::failed);
  rig.port->native_handle_fails = true;
  rig.dock->set_locked(true);  // the capture setting is applied again after a lock change
  EXPECT_EQ(rig.dock->snapshot().capture_error,
            "Fenêtre introuvable pour la cacher aux captures (poignée indisponible) "
            ": elle peut apparaître sur le live.");
}

TEST(DockFloatController, ExitKeepsTheDockOpenForTheNextStartAndRefusesOpenings) {
  DockRig rig;
  ASSERT_TRUE(rig.dock->open());
  rig.dock->record_position(40, 50);
  rig.dock->close_on_exit();
  EXPECT_FALSE(rig.port->exists(kDockWindow));
  EXPECT_TRUE(rig.on_disk().open);
  EXPECT_EQ(rig.on_disk().x, 40);
  EXPECT_TRUE(rig.port->shortcuts().empty());
  // An opening during the exit (the reopening task, a late command) would be destroyed with
  // the rest and clear `open`: it is refused.
  EXPECT_FALSE(rig.dock->open());
  EXPECT_FALSE(rig.port->exists(kDockWindow));
  rig.dock->on_destroyed();
  EXPECT_TRUE(rig.on_disk().open);
}

TEST(DockFloatController, GeometryIsRecordedThenFlushedOnce) {
  DockRig rig;
  rig.dock->record_position(-32000, -32000);
  rig.dock->record_size(0, 300);
  rig.dock->flush_geometry();
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "dock-float.json"));
  rig.dock->record_size(400, 500);
  rig.dock->flush_geometry();
  FloatPrefs saved = rig.on_disk();
  EXPECT_EQ(saved.width, 400u);
  EXPECT_FALSE(saved.x);
  rig.dock->record_position(-29999, 10);
  rig.dock->flush_geometry();
  EXPECT_EQ(rig.on_disk().x, -29999);
  EXPECT_FALSE(rig.dock->runtime_for_testing().pending_position);
}

TEST(DockFloatController, StatusAddressFollowsTheOverlayServer) {
  DockRig rig;
  EXPECT_EQ(rig.dock->snapshot().dock_url, "http://127.0.0.1:17910/k/" + std::string(40, 'c') + "/o/dock?flottant=1");
  rig.base_url = "http://127.0.0.1:17910/k/abc/";
  EXPECT_EQ(rig.dock->snapshot().dock_url, "http://127.0.0.1:17910/k/abc/o/dock?flottant=1");
  rig.base_url = "";
  EXPECT_EQ(rig.dock->snapshot().dock_url, "/o/dock?flottant=1");
  rig.base_url.reset();
  EXPECT_EQ(rig.dock->snapshot().dock_url, "");
  EXPECT_EQ(rig.code_reads, 1);
  EXPECT_EQ(json::to_compact(status_to_json(rig.dock->snapshot())),
            R"({"open":false,"locked":false,"opacity":100,"zoom":100,"always_on_top":true,"hide_from_capture":true,)"
            R"("shortcut":"Ctrl+Shift+D","default_shortcut":"Ctrl+Shift+D","shortcut_active":false,)"
            R"("shortcut_error":null,"capture":"closed","capture_error":null,"dock_url":"","overlay_held":null,)"
            R"("overlay_stopped":null,"overlay_stop_cause":null,"capture_supported":false,"page_stopped":false})");
  // Another program holds the server's port: the window says so with the server's reason, and
  // nothing of it once the server serves again.
  rig.held = "Port 17910 occupé";
  EXPECT_EQ(status_to_json(rig.dock->snapshot()).at("overlay_held"), "Port 17910 occupé");
  rig.base_url = "http://127.0.0.1:17910/";
  EXPECT_EQ(status_to_json(rig.dock->snapshot()).at("overlay_held"), nullptr);
  // Stopped for good: the window says the server's reason (the dock does not come back by
  // itself), and only while there is no dock.
  rig.held.reset();
  rig.stopped = "Serveur d'overlays 127.0.0.1:17910 arrêté : accès refusé";
  EXPECT_EQ(status_to_json(rig.dock->snapshot()).at("overlay_stopped"), nullptr) << "while it serves";
  rig.base_url.reset();
  const auto stopped = status_to_json(rig.dock->snapshot());
  EXPECT_EQ(stopped.at("overlay_stopped"), "Serveur d'overlays 127.0.0.1:17910 arrêté : accès refusé");
  EXPECT_EQ(stopped.at("overlay_held"), nullptr);
  // With its cause, for the window's words of what the streamer can do.
  rig.stop_cause = "port_refused";
  EXPECT_EQ(status_to_json(rig.dock->snapshot()).at("overlay_stop_cause"), "port_refused");
  rig.base_url = "http://127.0.0.1:17910/";
  EXPECT_EQ(status_to_json(rig.dock->snapshot()).at("overlay_stop_cause"), nullptr) << "while it serves";
}

// The pages word the capture card by what the system can do: Linux cannot hide a window, and the
// status says so before any window exists, and while one is open.
TEST(DockFloatController, StatusSaysLinuxCannotHideTheWindowFromCaptures) {
  DockRig rig;
  EXPECT_FALSE(rig.dock->snapshot().capture_supported);
  ASSERT_TRUE(rig.dock->open());
  EXPECT_FALSE(rig.dock->snapshot().capture_supported);
  EXPECT_EQ(status_to_json(rig.dock->snapshot()).at("capture_supported"), false);
}

// The status's address may read, or create and save, the overlay link code: it was worked out
// under the runtime lock, which every move of the window takes on the UI thread.
TEST(DockFloatController, ReadingTheLinkCodeForTheStatusDoesNotHoldTheWindowsMoves) {
  trovalen::testing::TempDir dir;
  std::shared_ptr<DockFloat> dock;
  std::atomic<bool> moved{false};
  bool move_went_through = false;
  dock = std::make_shared<DockFloat>(DockFloatOptions{
      .path = dir / "dock-float.json",
      .overlay_base_url = [] { return std::optional<std::string>("http://127.0.0.1:17910"); },
      .link_code =
          [&] {
            std::thread mover([&] {
              dock->record_position(5, 5);
              moved = true;
            });
            move_went_through = trovalen::testing::wait_until([&] { return moved.load(); }, std::chrono::seconds(5));
            mover.join();
            return std::string(40, 'c');
          }});
  EXPECT_TRUE(dock->snapshot().dock_url.ends_with("/o/dock?flottant=1"));
  EXPECT_TRUE(move_went_through);
  EXPECT_TRUE(dock->runtime_for_testing().pending_position);
}

TEST(DockFloatController, ResetPositionScalesTheSizeAndClearsTheSavedGeometry) {
  FloatPrefs prefs;
  prefs.x = 10;
  prefs.y = 10;
  prefs.width = 800;
  prefs.height = 900;
  DockRig rig(prefs);
  rig.port->scale = 1.5;
  ASSERT_TRUE(rig.dock->open());
  rig.dock->record_position(1, 1);
  rig.dock->reset_position();
  auto w = rig.port->window(kDockWindow);
  EXPECT_EQ(w->size, (desktop_kit::PixelSize{540, 930}));
  EXPECT_EQ(w->position, std::pair(1920 - 540 - 24, 72));
  const FloatPrefs saved = rig.on_disk();
  EXPECT_FALSE(saved.x);
  EXPECT_FALSE(saved.width);
}

// The commands over a controller with a fake port.
struct CommandRig : DockRig {
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  CommandRig() {
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    ctx->ui = &ui;
    register_dock_float_commands(table, dock);
  }
  commands::CommandResult call(std::string_view name, std::string_view args = "{}") {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
};

TEST(DockFloatCommands, SettingsAreDecodedCappedAndRefusedWhole) {
  CommandRig rig;
  struct Case {
    std::string_view settings;
    bool ok;
    int opacity;
    int zoom;
  };
  const std::vector<Case> cases = {
      {R"({"opacity": 250})", true, 100, 100},
      {R"({"opacity": 100.0})", false, 100, 100},
      {R"({"opacity": -1})", false, 100, 100},
      {R"({"opacity": 256})", false, 100, 100},
      {R"({"zoom": 10})", true, 100, 80},
      {R"({"zoom": 999})", true, 100, 150},
      {R"({"zoom": 70000})", false, 100, 150},
      {R"({"opacity": 50, "shortcut": "Ctrl+Esc"})", false, 100, 150},
      {R"([40, null, null, null, null])", true, 40, 150},
      {R"([40, null, null, null])", false, 40, 150},
      {R"({"theme": "dark", "opacity": null})", true, 40, 150},
      {R"("loud")", false, 40, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings));
    auto result = rig.call("dock_float_set_settings", fmt::format(R"({{"settings": {}}})", c.settings));
    EXPECT_EQ(result.has_value(), c.ok) << (result ? json::to_compact(*result) : result.error());
    EXPECT_EQ(rig.dock->copy_prefs().opacity, c.opacity);
    EXPECT_EQ(rig.dock->copy_prefs().zoom, c.zoom);
  }
  auto refused = rig.call("dock_float_set_settings", R"({"settings": {"opacity": 50, "shortcut": "Ctrl+Esc"}})");
  EXPECT_EQ(refused.error(), "Raccourci « Ctrl+Esc » non reconnu : utilise par exemple Ctrl+Shift+D.");
}

TEST(DockFloatCommands, EmptySettingsWriteNothingButRegisterAMissingShortcut) {
  CommandRig rig;
  rig.port->taken_shortcuts = {"Ctrl+Shift+D"};
  ASSERT_TRUE(rig.call("dock_float_open"));
  rig.port->taken_shortcuts.clear();
  rig.port->clear_journal();
  const auto written = std::filesystem::last_write_time(rig.dir / "dock-float.json");
  const std::size_t before = rig.states();
  auto status = rig.call("dock_float_set_settings", R"({"settings": {}})");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(rig.port->journal(), std::vector<std::string>{"register Ctrl+Shift+D"});
  EXPECT_EQ(status->at("shortcut_active"), true);
  EXPECT_EQ(std::filesystem::last_write_time(rig.dir / "dock-float.json"), written);
  EXPECT_EQ(rig.states(), before + 1);
}

TEST(DockFloatCommands, LockLogNamesTheWindowWhosePageAsked) {
  CommandRig rig;
  ASSERT_TRUE(rig.call("dock_float_open"));
  trovalen::testing::LogCapture log;
  for (std::string_view window : {"main", "dock-float"}) {
    rig.ctx->window = std::string(window);
    ASSERT_TRUE(rig.call("dock_float_set_locked", R"({"locked": true})"));
    EXPECT_EQ(log.find(spdlog::level::info, fmt::format("verrou demandé par la fenêtre {}", window)).size(), 1u)
        << window;
  }
}

TEST(DockFloatCommands, EachAnswersTheStatus) {
  CommandRig rig;
  auto status = rig.call("dock_float_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->at("open"), false);
  EXPECT_EQ(rig.states(), 0u);
  EXPECT_EQ(rig.call("dock_float_open")->at("open"), true);
  EXPECT_EQ(rig.call("dock_float_set_locked", R"({"locked": true})")->at("locked"), true);
  EXPECT_FALSE(rig.call("dock_float_set_locked", R"({"locked": "yes"})"));
  EXPECT_EQ(rig.call("dock_float_reset_position")->at("open"), true);
  EXPECT_EQ(rig.call("dock_float_close")->at("open"), false);
  EXPECT_FALSE(rig.on_disk().open);
}

}  // namespace
}  // namespace trovalen::dock_float
