#include "irl_display/irl_display.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "desktop_kit/fake_window_port_for_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "irl_display/irl_display_commands.h"
#include "screens/records.h"
#include "screens/screens_fixture_for_test.h"
#include "screens/store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <utility>

namespace trovalen::irl_display {
namespace {

namespace asio = boost::asio;
using desktop_kit::Monitor;
using desktop_kit::testing::FakeWindowPort;

constexpr std::string_view kCode = "0123456789abcdef0123456789abcdef01234567";

using Serving = desktop_kit::OverlayServing;
constexpr std::string_view kHeld = "Port 17910 occupé — fermez l'autre application qui l'utilise.";

// A display over a fake port with two monitors, a screens store with one ordinary screen, and an
// overlay server serving at 127.0.0.1:17910 (then waiting while its port is held, stopped, or
// serving elsewhere, as the test sets it).
struct IrlRig {
  async::Runtime runtime;
  screens::testing::StoreFixture store{{screens::default_screen()}, &runtime};
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;
  std::shared_ptr<FakeWindowPort> port = std::make_shared<FakeWindowPort>();
  std::shared_ptr<Locked<Serving>> server = std::make_shared<Locked<Serving>>(
      Serving{.state = Serving::State::serving, .base_url = "http://127.0.0.1:17910/"});
  // The link code in force (a renewal replaces it).
  std::shared_ptr<Locked<std::string>> code = std::make_shared<Locked<std::string>>(std::string(kCode));
  std::shared_ptr<IrlDisplay> irl;

  explicit IrlRig(IrlPrefs prefs = {}) {
    port->screens = {Monitor{.name = "HDMI-1", .bounds = {0, 0, 1920, 1080}, .primary = true},
                     Monitor{.name = "DP-1", .bounds = {1920, 0, 2560, 1440}}};
    irl = std::make_shared<IrlDisplay>(IrlDisplayOptions{.path = dir.path() / kPrefsFileName,
                                                         .prefs = prefs,
                                                         .screens = store.store,
                                                         .overlay = [server = server] { return server->snapshot(); },
                                                         .link_code = [code = code] { return code->snapshot(); },
                                                         .app_local_data_dir = dir.path() / "local",
                                                         .ui = &ui,
                                                         .executor = runtime.executor(),
                                                         .blocking = runtime.blocking_pool()});
    irl->attach_port(port);
  }
  void serve(std::string base_url) {
    server->replace(Serving{.state = Serving::State::serving, .base_url = std::move(base_url)});
  }
  void hold_port() { server->replace(Serving{.state = Serving::State::waiting, .reason = std::string(kHeld)}); }
  void stop_server() {
    server->replace(Serving{.state = Serving::State::stopped, .reason = std::string("Serveur d'overlays arrêté")});
  }
  std::vector<screens::Screen> irl_screens() const {
    std::vector<screens::Screen> out;
    for (const auto& s : store.store->list()) {
      if (s.irl) out.push_back(s);
    }
    return out;
  }
  std::size_t builds() const {
    auto j = port->journal();
    return static_cast<std::size_t>(std::count(j.begin(), j.end(), "build irl-display"));
  }
  std::optional<IrlPrefs> on_disk() const {
    auto text = files::read_file(dir.path() / kPrefsFileName);
    if (!text) return std::nullopt;
    auto prefs = load_irl_prefs(*text);
    return prefs ? std::optional(*prefs) : std::nullopt;
  }
};

TEST(IrlDisplaySwitch, FirstSwitchOnMakesTheScreenAndAClickThroughWindowOnTheMonitor) {
  IrlRig rig(IrlPrefs{.on = false, .monitor = 1, .monitor_name = ""});
  auto status = rig.irl->open(true);
  ASSERT_TRUE(status) << status.error();
  const auto made = rig.irl_screens();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].name, "Affichage IRL");
  EXPECT_TRUE(made[0].simultaneous);
  EXPECT_EQ(made[0].gap_ms, 300u);
  EXPECT_EQ(status->screen_id, made[0].id);
  EXPECT_TRUE(status->on);
  EXPECT_TRUE(status->open);

