#include "dock_float/watch.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "desktop_kit/fake_window_port_for_test.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::dock_float {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A listener on 127.0.0.1 that can be closed and opened again on the same port: the overlay
// server going away and coming back. The probe only connects, so accepting is left to the
// system's backlog.
class LoopbackListener {
 public:
  LoopbackListener() { open(0); }
  std::uint16_t port() const { return port_; }
  void stop() { acceptor_.close(); }
  void restart() { open(port_); }

 private:
  void open(std::uint16_t port) {
    acceptor_ = tcp::acceptor(io_);
    const tcp::endpoint at(asio::ip::address_v4::loopback(), port);
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
  }
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
};

struct WatchRig {
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;
  LoopbackListener server;
  std::shared_ptr<desktop_kit::testing::FakeWindowPort> port = std::make_shared<desktop_kit::testing::FakeWindowPort>();
  std::mutex mutex;
  std::vector<bool> probes;
  std::shared_ptr<DockFloat> dock;
  // Last: stopped first, before what its tasks reach.
  async::Runtime runtime;

  // Probes every 6 ms while the server does not answer, every `idle_probe` while it does; with
  // `reports_stopped`, the overlay server's status says it does not serve.
  explicit WatchRig(std::chrono::milliseconds idle_probe = std::chrono::milliseconds(6), bool reports_stopped = false) {
    WatchTimings timings{.tick = std::chrono::milliseconds(2),
                         .ticks_per_probe = 3,
                         .idle_probe = idle_probe,
                         .probe_timeout = std::chrono::milliseconds(800)};
    timings.probed_for_testing = [this](bool reachable) {
      std::lock_guard lock(mutex);
      probes.push_back(reachable);
    };
    DockFloatOptions options{.path = dir / "dock-float.json",
                             .ui = &ui,
                             .overlay_port = server.port(),
                             .executor = runtime.executor(),
                             .timings = timings};
    if (reports_stopped) options.overlay_base_url = [] { return std::optional<std::string>(); };
    dock = std::make_shared<DockFloat>(std::move(options));
    dock->attach_port(port);
    port->on_destroy = [this](std::string_view) { dock->on_destroyed(); };
  }
  std::size_t probe_count() {
    std::lock_guard lock(mutex);
    return probes.size();
  }
  // Waits for a probe with this outcome after the probes seen so far.
  bool wait_probe(bool reachable) {
    const std::size_t seen = probe_count();
    return trovalen::testing::wait_until([&] {
      std::lock_guard lock(mutex);
      for (std::size_t i = seen; i < probes.size(); ++i) {
        if (probes[i] == reachable) return true;
      }
      return false;
    });
  }
  std::size_t reloads() const { return port->page_events().size(); }
  std::vector<bool> seen_probes() {
    std::lock_guard lock(mutex);
    return probes;
  }
  // Moves the window `times` times, each saved (a tick later) before the next: some ticks pass.
  void move_and_wait_saved(int times) {
    for (int i = 1; i <= times; ++i) {
      dock->record_position(100 + i, 50);
      ASSERT_TRUE(trovalen::testing::wait_until([&] { return dock->copy_prefs().x == 100 + i; }));
    }
  }
};

TEST(DockFloatWatch, ServerBackAfterAFailedProbeReloadsTheDockPageOnce) {
  WatchRig rig;
  ASSERT_TRUE(rig.dock->open());
  ASSERT_TRUE(rig.wait_probe(true));
  ASSERT_TRUE(rig.wait_probe(true));
  EXPECT_EQ(rig.reloads(), 0u);  // reachable from the start: nothing to reload

  rig.server.stop();
  ASSERT_TRUE(rig.wait_probe(false));
  const std::size_t states = rig.ui.named("dock_float_state").size();
  rig.server.restart();
  ASSERT_TRUE(rig.wait_probe(true));
  ASSERT_TRUE(rig.wait_probe(true));
  const auto events = rig.port->page_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::pair(std::string(kDockWindow), std::string("dock_float_reload")));
  EXPECT_TRUE(rig.ui.named("dock_float_reload").empty());  // the dock page only, not every page
  EXPECT_EQ(rig.ui.named("dock_float_state").size(), states + 1);
}

// The probes follow what the dock shows: the short pace until the server answers, and again
// while it does not; nothing for a whole idle pace (a minute) once it answers. While its status
// says it does not serve (another program holds its port, or it stopped for good) nothing
// connects to the port at all. Ten moves saved one after the other let many short paces pass
// meanwhile.
TEST(DockFloatWatch, TheServerIsProbedOftenOnlyWhileItMayComeBack) {
  struct Case {
    std::string_view what;
    bool listening;
    bool reports_stopped;
    std::vector<bool> probes;  // seen once the moves are saved (the first ones, when it goes on)
    bool goes_on;
  };
  const Case cases[] = {
      {"answers", true, false, {true}, false},
      {"its port held by another program", true, true, {}, false},
      {"stopped for good", false, true, {}, false},
      {"not answering yet", false, false, {false, false, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchRig rig(std::chrono::minutes(1), c.reports_stopped);
    if (!c.listening) rig.server.stop();
    ASSERT_TRUE(rig.dock->open());
    if (!c.probes.empty()) {
      ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.probe_count() >= 1; }));
    }
    rig.move_and_wait_saved(10);
    if (c.goes_on) {
      ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.probe_count() >= c.probes.size(); }));
      const auto seen = rig.seen_probes();
      EXPECT_EQ(std::vector<bool>(seen.begin(), seen.begin() + c.probes.size()), c.probes);
    } else {
      EXPECT_EQ(rig.seen_probes(), c.probes);
    }
  }
}

// A server that comes back after the dock opened without it (its port held at the start): the
// reload once, then the idle pace.
TEST(DockFloatWatch, AServerThatComesBackReloadsOnceThenIsLeftAlone) {
  WatchRig rig(std::chrono::minutes(1));
  rig.server.stop();
  ASSERT_TRUE(rig.dock->open());
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.probe_count() >= 1; }));
  EXPECT_FALSE(rig.seen_probes().front());
  rig.server.restart();
  ASSERT_TRUE(rig.wait_probe(true));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.reloads() == 1; }));
  const std::size_t probes = rig.probe_count();
  rig.move_and_wait_saved(10);
  EXPECT_EQ(rig.probe_count(), probes);
  EXPECT_EQ(rig.reloads(), 1u);
}

TEST(DockFloatWatch, MovesAreSavedByTheTaskAndClosingEndsIt) {
  WatchRig rig;
  ASSERT_TRUE(rig.dock->open());
  rig.dock->record_position(300, 200);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.dock->copy_prefs().x == 300; }));
  EXPECT_EQ(load_float_prefs(trovalen::testing::read_file(rig.dir / "dock-float.json"))->y, 200);
  rig.dock->close();
  EXPECT_FALSE(rig.dock->runtime_for_testing().task_stop);
  // Reopening starts a new task, which saves the next move.
  ASSERT_TRUE(rig.dock->open());
  rig.dock->record_position(10, 20);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return rig.dock->copy_prefs().x == 10; }));
}

}  // namespace
}  // namespace trovalen::dock_float
