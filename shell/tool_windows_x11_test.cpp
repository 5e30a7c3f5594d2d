// The floating dock and the IRL display in the real shell on a virtual X server, with the real
// back end: a locked dock lets the X server's clicks through its window and the grabbed global
// shortcut, pressed on the server's keyboard, unlocks it; the dock's page shows the rows of a live
// that the fake webcast service pushes; a dock open at the exit is back at the next start where
// the streamer left it, and with the IRL display waits while another program holds the overlay
// port, then shows its page once the server serves;
// the IRL display covers the server's screen and a test of a picture of the IRL screen plays in it.
#include "base/json.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "dock_float/dock_float.h"
#include "dock_float/prefs.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/temp_dir.h"
#include "shell/desktop_shell.h"
#include "shell/event_loop_for_test.h"
#include "shell/shell_window.h"
#include "shell/tool_window_run_for_test.h"
#include "shell/web_page.h"
#include "shell/x11_client_for_test.h"
#include "tiktok/castwell_adapter.h"
#include "tiktok/test_records.h"

#include <arpa/inet.h>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::shell {
namespace x11_e2e {
namespace {

using testing::run_js;
using testing::ToolWindowRun;
using testing::unused_loopback_port;
using testing::wait_until;
using testing::XClient;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// A decodable 2 × 2 picture (red, transparent-free).
const std::string kRedPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06\x00\x00"
    "\x00\x72\xb6\x0d\x24\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x84\x19\x60\x0c\x00\x47\xca"
    "\x07\xf9\x67\x59\x6e\xb7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

bool on_x_server() { return std::getenv("DISPLAY") != nullptr && QGuiApplication::platformName() == "xcb"; }

namespace cw = castwell;
namespace records = tiktok::testing;

// The dock's part of the exit request, then the exit sequence (from inside the event loop, as the
// exit request comes).
void stop_with_the_dock(ToolWindowRun& run) {
  run.stop([&run] {
    QTimer::singleShot(0, run.shell.get(), [&run] { run.shell->state()->dock_float->close_on_exit(); });
    EXPECT_TRUE(wait_until([&] { return run.shell->window("dock-float") == nullptr; }));
  });
}

// The dock's rows live in a frame of the overlay server, another origin than the dock's own page,
// which cannot read it: a script of the test in every frame answers the page that frames it with
// the texts of the dock's rows, the dock's epoch and the frame's address.
void frames_answer_their_parent(Shell& shell) {
  QWebEngineScript reader;
  reader.setName("test-frame-reader");
  reader.setInjectionPoint(QWebEngineScript::DocumentCreation);
  reader.setWorldId(QWebEngineScript::MainWorld);
  reader.setRunsOnSubFrames(true);
  reader.setSourceCode(
      "if (window !== window.top) window.addEventListener('message', (e) => {"
      "  if (!e.data || e.data.testFrameQuery !== true) return;"
      "  window.parent.postMessage({testFrameAnswer: true, href: location.href,"
      "    epoch: Number(document.body && document.body.dataset.epoch) || 0,"
      "    rows: [...document.querySelectorAll('.dock-row')].map((r) => r.textContent)}, '*');"
      "});");
  shell.profile()->scripts()->insert(reader);
}

// What the dock's frame last answered (asking it again): {} before any answer.
boost::json::value frame_answer(QWebEnginePage* dock_page) {
  const QString answer = run_js(dock_page,
                                "(() => {"
                                "  if (!window.__testFrame) {"
                                "    window.__testFrame = {};"
                                "    window.addEventListener('message', (e) => {"
                                "      if (e.data && e.data.testFrameAnswer === true) window.__testFrame = e.data;"
                                "    });"
                                "  }"
                                "  const f = document.querySelector('iframe');"
                                "  if (f && f.contentWindow) f.contentWindow.postMessage({testFrameQuery: true}, '*');"
                                "  return JSON.stringify(window.__testFrame);"
                                "})()")
                             .toString();
  auto parsed = json::parse_strict(answer.toStdString());
  return parsed ? *parsed : boost::json::value(boost::json::object{});
}

// Whether the dock's frame shows a row whose text holds `text`.
bool frame_shows_row(QWebEnginePage* dock_page, std::string_view text) {
  const boost::json::value answer = frame_answer(dock_page);
  const auto* rows = answer.is_object() ? answer.get_object().if_contains("rows") : nullptr;
  if (!rows || !rows->is_array()) return false;
  for (const auto& row : rows->get_array()) {
    if (row.is_string() && std::string_view(row.get_string()).find(text) != std::string_view::npos) return true;
  }
  return false;
}

std::int64_t frame_epoch(QWebEnginePage* dock_page) {
  const boost::json::value answer = frame_answer(dock_page);
  const auto* epoch = answer.is_object() ? answer.get_object().if_contains("epoch") : nullptr;
  return epoch && epoch->is_int64() ? epoch->get_int64() : 0;
}

// The floating dock opened from the main window, once its window is shown on the X server.
ShellWindow* open_dock_window(ToolWindowRun& run) {
  ShellWindow* main = run.shell->window("main");
  if (main == nullptr ||
      !wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }))
    return nullptr;
  if (!run.settle(main, "window.__TROVALEN__.invoke('dock_float_open', {})").starts_with("ok:")) return nullptr;
  ShellWindow* dock = run.shell->window("dock-float");
  if (dock == nullptr ||
      !wait_until([&] { return dock->isVisible() && dock->windowHandle() && dock->windowHandle()->isExposed(); }))
    return nullptr;
  return dock;
}

