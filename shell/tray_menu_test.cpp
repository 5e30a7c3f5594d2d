#include "shell/tray_menu.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "shell/global_shortcut_handler.h"
#include "shell/test_support.h"
#include "shell/tray_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace trovalen::shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeDock;
using testing::ManualDispatcher;
using trovalen::testing::LogCapture;

TEST(TrayMenu, StatusLineFollowsTheLiveState) {
  struct Case {
    ZezaStatus status;
    const char* text;
  };
  const Case cases[] = {
      {ZezaIdle{}, "Connexion au live : déconnecté"},
      {ZezaConnecting{"lea", 2}, "Connexion au live : connexion à @lea…"},
      {ZezaConnected{"lea"}, "Connexion au live : connecté à @lea"},
      {ZezaReconnecting{"lea", 5000, "coupure"}, "Connexion au live : reconnexion à @lea…"},
      {ZezaWaiting{"lea", 30000, false}, "Connexion au live : en attente du live de @lea"},
      {ZezaWaiting{"lea", 30000, true}, "Connexion au live : zeza de @lea terminé, en attente"},
  };
  for (const Case& c : cases) EXPECT_EQ(tray_status_text(c.status), c.text);
}

TEST(TrayMenu, DockLabelFollowsTheDockState) {
  EXPECT_EQ(dock_menu_label(false, false, "Ctrl+Shift+D"), "Ouvrir le dock par-dessus le jeu");
  EXPECT_EQ(dock_menu_label(false, true, "Ctrl+Shift+D"), "Ouvrir le dock par-dessus le jeu");
  EXPECT_EQ(dock_menu_label(true, false, "Ctrl+Shift+D"), "Verrouiller le dock par-dessus le jeu (Ctrl+Shift+D)");
  EXPECT_EQ(dock_menu_label(true, true, "Alt+F2"), "Déverrouiller le dock par-dessus le jeu (Alt+F2)");
}

TEST(TrayMenu, EntriesInDisplayOrder) {
  TrayMenuModel closed(tray_status_text(ZezaIdle{}), DockMenuState{});
  const auto& e = closed.entries();
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].id, "tray-open");
  EXPECT_EQ(e[0].text, "Ouvrir Trovalen ZEZA");
  EXPECT_EQ(e[1].id, "tray-status");
  EXPECT_EQ(e[1].text, "Connexion au live : déconnecté");
  EXPECT_FALSE(e[1].enabled);
  EXPECT_TRUE(e[2].separator);
  EXPECT_EQ(e[3].id, "tray-dock");
  EXPECT_EQ(e[3].text, "Ouvrir le dock par-dessus le jeu");
  EXPECT_EQ(e[4].id, "tray-dock-close");
  EXPECT_EQ(e[4].text, "Fermer le dock par-dessus le jeu");
  EXPECT_FALSE(e[4].enabled);
  EXPECT_TRUE(e[5].separator);
  EXPECT_EQ(e[6].id, "tray-quit");
  EXPECT_EQ(e[6].text, "Quitter");

  TrayMenuModel open("x", DockMenuState{true, true, "Ctrl+Shift+D"});
  EXPECT_EQ(open.find("tray-dock")->text, "Déverrouiller le dock par-dessus le jeu (Ctrl+Shift+D)");
  EXPECT_TRUE(open.find("tray-dock-close")->enabled);
}

TEST(TrayMenu, ChangesReachTheListenerAndUnknownEntriesFail) {
  TrayMenuModel menu("a", DockMenuState{});
  std::vector<std::string> seen;
  menu.set_change_listener(
      [&](const TrayEntry& e) { seen.push_back(e.id + "=" + e.text + (e.enabled ? "" : " (grisé)")); });
  ASSERT_TRUE(menu.set_text("tray-status", "b"));
  ASSERT_TRUE(menu.set_enabled("tray-dock-close", true));
  auto bad = menu.set_text("tray-nothing", "c");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "entrée inconnue : tray-nothing");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"tray-status=b (grisé)", "tray-dock-close=Fermer le dock par-dessus le jeu"}));
}

