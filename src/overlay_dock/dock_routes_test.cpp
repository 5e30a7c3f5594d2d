#include "overlay_dock/dock_routes.h"

#include "base/clock.h"
#include "overlay/pages.h"
#include "overlay/test_support.h"
#include "overlay_dock/dock_test_fixture_for_test.h"
#include "overlay_live/dock_demo.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trovalen::overlay_dock {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using overlay::RouteId;
using testing::dock_apply;
using testing::dock_viewer;
using testing::kDockT0;

// The monotonic time of a stream under test: it moves only when the stream sleeps or the test
// says so, together with the application clock.
struct DockFakeTime {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kDockT0);
  std::chrono::steady_clock::time_point monotonic{};
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void()> during_sleep;  // runs once, inside the next sleep

  void advance(std::chrono::milliseconds by) {
    monotonic += by;
    clock->advance(static_cast<std::uint64_t>(by.count()));
  }
};

asio::awaitable<bool> dock_fake_sleep(std::shared_ptr<DockFakeTime> time, async::CancellationToken token,
                                      DockPacing::Duration delay) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay);
  time->sleeps.push_back(ms);
  time->advance(ms);
  if (auto hook = std::exchange(time->during_sleep, {})) hook();
  co_return !token.is_cancelled();
}

DockPacing dock_fake_pacing(const std::shared_ptr<DockFakeTime>& time) {
  DockPacing pacing;
  pacing.now = [time] { return time->monotonic; };
  pacing.sleep = [time](async::CancellationToken token, DockPacing::Duration delay) {
    return dock_fake_sleep(time, std::move(token), delay);
  };
  return pacing;
}

// One dock connection's task on an io_context the test turns by hand.
struct DockStreamRig {
  std::shared_ptr<DockFakeTime> time = std::make_shared<DockFakeTime>();
  std::shared_ptr<overlay_live::DockShared> dock = std::make_shared<overlay_live::DockShared>(1, 2);
  std::shared_ptr<overlay::EventQueue> queue;
  async::CancellationToken token;
  asio::io_context io;

  async::ChangeSignal lost;

  explicit DockStreamRig(bool apercu = false, std::size_t capacity = 32)
      : queue(std::make_shared<overlay::EventQueue>(capacity)) {
    DockRowsSetup setup{dock, apercu, time->clock, dock_fake_pacing(time), lost};
    asio::co_spawn(io, dock_rows_task(std::move(setup), dock->changed.subscribe(), queue, token), asio::detached);
    io.poll();
  }
  ~DockStreamRig() {
    token.cancel();
    io.poll();
  }
  // A live event at the fake clock's time, then the change signal.
  void live(ZezaEventKind kind, ZezaUser user) {
    dock->live.with([&](overlay_live::DockState& set) {
      dock_apply(set, std::move(kind), std::move(user), time->clock->now_ms() - kDockT0);
    });
    dock->changed.notify();
  }
  // The frames the task put in the queue since the last call.
  std::vector<overlay::SharedEvent> frames() {
    io.poll();
    std::vector<overlay::SharedEvent> out;
    while (auto event = queue->try_next()) out.push_back(event);
    return out;
  }
};

std::vector<std::string> dock_row_texts(const overlay::SharedEvent& frame) {
  std::vector<std::string> texts;
  const auto object = boost::json::parse(frame->data);
  for (const auto& row : object.at("rows").as_array()) {
    texts.emplace_back(row.at("text").as_string());
  }
  return texts;
}

std::uint64_t dock_frame_now(const overlay::SharedEvent& frame) {
  return boost::json::parse(frame->data).at("now").to_number<std::uint64_t>();
}

ZezaEventKind dock_chat(std::string text) { return ZezaEventKind::Chat{std::move(text)}; }