// The fake webcast service with a room the live task can enter.
struct FakeLive {
  cw::testing::FakeWebcastPeer peer;
  std::int64_t next_id = 5000;

  FakeLive() {
    peer.set_room_answer(cw::testing::FakeHttpResponse::text(
        R"({"data":{"status":2,"title":"Live","user_count":5,"stats":{"like_count":12,"total_user":40},)"
        R"("id_str":"7123","owner":{"id_str":"9"}}})",
        200, "application/json"));
  }
  // The overrides that point the program's live at this service.
  TestOverrides overrides() {
    using namespace std::chrono_literals;
    auto adapter = std::make_shared<tiktok::AdapterSettings>();
    adapter->sign_api_base = peer.http().url("/");
    adapter->network = peer.network();
    adapter->timings.signing_spacing = 0ms;
    TestOverrides out;
    out.set<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService, adapter);
    return out;
  }
  cw::WebcastMessage chat(const std::string& nick, const std::string& text) {
    const std::int64_t id = next_id++;
    cw::WebcastChatMessage m;
    m.common.emplace() = records::common(id, 1'700'000'000'000);
    m.user.emplace() = records::user(id, nick, "viewer" + std::to_string(id));
    m.text = text;
    return cw::testing::message_entry(std::string(cw::protocol::kMethodChat), cw::wire::encode(m));
  }
  cw::WebcastMessage gift(const std::string& nick, const std::string& name, std::int32_t count) {
    const std::int64_t id = next_id++;
    cw::WebcastGiftMessage m;
    m.common.emplace() = records::common(id, 1'700'000'000'000);
    m.user.emplace() = records::user(id, nick, "viewer" + std::to_string(id));
    m.gift_id = 5655;
    m.repeat_count = count;
    m.repeat_end = 1;
    m.group_id = id;
    cw::GiftDetails& details = m.details.emplace();
    details.name = name;
    details.gift_type = 1;
    details.diamond_count = 1;
    return cw::testing::message_entry(std::string(cw::protocol::kMethodGift), cw::wire::encode(m));
  }
  void push(std::vector<cw::WebcastMessage> messages) {
    peer.server().push(cw::testing::messages_frame(std::move(messages)));
  }
};

