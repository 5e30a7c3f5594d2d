#include "overlay/status.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "overlay/connections.h"
#include "overlay/link_code.h"
#include "overlay/link_names.h"
#include "overlay/server.h"
#include "overlay/view_reports.h"
#include "platform/hosts_file.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/system/error_code.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::overlay {
namespace {

namespace asio = boost::asio;
using trovalen::testing::wait_until;

TEST(OverlayStatus, ReadsThePortVariable) {
  EXPECT_EQ(overlay_port_from(std::nullopt), 17910);
  EXPECT_EQ(overlay_port_from("17911"), 17911);
  EXPECT_EQ(overlay_port_from("+17911"), 17911);
  for (const char* bad : {" 17911", "17911 ", "-1", "0", "65536", "abc", "", "+", "-"}) {
    EXPECT_EQ(overlay_port_from(bad), 17910) << bad;
  }
}

TEST(OverlayStatus, ViewCarriesTheCodeOnce) {
  std::string code(40, 'c');
  EXPECT_EQ(with_link_code("http://127.0.0.1:17910", code), "http://127.0.0.1:17910/k/" + code);
  EXPECT_EQ(with_link_code("http://127.0.0.1:17910/k/" + std::string(40, 'o') + "/", code),
            "http://127.0.0.1:17910/k/" + code);
  EXPECT_EQ(with_link_code("http://h:1///", code), "http://h:1/k/" + code);
  EXPECT_EQ(with_link_code("//", code), "");

  LinkHostChoice choice;
  OverlayStatusSlot status(initial_overlay_status(17910, choice));
  LinkCode link_code;
  auto view = overlay_status_view(status, choice, link_code);
  // No host chosen yet: no link, and the status says why.
  EXPECT_EQ(view.link_base_url, "");
  EXPECT_TRUE(view.link_pending);
  EXPECT_EQ(status_to_json(view).as_object().at("link_pending"), true);
  EXPECT_FALSE(view.error);
  choice.set(std::string("localtest.me"));
  view = overlay_status_view(status, choice, link_code);
  EXPECT_EQ(view.link_base_url, "http://localtest.me:17910/k/" + link_code.load());
  EXPECT_FALSE(view.link_pending);
  choice.set(std::nullopt);
  view = overlay_status_view(status, choice, link_code);
  EXPECT_TRUE(view.link_blocked);
  EXPECT_EQ(view.link_base_url, "http://127.0.0.1:17910/k/" + link_code.load());
  EXPECT_TRUE(status_to_json(view).as_object().at("error").is_null());
  EXPECT_EQ(overlay_stop_message("127.0.0.1:17910", 17910, "refusé", false),
            "Serveur d'overlays 127.0.0.1:17910 arrêté : refusé");
}

// The held port's words ran « fermez … lancez » where every other line says « tu », and named no
// server: they are said as a stop is, whole sentences, with an example port other than the one held.
TEST(OverlayStatus, AHeldPortIsSaidToTheStreamerInWholeSentences) {
  const struct {
    std::uint16_t port;
    std::string_view words;
  } cases[] = {
      {17910,
       "Serveur d'overlays 127.0.0.1:17910 en attente : un autre programme occupe ce port. Ferme-le, ou lance "
       "Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis "
       "recopie tes liens d'overlay."},
      {17911,
       "Serveur d'overlays 127.0.0.1:17911 en attente : un autre programme occupe ce port. Ferme-le, ou lance "
       "Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17912), puis "
       "recopie tes liens d'overlay."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlay_stop_message(fmt::format("127.0.0.1:{}", c.port), c.port, "Address already in use", true),
              c.words);
  }
}

// A member of a status as text (JSON for any other value).
std::string text_of(const boost::json::object& object, std::string_view key) {
  const boost::json::value& v = object.at(key);
  return v.is_string() ? std::string(v.get_string()) : boost::json::serialize(v);
}

// The server stopped for good by a refused bind reached the French interface in the system's
// own words (« … arrêté : Permission denied »), and every page then advised closing another
// program on the port. Each kind of system failure: its French words in `error`, its cause for
// the pages' advice, the system's own text in the log only.
TEST(OverlayStatus, AFinalFailureIsSaidInFrenchWithItsCause) {
  namespace errc = boost::system::errc;
  struct Case {
    int code;
    SocketFailure kind;
    std::string_view words;
    std::string_view cause;
  };
  const Case cases[] = {
      {EACCES, SocketFailure::access_denied, "Linux interdit ce port à Trovalen ZEZA", "port_refused"},
      {EPERM, SocketFailure::access_denied, "Linux interdit ce port à Trovalen ZEZA", "port_refused"},
      {EADDRNOTAVAIL, SocketFailure::address_unavailable, "l'adresse 127.0.0.1 n'existe pas sur ce PC",
       "address_missing"},
      {EMFILE, SocketFailure::no_descriptors, "trop de fichiers et de connexions ouverts sur le PC", "failed"},
      {ENFILE, SocketFailure::no_descriptors, "trop de fichiers et de connexions ouverts sur le PC", "failed"},
      {ENOBUFS, SocketFailure::no_memory, "le système manque de mémoire pour le réseau", "failed"},
      {ENOMEM, SocketFailure::no_memory, "le système manque de mémoire pour le réseau", "failed"},
      {ENETDOWN, SocketFailure::network_down, "le réseau du PC est coupé", "failed"},
      {EINVAL, SocketFailure::other, "erreur du système n° 22", "failed"},
  };
  for (const Case& c : cases) {
    const boost::system::error_code code(c.code, boost::system::system_category());
    const BindError error = socket_error(code);
    EXPECT_EQ(error.kind, c.kind) << c.words;
    EXPECT_FALSE(error.address_in_use) << c.words;
    trovalen::testing::LogCapture log;
    LinkHostChoice choice;
    OverlayStatusSlot status(initial_overlay_status(17910, choice));
    record_server_failure("127.0.0.1:17910", 17910, error, status);
    const boost::json::object shown = status_to_json(status.snapshot()).as_object();
    EXPECT_EQ(text_of(shown, "error"), fmt::format("Serveur d'overlays 127.0.0.1:17910 arrêté : {}", c.words));
    EXPECT_EQ(text_of(shown, "stop_cause"), c.cause) << c.words;
    EXPECT_EQ(shown.at("port_held"), false) << c.words;
    EXPECT_EQ(boost::json::serialize(shown).find(code.message()), std::string::npos) << code.message();
    EXPECT_EQ(log.find(spdlog::level::err, code.message()).size(), 1u) << "the system's text, for support";
  }
  const BindError held = socket_error(boost::system::error_code(EADDRINUSE, boost::system::system_category()));
  EXPECT_EQ(held.kind, SocketFailure::address_in_use);
  EXPECT_TRUE(held.address_in_use);
  EXPECT_EQ(socket_error(errc::make_error_code(errc::permission_denied)).kind, SocketFailure::access_denied);
  // What the streamer can do: a new start on the same port changes nothing when the system
  // forbids it or the loopback address is missing; any other failure, a new start.
  const std::pair<StopCause, std::string_view> advice[] = {
      {StopCause::port_refused,
       "Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement "
       "TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay."},
      {StopCause::address_missing,
       "Relancer n'y change rien tant que 127.0.0.1 manque : réactive l'interface réseau locale (loopback) du PC, "
       "puis relance Trovalen ZEZA."},
      {StopCause::failed, "Relance Trovalen ZEZA pour le retrouver."},
  };
  for (const auto& [cause, words] : advice) EXPECT_EQ(overlay_stop_advice(cause), words) << stop_cause_key(cause);
  // While it serves, starts, or waits for its port held: no cause.
  LinkHostChoice choice;
  EXPECT_TRUE(status_to_json(initial_overlay_status(17910, choice)).as_object().at("stop_cause").is_null());
}

// A port the system forbids, refused for real (a user without the right to ports below 1024):
// the server stops for good, says why in French, and is never told bound.
TEST(OverlayStatus, AForbiddenPortStopsTheServerWithFrenchWords) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    // Root may bind any port: the child gives its rights up first.
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(3);
    asio::io_context io;
    LinkHostChoice choice;
    OverlayStatusSlot status(initial_overlay_status(1, choice));
    bool told = false;
    auto bound = bind_overlay_port(io.get_executor(), 1, status, [&](std::uint16_t) { told = true; });
    std::string out = bound ? std::string("bound") : boost::json::serialize(status_to_json(status.snapshot()));
    if (told) out = "told";
    (void)!write(channel[1], out.data(), out.size());
    close(channel[1]);
    _exit(0);
  }
  close(channel[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  int exit_status = 0;
  ASSERT_EQ(waitpid(child, &exit_status, 0), child);
  ASSERT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << exit_status;
  if (got == "bound") GTEST_SKIP() << "this system lets any user bind port 1";
  ASSERT_NE(got, "told");
  const boost::json::object shown = boost::json::parse(got).as_object();
  EXPECT_EQ(text_of(shown, "error"), "Serveur d'overlays 127.0.0.1:1 arrêté : Linux interdit ce port à Trovalen ZEZA");
  EXPECT_EQ(text_of(shown, "stop_cause"), "port_refused");
  EXPECT_EQ(shown.at("port_held"), false);
}

// Whether some program listens on the port (a connection to it is accepted).
bool someone_listens_on(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket probe(io);
  boost::system::error_code ec;
  probe.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  return !ec;
}

// The server task on a port that another program (the test's listener) holds, with every change
// of the status recorded in order.
struct HeldPort {
  async::Runtime runtime;
  std::optional<Listener> holder;
  std::uint16_t port = 0;
  std::shared_ptr<OverlayStatusSlot> status;
  async::CancellationToken token;
  std::mutex mutex;
  std::vector<OverlayServerStatus> changes;
  std::atomic<int> attempts{0};
  std::atomic<std::uint16_t> bound{0};
  trovalen::testing::LogCapture log;

  HeldPort() {
    auto held = Listener::bind(runtime.executor(), "127.0.0.1", 0);
    if (!held) throw std::runtime_error(held.error().text);
    port = held->port();
    holder.emplace(std::move(*held));
    LinkHostChoice choice;
    status = std::make_shared<OverlayStatusSlot>(initial_overlay_status(port, choice));
    status->on_change([this](const OverlayServerStatus& s) {
      std::lock_guard lock(mutex);
      changes.push_back(s);
    });
    ServerTaskTimings timings{.first_retry = std::chrono::milliseconds(1),
                              .longest_retry = std::chrono::milliseconds(4),
                              .attempted_for_testing = [this](int n) { attempts = n; }};
    PageContext context;
    runtime.spawn(overlay_server_task(port, context, status, token, timings, [this](std::uint16_t p) { bound = p; }));
  }
  ~HeldPort() {
    token.cancel();
    runtime.stop_and_join();
  }
  std::vector<ServerState> states() {
    std::lock_guard lock(mutex);
    std::vector<ServerState> out;
    for (const auto& c : changes) out.push_back(c.state);
    return out;
  }
};

// Another program holds the port for more attempts than the server once made before it gave up:
// the status says why from the first one (one line), and the server serves once the port is free.
TEST(OverlayStatus, APortHeldLongIsServedOnceItIsFree) {
  HeldPort held;
  ASSERT_TRUE(wait_until([&] { return held.attempts.load() >= 40; }));
  EXPECT_EQ(held.states(), std::vector<ServerState>{ServerState::port_held}) << "one change for the whole holding";
  const OverlayServerStatus meanwhile = held.status->snapshot();
  ASSERT_TRUE(meanwhile.error);
  EXPECT_EQ(*meanwhile.error, overlay_stop_message(fmt::format("127.0.0.1:{}", held.port), held.port, "", true));
  EXPECT_FALSE(held.status->serving());
  EXPECT_EQ(held.bound.load(), 0) << "nobody is told of a port the server does not hold";
  const std::string warned = fmt::format(
      "port des overlays {} occupé : overlays non servis, nouvel essai jusqu'à ce qu'il se libère", held.port);
  EXPECT_EQ(held.log.find(spdlog::level::warn, warned).size(), 1u);

  held.holder.reset();
  ASSERT_TRUE(wait_until([&] { return held.bound.load() == held.port; }));
  EXPECT_TRUE(held.status->serving());
  EXPECT_FALSE(held.status->snapshot().error);
  EXPECT_EQ(held.states(), (std::vector<ServerState>{ServerState::port_held, ServerState::serving}));
  EXPECT_TRUE(someone_listens_on(held.port));
  EXPECT_EQ(held.log
                .find(spdlog::level::info, fmt::format("port des overlays {} libéré : overlays servis sur 127.0.0.1:{}",
                                                       held.port, held.port))
                .size(),
            1u);
  for (const auto& line : held.log.lines()) EXPECT_EQ(line.message.find("stopped"), std::string::npos) << line.message;
}

// The application stops while the port is held: the server ends and says so in French, as the
// normal stop it is (no error: nothing failed on this side).
TEST(OverlayStatus, AStopWhileThePortIsHeldEndsTheServer) {
  HeldPort held;
  ASSERT_TRUE(wait_until([&] { return held.attempts.load() >= 2; }));
  EXPECT_EQ(status_to_json(held.status->snapshot()).at("port_held"), true) << "it comes back by itself";
  held.token.cancel();
  ASSERT_TRUE(wait_until([&] { return held.states().size() == 2; }));
  EXPECT_EQ(held.states().back(), ServerState::stopped);
  const OverlayServerStatus after = held.status->snapshot();
  ASSERT_TRUE(after.error);
  EXPECT_TRUE(after.error->starts_with(fmt::format("Serveur d'overlays 127.0.0.1:{} en attente", held.port)))
      << *after.error;
  EXPECT_EQ(status_to_json(after).at("port_held"), false);
  const auto said = held.log.find(
      spdlog::level::info,
      fmt::format("serveur d'overlays sur 127.0.0.1:{} arrêté avec l'application : son port était encore occupé par "
                  "un autre programme",
                  held.port));
  EXPECT_EQ(said.size(), 1u);
  for (const auto& line : held.log.lines()) EXPECT_LT(line.level, spdlog::level::err) << line.message;
  EXPECT_EQ(held.bound.load(), 0);
}

asio::awaitable<void> serve_then_signal(Listener* listener, PageContext context, async::CancellationToken token,
                                        std::promise<void>* done) {
  co_await listener->serve(std::move(context), token);
  done->set_value();
}

// A restart finds the port still holding the connections that the instance before closed at its
// exit (TIME_WAIT, a minute on Linux): the new listener binds all the same.
TEST(OverlayStatus, ARestartBindsThePortItsClosedConnectionsStillHold) {
  async::Runtime runtime;
  // The port is free for an instant between the two listeners, and a program running beside the
  // test may take it then: only a listener of its own on the port makes the attempt inconclusive
  // (a bind refused for the closed connections leaves nobody listening there).
  for (int attempt = 1;; ++attempt) {
    std::uint16_t port = 0;
    {
      auto before = Listener::bind(runtime.executor(), "127.0.0.1", 0);
      ASSERT_TRUE(before);
      port = before->port();
      async::CancellationToken exit;
      std::promise<void> served;
      PageContext context;
      context.connections = std::make_shared<ConnectionTable>();
      runtime.spawn(serve_then_signal(&*before, context, exit, &served));
      // A page's connection, open when the program exits: the server closes it first, so its end of
      // the connection waits in TIME_WAIT on the port.
      asio::io_context io;
      asio::ip::tcp::socket page(io);
      page.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
      ASSERT_TRUE(wait_until([&] { return context.connections->counts().admitted == 1; }));
      exit.cancel();
      served.get_future().get();
      char byte = 0;
      boost::system::error_code ec;
      page.read_some(asio::buffer(&byte, 1), ec);
      EXPECT_EQ(ec, asio::error::eof);
    }
    auto again = Listener::bind(runtime.executor(), "127.0.0.1", port);
    if (!again && again.error().address_in_use && attempt < 5 && someone_listens_on(port)) continue;
    EXPECT_TRUE(again) << (again ? "" : again.error().text);
    break;
  }
}

TEST(LinkNames, ProbesInOrderAndRemembersTheChoice) {
  trovalen::testing::TempDir dir;
  EXPECT_EQ(local_link_hosts("127.0.0.1.nip.io").front(), "127.0.0.1.nip.io");
  EXPECT_EQ(local_link_hosts("autre.example").front(), "localtest.me");
  EXPECT_TRUE(all_loopback({"127.0.0.2"}));
  EXPECT_FALSE(all_loopback({"127.0.0.1", "93.184.216.34"}));
  EXPECT_FALSE(all_loopback({"::ffff:127.0.0.1"}));
  EXPECT_TRUE(all_loopback({"::1"}));
  EXPECT_FALSE(all_loopback({}));

  std::vector<std::string> asked;
  std::map<std::string, std::vector<std::string>> answers = {{"lvh.me", {"127.0.0.1"}},
                                                             {"localtest.me", {"127.0.0.1", "8.8.8.8"}}};
  ResolveName resolve = [&](std::string name,
                            std::uint16_t) -> asio::awaitable<std::optional<std::vector<std::string>>> {
    asked.push_back(name);
    auto it = answers.find(name);
    if (it == answers.end()) co_return std::nullopt;
    co_return it->second;
  };
  async::Runtime runtime;
  LinkHostChoice choice;
  auto pref = dir / "overlay-link.json";
  auto chosen = runtime.run_blocking(choose_link_host(choice, pref, resolve));
  EXPECT_EQ(chosen, "lvh.me");
  EXPECT_EQ(asked, (std::vector<std::string>{"localtest.me", "lvh.me"}));
  EXPECT_EQ(trovalen::testing::read_file(pref), "{\n  \"host\": \"lvh.me\"\n}");
  asked.clear();
  EXPECT_EQ(runtime.run_blocking(choose_link_host(choice, pref, resolve)), "lvh.me");
  EXPECT_EQ(asked, (std::vector<std::string>{"lvh.me"}));
  answers.clear();
  EXPECT_EQ(runtime.run_blocking(choose_link_host(choice, pref, resolve)), std::nullopt);
  EXPECT_TRUE(choice.get().decided);
  EXPECT_FALSE(choice.get().name);
}

// Mended: at the program's stop, the probe's look-up given up by the stop read as a name that
// fails, so the check went on to the next names (new look-ups while stopping) and ended with the
// warning that no name leads to 127.0.0.1. Now the check ends there and records nothing.
TEST(LinkNames, StopFaultAProbeGivenUpByTheStopIsNoAnswerAboutTheNames) {
  trovalen::testing::TempDir dir;
  async::CancellationToken stop;
  std::vector<std::string> asked;
  ResolveName resolve = [&](std::string name,
                            std::uint16_t) -> asio::awaitable<std::optional<std::vector<std::string>>> {
    asked.push_back(name);
    stop.cancel();  // the stop comes while the name is looked up, and gives the look-up up
    co_return std::nullopt;
  };
  async::Runtime runtime;
  LinkHostChoice choice;
  const auto pref = dir / "overlay-link.json";
  EXPECT_EQ(runtime.run_blocking(choose_link_host(choice, pref, resolve, stop)), std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::string>{"localtest.me"}));
  EXPECT_FALSE(choice.get().decided);
  EXPECT_FALSE(std::filesystem::exists(pref));
}