  auto window = rig.port->window(kIrlWindow);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->spec.page, fmt::format("http://127.0.0.1:17910/k/{}/o/w/ecran-{}", kCode, made[0].id));
  EXPECT_EQ(window->spec.title, "Affichage IRL - Trovalen ZEZA");
  EXPECT_EQ(window->spec.profile_folder, (rig.dir.path() / "local" / "EBWebView-irl").string());
  EXPECT_FALSE(window->spec.resizable);
  EXPECT_TRUE(window->ignore_mouse);
  EXPECT_TRUE(window->shown);
  EXPECT_EQ(window->position, (std::pair<std::int32_t, std::int32_t>{1920, 0}));
  EXPECT_EQ(window->size, (desktop_kit::PixelSize{2560, 1440}));
  // The choice of the moment is not written back: only `on`.
  EXPECT_EQ(rig.on_disk(), (IrlPrefs{.on = true, .monitor = 1, .monitor_name = ""}));
  auto events = rig.ui.named(kIrlStateEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, status_to_json(*status));
}

TEST(IrlDisplaySwitch, FailuresLeaveOnAndTheFileAndEmitNothing) {
  struct Case {
    std::string_view what;
    std::function<void(IrlRig&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      // Stopped for good: a try in an instant changes nothing; the server's reason, and what
      // the streamer can do about its cause.
      {"overlay server stopped for good", [](IrlRig& r) { r.stop_server(); },
       "Serveur d'overlays arrêté. Relance Trovalen ZEZA pour le retrouver."},
      {"overlay server stopped, its port refused",
       [](IrlRig& r) {
         r.server->replace(Serving{.state = Serving::State::stopped,
                                   .reason = std::string("Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce "
                                                         "port à Trovalen ZEZA"),
                                   .advice = std::string("Relancer sur ce port n'y change rien.")});
       },
       "Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port à Trovalen ZEZA. Relancer sur ce port n'y "
       "change rien."},
      {"no monitor", [](IrlRig& r) { r.port->screens.clear(); }, "Aucun écran détecté."},
      {"window refused", [](IrlRig& r) { r.port->build_fails = true; }, "Fenêtre d'affichage non ouverte : refusée."},
      {"twenty screens",
       [](IrlRig& r) {
         (void)r.store.store->modify([](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
           while (list.size() < screens::kMaxScreens) list.push_back(screens::default_screen());
           return {};
         });
       },
       "20 écrans au maximum."},
  };
  for (const Case& c : cases) {
    IrlRig rig;
    c.arrange(rig);
    auto status = rig.irl->open(true);
    ASSERT_FALSE(status) << c.what;
    EXPECT_EQ(status.error(), c.error) << c.what;
    EXPECT_FALSE(rig.irl->prefs_snapshot().on) << c.what;
    EXPECT_FALSE(rig.on_disk()) << c.what;
    EXPECT_TRUE(rig.ui.named(kIrlStateEvent).empty()) << c.what;
    EXPECT_FALSE(rig.port->exists(kIrlWindow)) << c.what;
  }
}

TEST(IrlDisplaySwitch, TwoSwitchOnsAtOnceMakeOneScreenAndOneWindow) {
  IrlRig rig;
  std::latch start(2);
  auto switch_on = [&] {
    start.arrive_and_wait();
    EXPECT_TRUE(rig.irl->open(true));
  };
  std::thread a(switch_on);
  std::thread b(switch_on);
  a.join();
  b.join();
  EXPECT_EQ(rig.irl_screens().size(), 1u);
  EXPECT_EQ(rig.builds(), 1u);
}

TEST(IrlDisplaySwitch, TheScreenIsAddedWithoutLosingAnotherChange) {
  IrlRig rig;
  // Another command renames the first screen meanwhile: the store's own change keeps it.
  const std::string first = rig.store.store->list().front().id;
  ASSERT_TRUE(rig.store.store->modify([](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
    list.front().name = "Renommé";
    return {};
  }));
  ASSERT_TRUE(rig.irl->open(true));
  auto kept = rig.store.store->find(first);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, "Renommé");
  EXPECT_EQ(rig.store.store->list().size(), 2u);
}