// Connects the program's live to the fake service from the main window, and waits until the
// dock's frame is on the new live (its rows start afresh when the connection is seen: rows
// pushed before would go with the old epoch).
::testing::AssertionResult live_on_the_dock(ToolWindowRun& run, FakeLive& live, QWebEngineView* dock) {
  // The dock's page as it is now, at each read: the program replaces a page whose process ended.
  const auto dock_page = [dock] { return dock->page(); };
  const std::int64_t before = frame_epoch(dock_page());
  const std::string connected =
      run.settle(run.shell->window("main"), "window.__TROVALEN__.invoke('connect_tiktok', {username: 'streamer'})");
  if (!connected.starts_with("ok:")) return ::testing::AssertionFailure() << "connect_tiktok: " << connected;
  if (!live.peer.server().wait_for_connections(1, std::chrono::seconds(60))) {
    return ::testing::AssertionFailure() << "the live never reached the fake webcast service";
  }
  if (!wait_until([&] { return frame_epoch(dock_page()) > before; })) {
    return ::testing::AssertionFailure() << "the dock's frame never went to the new live: "
                                         << boost::json::serialize(frame_answer(dock_page()));
  }
  return ::testing::AssertionSuccess();
}

// A listener of another program on the overlay port: it holds the port (the overlay server's
// bind waits for it), accepts every connection and keeps what it receives.
class RecordingPortHolder {
 public:
  explicit RecordingPortHolder(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 16) == 0;
    if (ok_) thread_ = std::thread([this] { run(); });
  }
  ~RecordingPortHolder() { release(); }
  RecordingPortHolder(const RecordingPortHolder&) = delete;
  RecordingPortHolder& operator=(const RecordingPortHolder&) = delete;

  bool ok() const { return ok_; }
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Lets the port go (the streamer closed the other program).
  void release() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : peers_) ::close(fd);
    peers_.clear();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  void run() {
    while (!stop_) {
      std::vector<pollfd> watched{{listener_, POLLIN, 0}};
      for (int fd : peers_) watched.push_back({fd, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
      if (watched[0].revents & POLLIN) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) peers_.push_back(fd);
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (!(watched[i].revents & POLLIN)) continue;
        char bytes[4096];
        const ssize_t got = ::recv(watched[i].fd, bytes, sizeof bytes, 0);
        if (got <= 0) continue;
        std::lock_guard lock(mutex_);
        received_.append(bytes, static_cast<std::size_t>(got));
      }
    }
  }

  int listener_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> peers_;
  mutable std::mutex mutex_;
  std::string received_;
};

TEST(ToolWindowsOnX11, ALockedDockLetsClicksThroughAndTheGrabbedShortcutUnlocksIt) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  XClient typist;
  ASSERT_TRUE(typist.ok());

  const std::string opened = run.settle(main, "window.__TROVALEN__.invoke('dock_float_open', {})");
  ASSERT_TRUE(opened.starts_with("ok:")) << opened;
  auto status = json::parse_strict(opened.substr(3));
  ASSERT_TRUE(status);
  // On an X server the shortcut is grabbed: no error to show.
  EXPECT_EQ(status->at("shortcut_error"), nullptr) << opened;
  ShellWindow* dock = run.shell->window("dock-float");
  ASSERT_NE(dock, nullptr);
  ASSERT_TRUE(
      wait_until([&] { return dock->isVisible() && dock->windowHandle() && dock->windowHandle()->isExposed(); }));
  EXPECT_GT(typist.input_rectangles(dock->winId()), 0) << "an unlocked dock takes the clicks";

  // Locked from the main window: the server sends every click through the window.
  ASSERT_TRUE(
      run.settle(main, "window.__TROVALEN__.invoke('dock_float_set_locked', {locked: true})").starts_with("ok:"));
  ASSERT_TRUE(wait_until([&] { return dock->windowFlags().testFlag(Qt::WindowTransparentForInput); }));
  EXPECT_TRUE(wait_until([&] { return dock->isVisible() && typist.input_rectangles(dock->winId()) == 0; }));

  // The default shortcut, typed with Num Lock on, unlocks it; typed again, it locks it again.
  typist.chord({"Num_Lock"});
  typist.chord({"Control_L", "Shift_L", "d"});
  EXPECT_TRUE(wait_until([&] { return !dock->windowFlags().testFlag(Qt::WindowTransparentForInput); }));
  EXPECT_TRUE(wait_until([&] { return dock->isVisible() && typist.input_rectangles(dock->winId()) > 0; }));
  EXPECT_TRUE(wait_until([&] {
    return run.settle(main, "window.__TROVALEN__.invoke('dock_float_status', {})").find("\"locked\":false") !=
           std::string::npos;
  }));
  typist.chord({"Control_L", "Shift_L", "d"});
  EXPECT_TRUE(wait_until([&] { return dock->isVisible() && typist.input_rectangles(dock->winId()) == 0; }));
  typist.chord({"Num_Lock"});

  stop_with_the_dock(run);
}