TEST(LinkNames, HostsFileLines) {
  EXPECT_TRUE(platform::hosts_maps_name("127.0.0.1 autre LOCALTEST.ME\r\n", "localtest.me"));
  EXPECT_FALSE(platform::hosts_maps_name("# 127.0.0.1 localtest.me\n", "localtest.me"));
  EXPECT_FALSE(platform::hosts_maps_name("127.0.0.2 localtest.me\n", "localtest.me"));
  EXPECT_FALSE(platform::hosts_maps_name("127.0.0.1 \xff localtest.me\n", "localtest.me"));
  EXPECT_TRUE(platform::hosts_maps_name("x\n\t127.0.0.1\tlocaltest.me # Trovalen ZEZA", "localtest.me"));
  auto fixed = platform::add_hosts_entry("localtest.me");
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error().kind, platform::PlatformErrorKind::unsupported);
}

// The blocked-links dialog promised a Windows repair that this system answers "not available":
// the status tells the pages whether the repair can be done here, as the platform answers it.
TEST(LinkNames, TheStatusSaysWhetherThisSystemCanRepairTheLinks) {
  EXPECT_FALSE(platform::can_add_hosts_entry()) << "the repair is a Windows step";
  LinkHostChoice choice;
  choice.set(std::nullopt);
  OverlayStatusSlot status(initial_overlay_status(17910, choice));
  LinkCode link_code;
  const auto view = overlay_status_view(status, choice, link_code);
  ASSERT_TRUE(view.link_blocked);
  EXPECT_EQ(status_to_json(view).as_object().at("link_repair"), boost::json::value(false));
}