// While the start's warnings wait for the main window (a start in the tray), the tooltip and the
// open entry say how many there are; once the window is seen, the usual texts come back.
TEST(TrayMenu, WaitingNoticesShowInTheTooltipAndTheOpenEntry) {
  TrayMenuModel menu("a", DockMenuState{});
  std::vector<std::string> tooltips, entries;
  menu.set_tooltip_listener([&](const std::string& text) { tooltips.push_back(text); });
  menu.set_change_listener([&](const TrayEntry& e) { entries.push_back(e.id + "=" + e.text); });
  EXPECT_EQ(menu.tooltip(), "Trovalen ZEZA");
  struct Case {
    std::size_t waiting;
    const char* tooltip;
    const char* entry;
    const char* message;
  };
  const Case cases[] = {
      {1, "Trovalen ZEZA — 1 message du démarrage à lire", "Ouvrir Trovalen ZEZA (1 message à lire)",
       "Le démarrage a laissé 1 message à lire : ouvre Trovalen ZEZA pour le voir."},
      {3, "Trovalen ZEZA — 3 messages du démarrage à lire", "Ouvrir Trovalen ZEZA (3 messages à lire)",
       "Le démarrage a laissé 3 messages à lire : ouvre Trovalen ZEZA pour les voir."},
      {0, "Trovalen ZEZA", "Ouvrir Trovalen ZEZA", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waiting);
    tooltips.clear();
    entries.clear();
    menu.set_waiting_notices(c.waiting);
    EXPECT_EQ(menu.waiting_notices(), c.waiting);
    EXPECT_EQ(menu.tooltip(), c.tooltip);
    EXPECT_EQ(menu.find("tray-open")->text, c.entry);
    EXPECT_EQ(tooltips, std::vector<std::string>{c.tooltip});
    EXPECT_EQ(entries, std::vector<std::string>{std::string("tray-open=") + c.entry});
    if (c.message) {
      EXPECT_EQ(tray_waiting_message(c.waiting), c.message);
    }
  }
  // The same count again changes nothing.
  tooltips.clear();
  menu.set_waiting_notices(0);
  EXPECT_TRUE(tooltips.empty());
  EXPECT_EQ(menu.find("tray-open")->text, "Ouvrir Trovalen ZEZA");
}

TEST(TrayMenu, ChoicesAndClicks) {
  FakeDock* dock_raw = nullptr;
  auto dock = std::make_shared<FakeDock>();
  dock_raw = dock.get();
  int shown = 0;
  int exits = 0;
  std::vector<std::function<void()>> spawned;
  TrayActionContext ctx{[&] { ++shown; }, [&] { ++exits; }, dock,
                        [&](std::function<void()> f) { spawned.push_back(std::move(f)); }};

  run_tray_action(tray_menu_action("tray-open"), ctx);
  run_tray_action(tray_menu_action("tray-status"), ctx);
  run_tray_action(tray_menu_action("something"), ctx);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(exits, 0);

  // The dock closed: the entry opens it on the runtime; a failure is one warning.
  LogCapture logs;
  dock_raw->open_result = std::unexpected(std::string("fenêtre impossible"));
  run_tray_action(tray_menu_action("tray-dock"), ctx);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_TRUE(dock_raw->calls.empty());
  spawned[0]();
  EXPECT_EQ(dock_raw->calls, std::vector<std::string>{"open"});
  EXPECT_EQ(logs.find(spdlog::level::warn, "fenêtre impossible").size(), 1u);

  // Open: the entry toggles the lock, both ways.
  dock_raw->state.open = true;
  run_tray_action(tray_menu_action("tray-dock"), ctx);
  run_tray_action(tray_menu_action("tray-dock"), ctx);
  run_tray_action(tray_menu_action("tray-dock-close"), ctx);
  EXPECT_EQ(dock_raw->calls, (std::vector<std::string>{"open", "lock", "unlock", "close"}));

  run_tray_action(tray_menu_action("tray-quit"), ctx);
  EXPECT_EQ(exits, 1);

  // Without a dock controller the dock entries do nothing.
  TrayActionContext no_dock{[&] { ++shown; }, [&] { ++exits; }, nullptr,
                            [&](std::function<void()> f) { spawned.push_back(std::move(f)); }};
  run_tray_action(tray_menu_action("tray-dock"), no_dock);
  run_tray_action(tray_menu_action("tray-dock-close"), no_dock);
  EXPECT_EQ(spawned.size(), 1u);

  EXPECT_TRUE(tray_activation_shows_main(TrayActivation::left_click));
  for (auto a : {TrayActivation::right_click, TrayActivation::double_click, TrayActivation::middle_click,
                 TrayActivation::other}) {
    EXPECT_FALSE(tray_activation_shows_main(a));
  }
}