TEST(DockRowsStream, FirstFrameAtOnceThenAtMostOneFrameEachPacingInterval) {
  DockStreamRig rig;
  auto first = rig.frames();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->name, "dock");
  EXPECT_NE(first[0]->sse.find("\nretry:2000\n"), std::string::npos) << "the first frame sets the reconnection delay";
  EXPECT_EQ(boost::json::parse(first[0]->data).at("reset"), true);

  // Two events 50 and 150 ms after a frame: one frame, 250 ms after it, with both rows.
  rig.time->advance(50ms);
  rig.live(dock_chat("a"), dock_viewer("1", "Léa"));
  rig.time->advance(100ms);
  rig.live(dock_chat("b"), dock_viewer("2", "Tom"));
  auto paced = rig.frames();
  ASSERT_EQ(paced.size(), 1u);
  EXPECT_EQ(dock_row_texts(paced[0]), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rig.time->sleeps, (std::vector<std::chrono::milliseconds>{100ms}));
  EXPECT_EQ(dock_frame_now(paced[0]), kDockT0 + 250);
  EXPECT_EQ(paced[0]->sse.find("retry"), std::string::npos);

  // A change made while the stream waits out its interval is in that frame, and wakes nothing more.
  rig.time->advance(100ms);
  rig.time->during_sleep = [&] { rig.live(dock_chat("d"), dock_viewer("2", "Tom")); };
  rig.live(dock_chat("c"), dock_viewer("1", "Léa"));
  auto folded = rig.frames();
  ASSERT_EQ(folded.size(), 1u);
  EXPECT_EQ(dock_row_texts(folded[0]), (std::vector<std::string>{"c", "d"}));
  EXPECT_TRUE(rig.frames().empty());

  // An event 400 ms after a frame goes out at once.
  rig.time->advance(400ms);
  rig.live(dock_chat("e"), dock_viewer("1", "Léa"));
  auto prompt = rig.frames();
  ASSERT_EQ(prompt.size(), 1u);
  EXPECT_EQ(rig.time->sleeps.size(), 2u) << "no wait past the interval";
  EXPECT_EQ(dock_frame_now(prompt[0]), kDockT0 + 250 + 250 + 400);
}

TEST(DockRowsStream, PreviewFramesShowThePreviewSetAndWakeOnEveryChange) {
  DockStreamRig rig(true);
  rig.dock->preview.with(
      [](overlay_live::DockState& set) { dock_apply(set, dock_chat("démo"), dock_viewer("7", "Démo")); });
  rig.dock->changed.notify();
  rig.time->advance(300ms);
  auto first = rig.frames();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(dock_row_texts(first[1]), (std::vector<std::string>{"démo"}));
  rig.time->advance(300ms);
  rig.live(dock_chat("vrai"), dock_viewer("1", "Léa"));
  auto woken = rig.frames();
  ASSERT_EQ(woken.size(), 1u) << "the live set's change wakes the preview too";
  EXPECT_TRUE(dock_row_texts(woken[0]).empty());
}

TEST(DockRowsStream, AQueueThatLostFramesGetsAResetAndAClosedSignalEndsTheStream) {
  DockStreamRig rig(false, 1);
  auto lost = rig.lost.subscribe();
  rig.io.poll();  // the first frame waits in the queue of one
  rig.time->advance(300ms);
  rig.live(dock_chat("a"), dock_viewer("1", "Léa"));
  rig.io.poll();  // pushes the first frame out
  EXPECT_EQ(rig.queue->dropped(), 1u);
  EXPECT_EQ(rig.lost.version(), 1u) << "the profile is sent again too";
  (void)rig.queue->try_next();  // the page reads again
  rig.time->advance(300ms);
  rig.live(dock_chat("b"), dock_viewer("2", "Tom"));
  auto frames = rig.frames();
  ASSERT_EQ(frames.size(), 1u);
  auto resent = boost::json::parse(frames[0]->data);
  EXPECT_EQ(resent.at("reset"), true) << "the frame after a lost one starts over";
  EXPECT_EQ(dock_row_texts(frames[0]), (std::vector<std::string>{"a", "b"}));

  rig.dock->changed.close();
  rig.io.poll();
  EXPECT_TRUE(rig.queue->try_next() == nullptr);
  EXPECT_TRUE(rig.io.stopped()) << "the task ended";
}

// Dock profiles whose revision the test moves; each page's event names the choice it was asked.
class FakeProfiles final : public DockProfileSource {
 public:
  async::ChangeChannel<std::uint64_t> rev{0};
  async::ChangeChannel<std::uint64_t>::Subscriber subscribe_revisions() const override { return rev.subscribe(); }
  std::string profile_event(const DockProfileChoice& choice) const override {
    return fmt::format(R"({{"rev":{},"pinned":"{}","flottant":{}}})", rev.get().value, choice.pinned.value_or("-"),
                       choice.flottant);
  }
};