TEST(ToolWindowsOnX11, TheDockWindowShowsTheChatAndGiftsTheWebcastServicePushes) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  FakeLive live;
  const std::uint16_t port = unused_loopback_port();
  ToolWindowRun run(dir, port, live.overrides(), frames_answer_their_parent);
  ShellWindow* dock = open_dock_window(run);
  ASSERT_NE(dock, nullptr);
  // The window's page as it is now, at each read: the program replaces a page whose process ended.
  const auto page = [dock] { return dock->page(); };
  // The dock's frame: the overlay server's floating dock, on the program's port.
  ASSERT_TRUE(wait_until([&] { return frame_epoch(page()) > 0; })) << boost::json::serialize(frame_answer(page()));
  const std::string href(frame_answer(page()).at("href").as_string());
  EXPECT_TRUE(href.starts_with("http://127.0.0.1:" + std::to_string(port) + "/k/") &&
              href.ends_with("/o/dock?flottant=1"))
      << href;

  ASSERT_TRUE(live_on_the_dock(run, live, dock));
  live.push({live.chat("Léa", "Salut le dock"), live.gift("Noé", "Rose", 3)});
  EXPECT_TRUE(wait_until([&] { return frame_shows_row(page(), "Salut le dock"); }))
      << boost::json::serialize(frame_answer(page()));
  EXPECT_TRUE(wait_until([&] { return frame_shows_row(page(), "Rose"); }))
      << boost::json::serialize(frame_answer(page()));
  // A later message arrives in the same window, without any reload.
  live.push({live.chat("Léa", "Encore un message")});
  EXPECT_TRUE(wait_until([&] { return frame_shows_row(page(), "Encore un message"); }))
      << boost::json::serialize(frame_answer(page()));
  EXPECT_TRUE(frame_shows_row(page(), "Salut le dock"));

  ASSERT_TRUE(
      run.settle(run.shell->window("main"), "window.__TROVALEN__.invoke('disconnect_tiktok', {})").starts_with("ok:"));
  stop_with_the_dock(run);
}