TEST(IrlDisplaySwitch, AnOpenWindowIsNavigatedOnlyWhenItShowsAnotherPage) {
  IrlRig rig;
  ASSERT_TRUE(rig.irl->open(true));
  rig.port->clear_journal();
  ASSERT_TRUE(rig.irl->open(true));
  auto journal = rig.port->journal();
  EXPECT_TRUE(
      std::none_of(journal.begin(), journal.end(), [](const std::string& l) { return l.starts_with("navigate"); }));
  EXPECT_EQ(rig.builds(), 0u);
  // Placed again all the same.
  EXPECT_NE(std::find(journal.begin(), journal.end(), "move 0,0"), journal.end());

  ASSERT_TRUE(rig.port->navigate(kIrlWindow, "http://127.0.0.1:17910/k/x/o/w/ecran-autre"));
  ASSERT_TRUE(rig.irl->open(true));
  EXPECT_EQ(rig.port->window(kIrlWindow)->url, rig.port->window(kIrlWindow)->spec.page);
}

TEST(IrlDisplaySwitch, SwitchOffDestroysTheWindowAndSavesOff) {
  IrlRig rig;
  ASSERT_TRUE(rig.irl->open(true));
  auto off = rig.irl->open(false);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->on);
  EXPECT_FALSE(off->open);
  EXPECT_FALSE(rig.port->exists(kIrlWindow));
  EXPECT_FALSE(rig.on_disk()->on);
  // Without a window: nothing destroyed, the event all the same.
  rig.port->clear_journal();
  ASSERT_TRUE(rig.irl->open(false));
  EXPECT_TRUE(rig.port->journal().empty());
  EXPECT_EQ(rig.ui.named(kIrlStateEvent).size(), 3u);
}

TEST(IrlDisplayStatus, ReadWithTheScreenGoneDestroysTheWindowAndKeepsOn) {
  IrlRig rig;
  ASSERT_TRUE(rig.irl->open(true));
  ASSERT_TRUE(rig.store.store->modify([](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
    std::erase_if(list, [](const screens::Screen& s) { return s.irl; });
    return {};
  }));
  const IrlStatus status = rig.irl->build_status();
  EXPECT_TRUE(status.on);
  EXPECT_FALSE(status.open);
  EXPECT_FALSE(status.screen_id);
  EXPECT_EQ(status.screen_pages, 0u);
  EXPECT_FALSE(rig.port->exists(kIrlWindow));
  EXPECT_EQ(json::to_compact(status_to_json(status)),
            R"({"on":true,"open":false,"monitor":0,"screen_id":null,"screen_pages":0,"page_stopped":false,)"
            R"("restore_error":null,"overlay_stopped":false,"overlay_error":null,"waiting_overlay":false,)"
            R"("code_refused":false})");
}

// The shell hid the window because its page ended again and again: the window goes, the display
// stays on (it comes back at the next start), the pages are told; the next switch-on makes a new
// window, and the status no longer says it stopped.
TEST(IrlDisplayStatus, AWindowWhosePageGaveUpIsClosedUntilTheNextSwitch) {
  IrlRig rig;
  ASSERT_TRUE(rig.irl->open(true));
  rig.irl->on_page_gave_up();
  EXPECT_FALSE(rig.port->exists(kIrlWindow));
  const IrlStatus stopped = rig.irl->build_status();
  EXPECT_TRUE(stopped.on);
  EXPECT_FALSE(stopped.open);
  EXPECT_TRUE(stopped.page_stopped);
  EXPECT_TRUE(rig.on_disk()->on);
  ASSERT_FALSE(rig.ui.named(kIrlStateEvent).empty());
  EXPECT_EQ(rig.ui.named(kIrlStateEvent).back().payload.as_object().at("page_stopped"), true);

  for (bool on : {false, true}) {
    auto switched = rig.irl->open(on);
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_FALSE(switched->page_stopped);
    EXPECT_EQ(switched->open, on);
  }
  EXPECT_EQ(rig.builds(), 2u) << "a new window";
}