TEST(ViewReports, ChecksKeepsAndAnnouncesReports) {
  QueryMap good = {
      {"p", "creation-0a1b2c3d"}, {"vw", "+800"}, {"vh", "600"}, {"dw", "1920"}, {"dh", "1080"}, {"dpr", "1"}};
  auto report = view_report_from_query(good, "Mozilla OBS/30", 1000);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->vw, 800u);
  EXPECT_DOUBLE_EQ(report->scale, 0.417);
  EXPECT_EQ(report->host, "obs");
  EXPECT_EQ(viewer_kind("TikTok OBS"), "studio");
  EXPECT_EQ(viewer_kind(std::nullopt), "autre");
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{{"vw", "0"},
                                                                            {"vw", "16385"},
                                                                            {"vw", "-800"},
                                                                            {"vw", ""},
                                                                            {"vw", " 800"},
                                                                            {"dpr", "0"},
                                                                            {"dpr", "8.01"},
                                                                            {"dpr", "inf"},
                                                                            {"dpr", "nan"},
                                                                            {"p", "creation-0A1B2C3D"},
                                                                            {"p", "scene-0a1b2c3d"},
                                                                            {"p", "partage-"}}) {
    QueryMap bad = good;
    bad[key] = value;
    EXPECT_FALSE(view_report_from_query(bad, std::nullopt, 1000)) << key << "=" << value;
  }
  QueryMap eight = good;
  eight["dpr"] = "8";
  EXPECT_TRUE(view_report_from_query(eight, std::nullopt, 1000));

  ViewReports reports;
  std::vector<ViewReport> announced;
  reports.set_listener([&](const ViewReport& r) { announced.push_back(r); });
  EXPECT_TRUE(reports.record(*report));
  auto again = *report;
  again.at = 1120;
  EXPECT_FALSE(reports.record(again));
  EXPECT_EQ(announced.size(), 1u);
  EXPECT_EQ(reports.recent(1120).front().at, 1120u);
  for (int i = 0; i < 64; ++i) {
    ViewReport other = *report;
    other.page = fmt::format("partage-{:08x}", i);
    other.at = 1200 + i;
    reports.record(other);
  }
  auto kept = reports.recent(1300);
  EXPECT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.front().page, "partage-00000000");  // the oldest (the first page) went
  EXPECT_TRUE(reports.recent(1200 + 63 + 901).size() < 64u);
}

}  // namespace
}  // namespace trovalen::overlay