// The streamer moves the dock and quits with it and the IRL display open; at the next start
// another program holds the overlay port: the dock is back at once where it was left, showing
// that the server does not serve, the IRL display waits without a window, and the other program
// receives nothing (the link code goes to no port the server does not hold). Once it lets the
// port go, the dock's page shows the live again and the IRL window opens on the program's port.
TEST(ToolWindowsOnX11, TheDockAndTheIrlDisplayWaitForAHeldOverlayPortAndOpenOnceItIsFree) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  const std::uint16_t port = unused_loopback_port();
  const auto prefs_path = dir / "Roaming" / "com.trovalen.zeza" / "dock-float.json";
  const auto saved_prefs = [&] { return dock_float::load_float_prefs(trovalen::testing::read_file(prefs_path)); };
  XClient streamer;
  ASSERT_TRUE(streamer.ok());
  const std::pair<int, int> place{120, 200};
  {
    ToolWindowRun run(dir, port);
    ShellWindow* dock = open_dock_window(run);
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(streamer.position_of(dock->winId()), place) << "the test's place must differ from the default one";
    ASSERT_TRUE(run.settle(run.shell->window("main"), "window.__TROVALEN__.invoke('irl_set_on', {on: true})")
                    .starts_with("ok:"));
    ASSERT_NE(run.shell->window("irl-display"), nullptr);

    // Moved on the screen as a window manager does it for the streamer's drag: saved by the watch.
    streamer.move(dock->winId(), place.first, place.second);
    EXPECT_TRUE(wait_until([&] { return streamer.position_of(dock->winId()) == place; }));
    EXPECT_TRUE(wait_until([&] {
      auto prefs = saved_prefs();
      return prefs && prefs->x == place.first && prefs->y == place.second;
    })) << trovalen::testing::read_file(prefs_path);
    stop_with_the_dock(run);
  }
  ASSERT_TRUE(saved_prefs() && saved_prefs()->open) << trovalen::testing::read_file(prefs_path);

  RecordingPortHolder holder(port);
  ASSERT_TRUE(holder.ok());
  FakeLive live;
  ToolWindowRun again(dir, port, live.overrides(), frames_answer_their_parent);
  ShellWindow* main = again.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  ASSERT_TRUE(wait_until([&] { return again.shell->window("dock-float") != nullptr; }))
      << "a dock open at the exit opens again";
  ShellWindow* dock = again.shell->window("dock-float");
  ASSERT_TRUE(
      wait_until([&] { return dock->isVisible() && dock->windowHandle() && dock->windowHandle()->isExposed(); }));
  EXPECT_EQ(streamer.position_of(dock->winId()), place);
  // The window's page as it is now, at each read: the program replaces a page whose process ended.
  const auto page = [dock] { return dock->page(); };
  // The dock's page drew its state (its opacity, 100, not the slider's own middle): it shows that
  // the server does not serve, and frames nothing.
  ASSERT_TRUE(wait_until([&] {
    return run_js(page(), "(r => !!r && r.value === '100')(document.querySelector('input[type=range]'))").toBool();
  }));
  EXPECT_TRUE(run_js(page(), "!document.querySelector('iframe') && !document.querySelector('.foff').hidden").toBool());
  // The IRL display, on at the exit, waits for the server.
  ASSERT_TRUE(wait_until([&] {
    return again.settle(main, "window.__TROVALEN__.invoke('irl_status', {})").find("\"waiting_overlay\":true") !=
           std::string::npos;
  }));
  EXPECT_EQ(again.shell->window("irl-display"), nullptr);
  const std::string status = again.settle(main, "window.__TROVALEN__.invoke('get_overlay_status', {})");
  EXPECT_NE(status.find(fmt::format("\"error\":\"Serveur d'overlays 127.0.0.1:{} en attente", port)), std::string::npos)
      << status;
  EXPECT_EQ(holder.received(), "") << "nothing is sent to the program holding the port";
  holder.release();

  // The dock's page frames the dock page of the server now up, and the IRL window opens on its port.
  ASSERT_TRUE(wait_until([&] { return frame_epoch(page()) > 0; })) << boost::json::serialize(frame_answer(page()));
  const std::string href(frame_answer(page()).at("href").as_string());
  EXPECT_TRUE(href.starts_with("http://127.0.0.1:" + std::to_string(port) + "/k/")) << href;
  ASSERT_TRUE(wait_until([&] { return again.shell->window("irl-display") != nullptr; }));
  ShellWindow* irl = again.shell->window("irl-display");
  // The window's page as it is now, at each read: the program replaces a page whose process ended.
  const auto irl_page = [irl] { return irl->page(); };
  ASSERT_TRUE(wait_until([&] {
    return run_js(irl_page(), "location.href")
        .toString()
        .startsWith(QString::fromStdString("http://127.0.0.1:" + std::to_string(port) + "/k/"));
  }));
  ASSERT_TRUE(wait_until(
      [&] { return run_js(irl_page(), "document.body && document.body.dataset.settings === '1'").toBool(); }));
  ASSERT_TRUE(live_on_the_dock(again, live, dock));
  live.push({live.chat("Léa", "De retour sur le dock")});
  EXPECT_TRUE(wait_until([&] { return frame_shows_row(page(), "De retour sur le dock"); }))
      << boost::json::serialize(frame_answer(page()));
  EXPECT_EQ(streamer.position_of(dock->winId()), place);
  stop_with_the_dock(again);
}