// The page gives up while a switch-on waits for the shell (the shell's thread reports it between
// two window calls): the switch fails, `on` stays as it was, and the status says the page stopped
// until the next switch-on makes a new window.
TEST(IrlDisplayStatus, APageGivingUpDuringASwitchOnFailsIt) {
  struct Case {
    std::string_view during;
    bool window_before;
  };
  const Case cases[] = {
      {"build irl-display", false}, {"ignore mouse true", false}, {"show", false}, {"move 0,0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}{}", c.during, c.window_before ? ", window already open" : ""));
    IrlRig rig;
    if (c.window_before) {
      ASSERT_TRUE(rig.irl->open(true));
    }
    bool gave_up = false;
    rig.port->after_call = [&](std::string_view call) {
      if (call == c.during && !std::exchange(gave_up, true)) rig.irl->on_page_gave_up();
    };
    auto switched = rig.irl->open(true);
    ASSERT_TRUE(gave_up);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error(),
              "Fenêtre d'affichage non ouverte : sa page s'est arrêtée pendant l'ouverture, réessaie dans un instant.");
    EXPECT_FALSE(rig.port->exists(kIrlWindow));
    EXPECT_EQ(rig.irl->prefs_snapshot().on, c.window_before);
    const IrlStatus status = rig.irl->build_status();
    EXPECT_FALSE(status.open);
    EXPECT_TRUE(status.page_stopped);
    EXPECT_EQ(rig.ui.named(kIrlStateEvent).back().payload.as_object().at("page_stopped"), true);

    rig.port->after_call = nullptr;
    auto again = rig.irl->open(true);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->open);
    EXPECT_FALSE(again->page_stopped);
  }
}

// A stopped window the shell has not let go yet: one error line and the refused destruction are
// logged, and a switch-on is refused until it is gone; a switch-off still goes through.
TEST(IrlDisplayStatus, AStoppedWindowStillThereRefusesTheSwitchOn) {
  IrlRig rig;
  ASSERT_TRUE(rig.irl->open(true));
  trovalen::testing::LogCapture log;
  rig.port->destroy_fails = true;
  rig.irl->on_page_gave_up();
  EXPECT_EQ(log.find(spdlog::level::err,
                     "affichage IRL : sa page s'est arrêtée et ne revient pas, la fenêtre est fermée ; éteindre "
                     "puis rallumer l'affichage sur la page IRL en ouvre une nouvelle")
                .size(),
            1u);
  EXPECT_EQ(log.find(spdlog::level::warn, "affichage IRL, fermeture : refusée").size(), 1u);
  auto refused = rig.irl->open(true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Fenêtre d'affichage non ouverte : la fenêtre arrêtée se ferme encore, réessaie dans un instant.");
  EXPECT_TRUE(rig.irl->build_status().page_stopped);
  auto off = rig.irl->open(false);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->on);
  EXPECT_FALSE(off->page_stopped);
}