TEST(DockProfileTask, SendsAfterEachBatchOfChangesAndWhenAskedAgainUntilTheRevisionsEnd) {
  asio::io_context io;
  auto profiles = std::make_shared<FakeProfiles>();
  auto queue = std::make_shared<overlay::EventQueue>(8);
  async::ChangeSignal resend;
  async::CancellationToken token;
  asio::co_spawn(io,
                 dock_profile_task(profiles, DockProfileChoice{"p-0000000a", true}, profiles->subscribe_revisions(),
                                   resend.subscribe(), queue, token),
                 asio::detached);
  auto events = [&] {
    io.poll();
    io.restart();
    std::vector<std::string> out;
    while (auto event = queue->try_next()) out.push_back(event->name + " " + event->data);
    return out;
  };
  EXPECT_TRUE(events().empty()) << "the first event is the caller's";
  profiles->rev.set(1);
  profiles->rev.set(2);
  EXPECT_EQ(events(), (std::vector<std::string>{R"(profile {"rev":2,"pinned":"p-0000000a","flottant":true})"}));
  resend.notify();
  EXPECT_EQ(events(), (std::vector<std::string>{R"(profile {"rev":2,"pinned":"p-0000000a","flottant":true})"}));
  EXPECT_TRUE(events().empty());
  profiles->rev.close();
  EXPECT_TRUE(events().empty());
  io.poll();  // nothing left to run: the task ended with the revisions
  EXPECT_TRUE(io.stopped()) << "the task ended with the revisions";
}

// The routes called as the server calls them, with an open-stream limit of one.
struct DockRoutesRig {
  async::CancellationToken server_token;
  asio::io_context io;
  overlay::ServerServices services;
  overlay::RouteRegistry routes;
  std::shared_ptr<overlay_live::DockShared> dock;
  std::shared_ptr<FakeProfiles> profiles;

  explicit DockRoutesRig(bool with_dock = true, bool with_profiles = false) {
    if (with_dock) dock = std::make_shared<overlay_live::DockShared>(1, 2);
    if (with_profiles) profiles = std::make_shared<FakeProfiles>();
    services.streams = std::make_shared<overlay::StreamHub>(server_token, 1);
    services.executor = io.get_executor();
    register_dock_routes(routes, dock, std::make_shared<ManualClock>(kDockT0), profiles);
  }
  // The events waiting in an open stream's queue.
  std::vector<overlay::SharedEvent> events(const overlay::Response& open) {
    io.poll();
    io.restart();
    std::vector<overlay::SharedEvent> out;
    while (auto event = open.stream->queue()->try_next()) out.push_back(event);
    return out;
  }
  ~DockRoutesRig() { server_token.cancel(); }

  overlay::Response call(RouteId id, overlay::QueryMap query = {}, std::vector<std::string> captures = {}) {
    overlay::Request request;
    overlay::RouteCall call{request, query, captures, {}, services};
    return (*routes.find(id))(call);
  }
};

TEST(DockRoutes, StreamsAnswerNotFoundWithoutDockDataAndTooManyAtTheLimit) {
  DockRoutesRig missing(false);
  for (RouteId id : {RouteId::dock_events, RouteId::dock_ws, RouteId::dock_viewer}) {
    auto answer = missing.call(id, {{"e", "1"}}, {"1"});
    EXPECT_EQ(answer.status, 404u);
    EXPECT_EQ(answer.body, "Introuvable.");
  }
  EXPECT_EQ(missing.call(RouteId::dock_page).status, 200u) << "the page needs no data";

  DockRoutesRig rig;
  auto open = rig.call(RouteId::dock_events);
  ASSERT_EQ(open.status, 200u);
  ASSERT_TRUE(open.stream);
  for (RouteId id : {RouteId::dock_events, RouteId::dock_ws}) {
    auto refused = rig.call(id);
    EXPECT_EQ(refused.status, 503u);
    EXPECT_EQ(refused.body, "Trop de sources overlay ouvertes.");
  }
}

TEST(DockRoutes, AStreamStartsWithItsProfileThenItsFirstFrame) {
  const struct {
    overlay::QueryMap query;
    const char* first;  // the first event's data
  } cases[] = {
      {{}, R"({"rev":0,"pinned":"-","flottant":false})"},
      {{{"profil", "p-1f3a9c07"}, {"flottant", "1"}}, R"({"rev":0,"pinned":"p-1f3a9c07","flottant":true})"},
      {{{"profil", "P-1F3A9C07"}, {"flottant", "true"}}, R"({"rev":0,"pinned":"P-1F3A9C07","flottant":false})"},
      {{{"flottant", "01"}, {"apercu", "1"}}, R"({"rev":0,"pinned":"-","flottant":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    DockRoutesRig rig(true, true);
    auto open = rig.call(RouteId::dock_events, c.query);
    ASSERT_EQ(open.status, 200u);
    auto first = rig.events(open);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->name, "profile");
    EXPECT_EQ(first[0]->data, c.first);
    EXPECT_EQ(first[0]->sse.find("retry"), std::string::npos);
    EXPECT_EQ(first[1]->name, "dock");
    EXPECT_NE(first[1]->sse.find("\nretry:2000\n"), std::string::npos) << "the first frame keeps the delay";
    rig.profiles->rev.set(5);
    auto woken = rig.events(open);
    ASSERT_EQ(woken.size(), 1u);
    EXPECT_EQ(woken[0]->name, "profile");
    EXPECT_NE(woken[0]->data.find(R"("rev":5)"), std::string::npos);
  }
  // Without the dock profiles the first frame comes first, and alone.
  DockRoutesRig plain;
  auto open = plain.call(RouteId::dock_events);
  auto first = plain.events(open);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->name, "dock");
}