TEST(TrayMenu, DockStatesArePostedToTheMenu) {
  ManualDispatcher ui;
  auto menu = std::make_shared<TrayMenuModel>("x", DockMenuState{});
  refresh_dock_entries(DockMenuState{true, false, "Ctrl+Shift+D"}, ui, menu);
  EXPECT_EQ(menu->find("tray-dock")->text, "Ouvrir le dock par-dessus le jeu") << "changed only on the UI thread";
  ui.run_pending();
  EXPECT_EQ(menu->find("tray-dock")->text, "Verrouiller le dock par-dessus le jeu (Ctrl+Shift+D)");
  EXPECT_TRUE(menu->find("tray-dock-close")->enabled);

  // The same state again still posts an update: nothing is compared.
  refresh_dock_entries(DockMenuState{true, false, "Ctrl+Shift+D"}, ui, menu);
  EXPECT_EQ(ui.posted(), 2u);

  LogCapture logs;
  ui.close();
  refresh_dock_entries(DockMenuState{}, ui, menu);
  EXPECT_EQ(logs.find(spdlog::level::warn, "menu de la zone de notification : fermé").size(), 1u);
}

TEST(TrayMenu, StatusTrackerAnswersOnlyChanges) {
  TrayStatusTracker tracker("a");
  EXPECT_FALSE(tracker.next("a"));
  EXPECT_EQ(tracker.next("b"), "b");
  EXPECT_FALSE(tracker.next("b"));
  EXPECT_EQ(tracker.next("a"), "a");
}

// The refresh task against the live status: a change reaches the menu, a steady state posts
// nothing.
TEST(TrayMenu, RefreshTaskPostsChangedStatusLinesOnly) {
  async::Runtime runtime;
  auto status = std::make_shared<ZezaStatusSlot>();
  auto ui = std::make_shared<ManualDispatcher>();
  std::string initial = tray_status_text(ZezaIdle{});
  auto menu = std::make_shared<TrayMenuModel>(initial, DockMenuState{});
  runtime.spawn(tray_refresh_task(status, initial, ui, menu, 5ms));

  // Steady: many passes, no post.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(ui->posted(), 0u);

  status->replace(ZezaConnecting{"lea", 1});
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ui->posted() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(ui->run_pending(), 1u);
  EXPECT_EQ(menu->find("tray-status")->text, "Connexion au live : connexion à @lea…");
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(ui->posted(), 1u) << "the same text is not posted again";
  runtime.stop_and_join();
}

TEST(GlobalShortcut, APressGoesToTheDockAReleaseNowhere) {
  auto dock = std::make_shared<FakeDock>();
  on_global_shortcut(dock, "Ctrl+Shift+D", platform::ShortcutState::released);
  EXPECT_TRUE(dock->calls.empty());
  on_global_shortcut(dock, "Ctrl+Shift+D", platform::ShortcutState::pressed);
  EXPECT_EQ(dock->calls, std::vector<std::string>{"shortcut Ctrl+Shift+D"});
  on_global_shortcut(nullptr, "Ctrl+Shift+D", platform::ShortcutState::pressed);  // no controller: nothing
}

}  // namespace
}  // namespace trovalen::shell