TEST(IrlDisplayMonitor, UnpluggedMonitorIsRefusedAndTheSameOneWritesNothing) {
  IrlRig rig;
  auto gone = rig.irl->set_monitor(2);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Cet écran n'est plus branché.");
  EXPECT_TRUE(rig.ui.named(kIrlStateEvent).empty());
  EXPECT_FALSE(rig.on_disk());

  // While off: saved with its name, no window opened, the event emitted.
  ASSERT_TRUE(rig.irl->set_monitor(1));
  EXPECT_EQ(rig.on_disk(), (IrlPrefs{.on = false, .monitor = 1, .monitor_name = "DP-1"}));
  EXPECT_FALSE(rig.port->exists(kIrlWindow));
  EXPECT_EQ(rig.ui.named(kIrlStateEvent).size(), 1u);
  std::filesystem::remove(rig.dir.path() / kPrefsFileName);
  ASSERT_TRUE(rig.irl->set_monitor(1));
  EXPECT_FALSE(rig.on_disk()) << "an equal record is not written again";

  // While open: placed there, neither rebuilt nor reloaded.
  ASSERT_TRUE(rig.irl->open(true));
  rig.port->clear_journal();
  ASSERT_TRUE(rig.irl->set_monitor(0));
  EXPECT_EQ(rig.port->journal(), (std::vector<std::string>{"move 0,0", "size 1920x1080"}));

  // Renumbered monitors: the saved name follows the monitor to its new index.
  std::swap(rig.port->screens[0], rig.port->screens[1]);
  ASSERT_TRUE(rig.irl->open(true));
  EXPECT_EQ(rig.port->window(kIrlWindow)->position, (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

// The link code renewed while the display is on: its window goes to the page at the new address
// (the server refuses the old one) before the call returns, and the status says when it is not
// there.
TEST(IrlDisplayLinkCode, ARenewalBringsTheOpenWindowToTheNewAddress) {
  constexpr std::string_view kNewCode = "fedcba9876543210fedcba9876543210fedcba98";
  struct Case {
    const char* name;
    bool on;
    bool navigate_fails;
    bool server_serves;
  };
  const Case cases[] = {
      {"open window", true, false, true},
      {"its navigation refused", true, true, true},
      {"server not serving", true, false, false},
      {"display off", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IrlRig rig;
    if (c.on) {
      ASSERT_TRUE(rig.irl->open(true));
    }
    const std::string id = rig.irl_screens().empty() ? std::string() : rig.irl_screens()[0].id;
    const std::size_t events = rig.ui.named(kIrlStateEvent).size();
    const std::size_t builds = rig.builds();
    rig.code->replace(std::string(kNewCode));
    if (c.on) {
      EXPECT_TRUE(rig.irl->build_status().code_refused) << "the window still shows the old code";
    }
    rig.port->navigate_fails = c.navigate_fails;
    if (!c.server_serves) rig.stop_server();
    // Done when the call returns: the pages, told of the renewal next, read where the window is.
    rig.irl->on_link_code_renewed();
    ASSERT_EQ(rig.ui.named(kIrlStateEvent).size(), events + 1);
    const IrlStatus status = rig.irl->build_status();
    EXPECT_EQ(rig.ui.named(kIrlStateEvent).back().payload, status_to_json(status));
    EXPECT_EQ(rig.builds(), builds) << "no window made";
    if (!c.on) {
      EXPECT_FALSE(rig.port->exists(kIrlWindow));
      EXPECT_FALSE(status.code_refused);
      continue;
    }
    const bool follows = c.server_serves && !c.navigate_fails;
    const std::string old_page = fmt::format("http://127.0.0.1:17910/k/{}/o/w/ecran-{}", kCode, id);
    const std::string new_page = fmt::format("http://127.0.0.1:17910/k/{}/o/w/ecran-{}", kNewCode, id);
    EXPECT_EQ(*rig.port->current_url(kIrlWindow), follows ? new_page : old_page);
    EXPECT_EQ(status.code_refused, !follows);
    EXPECT_TRUE(status.open);
  }
}

TEST(IrlDisplayWipe, EmptiesTheQueueAndTheShownItemAndReloadsThePage) {
  IrlRig rig;
  auto refused = rig.irl->wipe();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "L'écran « Affichage IRL » n'existe pas encore.");

  auto on = rig.irl->open(true);
  ASSERT_TRUE(on);
  auto queue = rig.store.store->queue_for(*on->screen_id);
  ASSERT_TRUE(queue);
  ASSERT_TRUE(queue->push(screens::QueuedMedia{}));
  ASSERT_TRUE(queue->push(screens::QueuedMedia{}));
  queue->set_current(screens::QueuedMedia{}, std::chrono::hours(1));
  ASSERT_TRUE(rig.irl->wipe());
  EXPECT_EQ(queue->counts().pending, 0u);
  EXPECT_FALSE(queue->current_play());
  EXPECT_EQ(rig.port->window(kIrlWindow)->scripts, (std::vector<std::string>{"location.reload()"}));

  // Off with the screen kept: emptied, nothing reloaded.
  ASSERT_TRUE(rig.irl->open(false));
  ASSERT_TRUE(queue->push(screens::QueuedMedia{}));
  ASSERT_TRUE(rig.irl->wipe());
  EXPECT_EQ(queue->counts().pending, 0u);
}

std::expected<IrlStatus, std::string> run_restore(IrlRig& rig) {
  return asio::co_spawn(rig.runtime.executor(), rig.irl->restore_task(), asio::use_future).get();
}

// Switched on, by the streamer or by the start's restore, while another program holds the
// overlay server's port: the display is on and waits, no window is made (the link code would go to
// that program), and the window opens on the page of the port the server then holds.
TEST(IrlDisplayWaiting, ASwitchOnWhileThePortIsHeldOpensTheWindowOnceTheServerServes) {
  for (bool by_restore : {false, true}) {
    SCOPED_TRACE(by_restore ? "the start's restore" : "the streamer's switch");
    IrlRig rig(IrlPrefs{.on = by_restore});
    rig.hold_port();
    auto asked = by_restore ? run_restore(rig) : rig.irl->open(true);
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_TRUE(asked->on);
    EXPECT_FALSE(asked->open);
    EXPECT_TRUE(asked->waiting_overlay);
    EXPECT_TRUE(asked->overlay_stopped);
    EXPECT_EQ(asked->overlay_error, std::string(kHeld));
    EXPECT_EQ(asked->restore_error, std::nullopt);
    EXPECT_EQ(rig.builds(), 0u);
    EXPECT_TRUE(rig.irl->prefs_snapshot().on);
    if (!by_restore) {
      EXPECT_TRUE(rig.on_disk() && rig.on_disk()->on);
    }
    ASSERT_FALSE(rig.ui.named(kIrlStateEvent).empty());
    EXPECT_EQ(rig.ui.named(kIrlStateEvent).back().payload, status_to_json(*asked));
    EXPECT_EQ(rig.irl_screens().size(), 1u) << "the IRL screen is made at once";

    rig.serve("http://127.0.0.1:17911");
    rig.irl->on_overlay_serving();
    ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.irl->build_status().open; }));
    EXPECT_EQ(rig.builds(), 1u);
    EXPECT_EQ(rig.port->window(kIrlWindow)->spec.page,
              fmt::format("http://127.0.0.1:17911/k/{}/o/w/ecran-{}", kCode, rig.irl_screens()[0].id));
    const IrlStatus shown = rig.irl->build_status();
    EXPECT_FALSE(shown.waiting_overlay);
    EXPECT_FALSE(shown.overlay_stopped);
    EXPECT_EQ(shown.overlay_error, std::nullopt);
    ASSERT_TRUE(trovalen::testing::wait_until(
        [&] { return rig.ui.named(kIrlStateEvent).back().payload == status_to_json(shown); }));
    // Told again (the server's news comes once per change, but nothing holds it to once).
    rig.irl->on_overlay_serving();
    EXPECT_EQ(rig.builds(), 1u);
  }
}