TEST(DockRoutes, PageFillsThePreviewFlag) {
  DockRoutesRig rig;
  const struct {
    overlay::QueryMap query;
    const char* flag;
  } cases[] = {{{}, "0"},
               {{{"apercu", "1"}}, "1"},
               {{{"apercu", "true"}}, "0"},
               {{{"apercu", "yes"}}, "0"},
               {{{"apercu", "2"}}, "0"}};
  for (const auto& c : cases) {
    auto page = rig.call(RouteId::dock_page, c.query);
    ASSERT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find(fmt::format("data-apercu=\"{}\"", c.flag)), std::string::npos);
    EXPECT_EQ(page.body.find("{{APERCU}}"), std::string::npos);
    EXPECT_NE(page.body.find("<title>Trovalen ZEZA - Dock chat et cadeaux</title>"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& field : page.headers.fields()) names.push_back(field.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Content-Security-Policy"}));
    EXPECT_EQ(page.headers.get("Content-Security-Policy"), overlay::page_policy(overlay::PagePolicy::a));
  }
}

TEST(DockRoutes, ViewerCardRequests) {
  DockRoutesRig rig;
  rig.dock->live.with([](overlay_live::DockState& set) {
    dock_apply(set, dock_chat("salut"), dock_viewer("a", "Léa"));  // viewer 1 of epoch 1
  });
  rig.dock->preview.with([](overlay_live::DockState& set) {
    set = overlay_live::next_dock_state(set, 3);  // epoch 2
    dock_apply(set, dock_chat("démo"), dock_viewer("b", "Démo"));
    dock_apply(set, dock_chat("démo"), dock_viewer("c", "Max"));
  });
  const struct {
    const char* uid;
    overlay::QueryMap query;
    const char* nick;  // none: 404
  } cases[] = {
      {"1", {{"e", "1"}}, "Léa"},
      {"0001", {{"e", "0001"}}, "Léa"},
      {"0", {{"e", "1"}}, nullptr},
      {"2", {{"e", "1"}}, nullptr},
      {"+1", {{"e", "1"}}, nullptr},
      {" 1", {{"e", "1"}}, nullptr},
      {"1000000000000", {{"e", "1"}}, nullptr},  // 13 digits
      {"4294967296", {{"e", "1"}}, nullptr},
      {"1", {}, nullptr},
      {"1", {{"e", ""}}, nullptr},
      {"1", {{"e", "0"}}, nullptr},
      {"1", {{"e", "2"}}, nullptr},
      {"1", {{"f", "1"}}, nullptr},
      {"2", {{"e", "2"}, {"apercu", "1"}}, "Max"},
      {"1", {{"e", "1"}, {"apercu", "1"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    auto answer = rig.call(RouteId::dock_viewer, c.query, {c.uid});
    if (c.nick == nullptr) {
      EXPECT_EQ(answer.status, 404u);
      EXPECT_EQ(answer.body, "Introuvable.");
      continue;
    }
    ASSERT_EQ(answer.status, 200u);
    EXPECT_EQ(boost::json::parse(answer.body).at("user").at("nick").as_string(), c.nick);
  }
}

TEST(DockRoutes, TheServerSendsTheFramesAsEvents) {
  auto routes = std::make_shared<overlay::RouteRegistry>();
  auto dock = std::make_shared<overlay_live::DockShared>(1, 2);
  dock->live.with([](overlay_live::DockState& set) { dock_apply(set, dock_chat("<b>x</b>"), dock_viewer("1", "L")); });
  register_dock_routes(*routes, dock, std::make_shared<ManualClock>(kDockT0));
  overlay::testing::TestServer server(routes);
  const std::string link = "/k/" + server.code();
  overlay::testing::RawConnection stream(server.port, "GET", link + "/o/dock/events?apercu=0",
                                         {{"Host", server.host()}});
  ASSERT_TRUE(stream.read_until("retry:2000\n\n"));
  EXPECT_NE(stream.received().find("event: dock\ndata: {\"reset\":true"), std::string::npos);
  EXPECT_NE(stream.received().find(R"("text":"<b>x</b>")"), std::string::npos);
}

}  // namespace
}  // namespace trovalen::overlay_dock