TEST(ToolWindowsOnX11, TheIrlDisplayCoversTheScreenAndATestOfAPicturePlaysInIt) {
  if (!on_x_server()) GTEST_SKIP() << "Xvfb is not available";
  TempDir dir;
  write_file(dir / "rouge.png", kRedPng);
  ToolWindowRun run(dir, unused_loopback_port());
  ShellWindow* main = run.shell->window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(wait_until([&] { return run_js(main->page(), "typeof window.__TROVALEN__").toString() == "object"; }));
  XClient observer;
  ASSERT_TRUE(observer.ok());

  const std::string monitors = run.settle(main, "window.__TROVALEN__.invoke('irl_monitors', {})");
  ASSERT_TRUE(monitors.starts_with("ok:[{")) << "the server's screen is listed: " << monitors;

  const std::string opened = run.settle(main, "window.__TROVALEN__.invoke('irl_set_on', {on: true})");
  ASSERT_TRUE(opened.starts_with("ok:")) << opened;
  auto status = json::parse_strict(opened.substr(3));
  ASSERT_TRUE(status);
  const std::string screen_id(status->at("screen_id").as_string());
  ShellWindow* irl = run.shell->window("irl-display");
  ASSERT_NE(irl, nullptr);

  // Over the whole screen of the server, letting every click through.
  const auto screen = observer.screen_size();
  EXPECT_EQ(screen, (std::pair{1280, 720}));
  ASSERT_TRUE(wait_until([&] { return irl->isVisible() && observer.size_of(irl->winId()) == screen; }))
      << observer.size_of(irl->winId()).first << "x" << observer.size_of(irl->winId()).second;
  EXPECT_EQ(observer.input_rectangles(irl->winId()), 0);

  // The IRL screen's page, connected to the overlay server.
  // The window's page as it is now, at each read: the program replaces a page whose process ended.
  const auto page = [irl] { return irl->page(); };
  ASSERT_TRUE(wait_until([&] {
    return run_js(page(), "location.href").toString().endsWith(QString::fromStdString("/o/w/ecran-" + screen_id));
  }));
  ASSERT_TRUE(
      wait_until([&] { return run_js(page(), "document.body && document.body.dataset.settings === '1'").toBool(); }));

  // A picture imported into the IRL screen, then its test: it shows, decoded, in the display.
  const std::string added =
      run.settle(main, QString::fromStdString("window.__TROVALEN__.invoke('screens_add_files', {id: '" + screen_id +
                                              "', paths: ['" + (dir / "rouge.png").string() + "']})"));
  ASSERT_TRUE(added.starts_with("ok:")) << added;
  EXPECT_NE(added.find("\"refused\":[]"), std::string::npos) << added;
  const std::string tested = run.settle(
      main, QString::fromStdString("window.__TROVALEN__.invoke('screens_test', {screen: '" + screen_id + "'})"));
  ASSERT_EQ(tested, "ok:null");
  EXPECT_TRUE(wait_until([&] {
    return run_js(page(),
                  "(() => { const i = document.querySelector('img.sc-media');"
                  " return !!i && i.complete && i.naturalWidth === 2 && i.getBoundingClientRect().width > 0; })()")
        .toBool();
  }));

  ASSERT_TRUE(run.settle(main, "window.__TROVALEN__.invoke('irl_set_on', {on: false})").starts_with("ok:"));
  EXPECT_TRUE(wait_until([&] { return run.shell->window("irl-display") == nullptr; }));
  run.stop();
}

}  // namespace
}  // namespace x11_e2e
}  // namespace trovalen::shell