// What the streamer did meanwhile holds: switched off, nothing opens; a window that cannot open
// then (no monitor) says why on the IRL page, and in the log.
TEST(IrlDisplayWaiting, TheServerServingOpensOnlyWhatIsStillAskedAndSaysWhyItCannot) {
  {
    IrlRig rig;
    rig.hold_port();
    ASSERT_TRUE(rig.irl->open(true));
    ASSERT_TRUE(rig.irl->open(false));
    EXPECT_FALSE(rig.irl->build_status().waiting_overlay);
    rig.serve("http://127.0.0.1:17910");
    rig.irl->on_overlay_serving();
    EXPECT_EQ(rig.builds(), 0u);
    EXPECT_FALSE(rig.irl->prefs_snapshot().on);
  }
  IrlRig rig;
  rig.hold_port();
  ASSERT_TRUE(rig.irl->open(true));
  rig.port->screens.clear();
  trovalen::testing::LogCapture log;
  rig.serve("http://127.0.0.1:17910");
  rig.irl->on_overlay_serving();
  const std::string said =
      "L'affichage IRL ne s'est pas ouvert au démarrage du serveur d'overlays : Aucun écran détecté.";
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.irl->build_status().restore_error == said; }));
  const IrlStatus status = rig.irl->build_status();
  EXPECT_TRUE(status.on);
  EXPECT_FALSE(status.open);
  EXPECT_FALSE(status.waiting_overlay);
  EXPECT_EQ(log.find(spdlog::level::warn,
                     "affichage IRL non ouvert au démarrage du serveur d'overlays : Aucun écran détecté.")
                .size(),
            1u);
  ASSERT_TRUE(trovalen::testing::wait_until(
      [&] { return rig.ui.named(kIrlStateEvent).back().payload.as_object().at("restore_error") == said.c_str(); }));
}

// A server stopped for good (another failure than a held port): the restore fails at once.
TEST(IrlDisplayRestore, AServerStoppedForGoodFailsTheRestoreAtOnce) {
  IrlRig rig(IrlPrefs{.on = true});
  rig.stop_server();
  auto restored = run_restore(rig);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error(), "Serveur d'overlays arrêté. Relance Trovalen ZEZA pour le retrouver.");
  EXPECT_TRUE(rig.irl->prefs_snapshot().on);
  EXPECT_FALSE(rig.port->exists(kIrlWindow));
  EXPECT_FALSE(rig.irl->build_status().waiting_overlay);
}

void fill_screens(IrlRig& rig) {
  ASSERT_TRUE(rig.store.store->modify([](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
    while (list.size() < screens::kMaxScreens) list.push_back(screens::default_screen());
    return {};
  }));
}

// The restore at the start fails (twenty screens already): the display stays wanted, and the
// status says why it did not come back, pushed to the pages at once, until the streamer switches
// it either way.
TEST(IrlDisplayRestore, AFailedRestoreIsInTheStatusUntilTheNextSwitch) {
  const std::string said = "L'affichage IRL ne s'est pas rallumé au lancement de l'app : 20 écrans au maximum.";
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "switched on" : "switched off");
    IrlRig rig(IrlPrefs{.on = true});
    fill_screens(rig);
    trovalen::testing::LogCapture log;
    auto restored = run_restore(rig);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), "20 écrans au maximum.");
    EXPECT_EQ(log.find(spdlog::level::warn, "affichage IRL non rouvert : 20 écrans au maximum.").size(), 1u);
    const IrlStatus status = rig.irl->build_status();
    EXPECT_TRUE(status.on);
    EXPECT_FALSE(status.open);
    EXPECT_EQ(status.restore_error, said);
    EXPECT_FALSE(status.overlay_stopped);
    auto events = rig.ui.named(kIrlStateEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, status_to_json(status));
    EXPECT_EQ(events[0].payload.as_object().at("restore_error"), said.c_str());

    // A screen freed, the streamer switches: the reason goes, whatever the switch.
    ASSERT_TRUE(rig.store.store->modify([](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
      list.pop_back();
      return {};
    }));
    auto switched = rig.irl->open(on);
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_EQ(switched->open, on);
    EXPECT_EQ(switched->restore_error, std::nullopt);
    EXPECT_EQ(rig.ui.named(kIrlStateEvent).back().payload.as_object().at("restore_error"), nullptr);
  }
}

// A switch-on of the streamer's that fails leaves no restore reason behind either: its own error
// is the command's answer.
TEST(IrlDisplayRestore, ASwitchOnThatFailsAgainDropsTheRestoreReason) {
  IrlRig rig(IrlPrefs{.on = true});
  fill_screens(rig);
  ASSERT_FALSE(run_restore(rig));
  ASSERT_TRUE(rig.irl->build_status().restore_error);
  auto again = rig.irl->open(true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "20 écrans au maximum.");
  EXPECT_EQ(rig.irl->build_status().restore_error, std::nullopt);
}

// The overlay server stopped for good at the start: the restore fails, and the status says both
// that it did not come back and that the server does not serve. With a server that answered at
// the start and stopped since, the window is open with nothing to show: the status says the
// server does not serve, until it does again.
TEST(IrlDisplayRestore, TheStatusSaysWhenTheOverlayServerDoesNotServe) {
  {
    IrlRig rig(IrlPrefs{.on = true});
    rig.stop_server();
    ASSERT_FALSE(run_restore(rig));
    const IrlStatus status = rig.irl->build_status();
    EXPECT_FALSE(status.open);
    EXPECT_TRUE(status.overlay_stopped);
    EXPECT_EQ(status.restore_error,
              "L'affichage IRL ne s'est pas rallumé au lancement de l'app : Serveur d'overlays arrêté. Relance "
              "Trovalen ZEZA pour le retrouver.");
    EXPECT_EQ(rig.ui.named(kIrlStateEvent).back().payload.as_object().at("overlay_stopped"), true);
  }
  IrlRig rig(IrlPrefs{.on = true});
  auto restored = run_restore(rig);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_FALSE(restored->overlay_stopped);
  EXPECT_EQ(restored->restore_error, std::nullopt);
  rig.stop_server();
  IrlStatus status = rig.irl->build_status();
  EXPECT_TRUE(status.open);
  EXPECT_TRUE(status.overlay_stopped);
  EXPECT_EQ(status.overlay_error, "Serveur d'overlays arrêté");
  // With what the streamer can do about its cause: the status says both.
  rig.server->replace(Serving{.state = Serving::State::stopped,
                              .reason = std::string("Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port"),
                              .advice = std::string("Relancer sur ce port n'y change rien.")});
  EXPECT_EQ(rig.irl->build_status().overlay_error,
            "Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port. Relancer sur ce port n'y change rien.");
  rig.serve("");
  EXPECT_TRUE(rig.irl->build_status().overlay_stopped) << "an empty address serves nothing";
  rig.serve("http://127.0.0.1:17910/");
  EXPECT_FALSE(rig.irl->build_status().overlay_stopped);
  EXPECT_EQ(rig.irl->build_status().overlay_error, std::nullopt);
}

// The commands over a display with a fake port.
struct CommandRig : IrlRig {
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  CommandRig() {
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    ctx->ui = &ui;
    register_irl_display_commands(table, irl, std::unexpected(std::string("dossier des ressources introuvable")),
                                  store.store);
  }
  commands::CommandResult call(std::string_view name, std::string_view args = "{}") {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
};

TEST(IrlDisplayCommands, AnswerTheStatusTheMonitorsAndTheErrors) {
  CommandRig rig;
  auto status = rig.call("irl_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(json::to_compact(*status),
            R"({"on":false,"open":false,"monitor":0,"screen_id":null,"screen_pages":0,"page_stopped":false,)"
            R"("restore_error":null,"overlay_stopped":false,"overlay_error":null,"waiting_overlay":false,)"
            R"("code_refused":false})");
  EXPECT_TRUE(rig.ui.named(kIrlStateEvent).empty()) << "the status emits nothing";

  auto on = rig.call("irl_set_on", R"({"on": true})");
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->as_object().at("open").as_bool());

  auto gone = rig.call("irl_set_monitor", R"({"monitor": 2})");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Cet écran n'est plus branché.");
  EXPECT_TRUE(rig.call("irl_wipe"));

  auto monitors = rig.call("irl_monitors");
  ASSERT_TRUE(monitors);
  EXPECT_EQ(monitors->as_array().size(), 2u);
  rig.port->monitors_fail = true;
  EXPECT_EQ(json::to_compact(*rig.call("irl_monitors")), "[]");
}

}  // namespace
}  // namespace trovalen::irl_display
