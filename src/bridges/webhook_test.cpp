#include "bridges/webhook.h"

#include "async/runtime.h"
#include "bridges/fixtures_test.h"
#include "fakes/fake_http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::bridges {
namespace {

using namespace std::chrono_literals;
using test::call;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;
using Kind = ModReply::Kind;

TEST(ModReplies, Classification) {
  struct Case {
    std::uint16_t status;
    std::string body;
    bool waiting;
    ModReply expected;
  };
  std::vector<Case> cases = {
      {200, "", true, {Kind::Applied, ""}},
      {200, "ATTENTE 3 actions avant la vôtre", true, {Kind::Waiting, "ATTENTE 3 actions avant la vôtre"}},
      {200, "ATTENTE 3 actions avant la vôtre", false, {Kind::Applied, "ATTENTE 3 actions avant la vôtre"}},
      {200,
       "  ERREUR pas de joueur",
       true,
       {Kind::Failed, "refusé par le mod : ERREUR pas de joueur", DispatchStatus::Rejected}},
      {200, "erreur: x", true, {Kind::Applied, "erreur: x"}},
      {200,
       R"({"ok": false, "erreur": "  ", "error": "plein"})",
       true,
       {Kind::Failed, "refusé par le mod : plein", DispatchStatus::Rejected}},
      {200, R"({"ok": false})", true, {Kind::Failed, "refusé par le mod : sans raison", DispatchStatus::Rejected}},
      {200, R"({"ok": "false"})", true, {Kind::Applied, R"({"ok": "false"})"}},
      {404, "Not Found", true, {Kind::Failed, "HTTP 404: Not Found", DispatchStatus::Rejected}},
      {500, " ", true, {Kind::Failed, "HTTP 500", DispatchStatus::Rejected}},
      {200, std::string(130, 'a') + "  ", true, {Kind::Applied, std::string(120, 'a')}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_mod_reply(c.status, c.body, c.waiting), c.expected) << c.body;
}

// A peer that answers each connection with the same raw bytes, then closes (or holds it open).
struct RawHttpPeer {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io, {boost::asio::ip::address_v4::loopback(), 0}};
  std::thread thread;
  std::string request;
  RawHttpPeer(std::string reply, bool hold_open = false) {
    thread = std::thread([this, reply, hold_open] {
      boost::asio::ip::tcp::socket s(io);
      acceptor.accept(s);
      boost::system::error_code ec;
      char buf[4096];
      std::size_t n = s.read_some(boost::asio::buffer(buf), ec);
      request.assign(buf, n);
      boost::asio::write(s, boost::asio::buffer(reply), ec);
      if (hold_open) std::this_thread::sleep_for(300ms);
    });
  }
  ~RawHttpPeer() {
    if (thread.joinable()) thread.join();
  }
  // What the client wrote, once the peer is done.
  std::string take_request() {
    thread.join();
    return std::move(request);
  }
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

TEST(ModExchange, ReadsTheWireAsTheModWritesIt) {
  async::Runtime runtime;
  auto ask = [&](std::string reply, bool hold = false, Duration timeout = 2s) {
    RawHttpPeer peer(std::move(reply), hold);
    auto result = runtime.run_blocking(send_raw_request(peer.port(), "localhost:5004", "/a?b=1", timeout));
    return std::pair(result, peer.take_request());
  };
  auto [chunked, request] =
      ask("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n0\r\n\r\n", true);
  EXPECT_EQ(chunked, (ModReply{Kind::Applied, "hello"}));
  EXPECT_EQ(request, "GET /a?b=1 HTTP/1.1\r\nHost: localhost:5004\r\nAccept: */*\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ask("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true).first, (ModReply{Kind::Applied, ""}));
  EXPECT_EQ(ask("HTTP/1.1 1000 X\r\n\r\n").first,
            (ModReply{Kind::Failed, "réponse invalide : ligne de statut invalide", DispatchStatus::NotReady}));
  EXPECT_EQ(ask("HTTP/1.1 200 OK\r\nX: y").first,
            (ModReply{Kind::Failed, "réponse invalide : réponse incomplète", DispatchStatus::NotReady}));
  EXPECT_EQ(ask("HTTP/1.1 200 OK\r\nX: " + std::string(17000, 'a')).first,
            (ModReply{Kind::Failed, "réponse invalide : en-têtes trop longs", DispatchStatus::NotReady}));
  auto big = ask("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(10000, 'z'), true).first;
  EXPECT_EQ(big.text, std::string(120, 'z'));
  EXPECT_EQ(ask("", true, 200ms).first.kind, Kind::TimedOut);
  std::uint16_t closed = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
    closed = a.local_endpoint().port();
  }
  EXPECT_EQ(runtime.run_blocking(send_raw_request(closed, "h", "/", 1s)),
            (ModReply{Kind::Unreachable, "mod injoignable (connexion refusée)"}));
}

std::string webhook_catalog(const std::string& base) {
  return fmt::format(R"({{"game": "hades2", "label": "H", "transport": "webhook",
  "endpoint": {{"base_url": "{}"}},
  "actions": [
    {{"id": "spawn_mob", "label": "S", "category": "c",
      "params": [{{"name": "id", "label": "I", "kind": "string", "default": "Skelly"}},
                 {{"name": "qty", "label": "Q", "kind": "int", "min": 1, "max": 100, "default": 1}}],
      "request": {{"path": "/spawn/spawn_mob/{{id}}:{{qty}}"}}}},
    {{"id": "boost", "label": "B", "category": "c",
      "request": {{"path": "/boost", "query": [{{"name": "rid", "value": "{{rid}}"}}, {{"name": "who", "value": "{{pseudo}}"}}]}}}},
    {{"id": "poke", "label": "P", "category": "c", "request": {{"path": "/poke"}}}},
    {{"id": "seg", "label": "G", "category": "c",
      "params": [{{"name": "p", "label": "P", "kind": "string"}}],
      "request": {{"path": "/x/{{p}}"}}}},
    {{"id": "say", "label": "Y", "category": "c", "request": {{"path": "/say/{{pseudo}}"}}}}
  ]}})",
                     base);
}

TEST(WebhookConstruction, BaseAddressesAndHostHeader) {
  auto ok = webhook_transport_from_catalog(test::catalog_from(webhook_catalog("http://localhost:5004")),
                                           "http://localhost:5004");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)->port(), 5004);
  EXPECT_EQ((*ok)->host_header(), "localhost:5004");
  auto plain =
      webhook_transport_from_catalog(test::catalog_from(webhook_catalog("http://127.0.0.1")), "http://127.0.0.1/");
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->port(), 80);
  EXPECT_EQ((*plain)->host_header(), "127.0.0.1");
  auto catalog = test::catalog_from(webhook_catalog("http://localhost:5004"));
  for (std::string bad : {"https://localhost:5004", "http://example.com", "http://u@localhost", "http://localhost/x",
                          "http://localhost/?a", "http://localhost/#f"}) {
    auto refused = webhook_transport_from_catalog(catalog, bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), fmt::format("hades2: webhook base url \"{}\" is not a loopback http URL", bad));
  }
}

struct WebhookFixture : ::testing::Test {
  testing::FakeHttpServer mod;
  async::Runtime runtime;
  async::CancellationToken app;
  test::Results results;
  std::shared_ptr<WebhookBridge> bridge;
  std::atomic<int> boost_waits{0};

  void SetUp() override {
    for (std::string path : {"/poke", "/x/%252E%252E", "/say/Zo%C3%A9%20%3A)", "/spawn/spawn_mob/Skelly",
                             "/spawn/spawn_mob/Skelly%3A100", "/spawn/spawn_mob/Skelly%3A50"}) {
      mod.route("GET", path, [](const FakeHttpRequest&) { return FakeHttpResponse::text("ok"); });
    }
    mod.route("GET", "/boost", [this](const FakeHttpRequest&) {
      return FakeHttpResponse::text(boost_waits-- > 0 ? "ATTENTE file pleine" : "fait pour de bon");
    });
    WebhookTimings timings;
    timings.first_delay = 20ms;
    timings.max_delay = 40ms;
    timings.poll_timeout = 1s;
    bridge = make(timings);
  }

  std::shared_ptr<WebhookBridge> make(WebhookTimings timings) {
    std::string base = fmt::format("http://localhost:{}", mod.port());
    auto built = webhook_transport_from_catalog(test::catalog_from(webhook_catalog(base)), base, timings);
    EXPECT_TRUE(built) << built.error();
    (*built)->set_parent_token(app);
    (*built)->set_emitter(results.emitter);
    return *built;
  }

  DispatchOutcome run(BridgeCall c, std::shared_ptr<WebhookBridge> b = nullptr) {
    auto op = [](std::shared_ptr<WebhookBridge> b, BridgeCall c) -> boost::asio::awaitable<DispatchOutcome> {
      co_return co_await b->dispatch(c);
    };
    return runtime.run_blocking(op(b ? b : bridge, std::move(c)));
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : mod.requests()) out.push_back(r.target);
    return out;
  }
};

TEST_F(WebhookFixture, DirectDeliverySplitsLargeQuantitiesAndUsesTheShortForm) {
  EXPECT_EQ(run(call("spawn_mob", 1)), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  EXPECT_EQ(run(call("spawn_mob", 250)).message, "");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/spawn/spawn_mob/Skelly", "/spawn/spawn_mob/Skelly%3A100",
                                                 "/spawn/spawn_mob/Skelly%3A100", "/spawn/spawn_mob/Skelly%3A50"}));
  EXPECT_EQ(mod.requests()[0].header("Host"), fmt::format("localhost:{}", mod.port()));
  EXPECT_EQ(run(call("poke", 3)).ok, true);
  EXPECT_EQ(mod.requests().size(), 7u);
  auto c = call("say");
  c.event_context.nick = " Zoé :) ";
  EXPECT_TRUE(run(c).ok);
  EXPECT_EQ(targets().back(), "/say/Zo%C3%A9%20%3A)");
  EXPECT_EQ(bridge->reachable(), orchestrator::Reachability::Reachable);
}

// A run cut by the time limit was reported applied with "interrompu après n/N envois": it is a
// failure that says how far it went, on both delivery paths.
TEST_F(WebhookFixture, InterruptedFaultARunCutAtTheTimeLimitIsAFailure) {
  WebhookTimings cut;
  cut.max_sequence = 0ms;  // every send after the first is past the limit
  auto b = make(cut);
  EXPECT_EQ(run(call("poke", 5), b),
            (DispatchOutcome{"d-1", "interrompu après 1/5 envois", false, DispatchStatus::Rejected}));
  EXPECT_EQ(run(call("boost", 5), b),
            (DispatchOutcome{"d-1", "interrompu après 1/5 envois", false, DispatchStatus::Rejected}));
  EXPECT_EQ(mod.requests().size(), 2u);
}

TEST_F(WebhookFixture, RefusesPathsThatLeaveTheModAndUnknownActions) {
  auto c = call("seg");
  c.params = boost::json::object{{"p", ".."}};
  EXPECT_EQ(run(c), (DispatchOutcome{"d-1", "chemin de requête refusé /x/.. : segment « . » ou « .. »", false,
                                     DispatchStatus::Rejected}));
  EXPECT_EQ(run(call("nope")),
            (DispatchOutcome{"d-1", "aucun webhook pour l'action nope", false, DispatchStatus::Unsupported}));
  EXPECT_TRUE(mod.requests().empty());
  // A value is encoded, so escapes in it never make a dot segment.
  c.params = boost::json::object{{"p", "%2E%2E"}};
  EXPECT_TRUE(run(c).ok);
  EXPECT_EQ(targets(), (std::vector<std::string>{"/x/%252E%252E"}));
}

TEST_F(WebhookFixture, TrackedDeliveryFollowsAWaitingActionWithTheSameRequestId) {
  boost_waits = 2;
  auto c = call("boost");
  c.event_context.nick = "Bob";
  EXPECT_EQ(run(c), (DispatchOutcome{"d-1", "en attente du jeu : ATTENTE file pleine", true, DispatchStatus::Queued}));
  auto result = results.result(0);
  EXPECT_EQ(result.at("status").as_string(), "applied");
  EXPECT_EQ(result.at("message").as_string(), "fait pour de bon");
  auto asked = targets();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "/boost?rid=d-1.0&who=Bob");
  EXPECT_EQ(asked[1], asked[0]);
  EXPECT_EQ(asked[2], asked[0]);

  // Three sends, two of which wait.
  boost_waits = 2;
  EXPECT_EQ(run(call("boost", 3)),
            (DispatchOutcome{"d-1", "2 envoi(s) en attente du jeu", true, DispatchStatus::Queued}));
  ASSERT_TRUE(test::wait_until([&] { return results.events().size() == 3; }));
  // The two waiting sends settle on their own, in whichever order the game answers them.
  std::vector<std::string> settled;
  for (std::size_t i = 1; i < 3; ++i) {
    settled.emplace_back(results.events()[i].at("result").at("message").as_string());
  }
  std::ranges::sort(settled);
  EXPECT_EQ(settled,
            (std::vector<std::string>{"fait pour de bon (envoi 1 sur 3)", "fait pour de bon (envoi 2 sur 3)"}));
}

TEST_F(WebhookFixture, LiveStopEndsFollowUpsAndRemovalEndsThemSilently) {
  boost_waits = 1000000;
  EXPECT_EQ(run(call("boost", 1, "gift", 1)).status, DispatchStatus::Queued);
  bridge->on_zeza_generation(2);
  EXPECT_EQ(results.result(0).at("message").as_string(),
            "suivi arrêté : séquence annulée (live arrêté) (l'action peut encore se faire dans le jeu)");
  EXPECT_EQ(run(call("boost", 1, "gift", 1)).message, "séquence annulée (live arrêté)");
  EXPECT_EQ(run(call("boost", 1, "test")).status, DispatchStatus::Queued);
  bridge->shutdown();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(results.events().size(), 1u);
  EXPECT_EQ(run(call("boost", 1, "test")).message, "action annulée (jeu retiré)");
}

TEST_F(WebhookFixture, AtMost64RequestsAwaitTheGame) {
  boost_waits = 1000000;
  WebhookTimings slow;
  slow.first_delay = 30s;
  auto b = make(slow);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(run(call("boost", 1, "test"), b).status, DispatchStatus::Queued) << i;
  EXPECT_EQ(
      run(call("boost", 1, "test"), b),
      (DispatchOutcome{"d-1", "trop d'actions en attente dans le jeu, réessayez", false, DispatchStatus::NotReady}));
  // Removal ends the waiting follow-ups without a report.
  b->shutdown();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(results.events().empty());
}

TEST_F(WebhookFixture, UnreachableModTripsTheBackOff) {
  std::uint16_t closed = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
    closed = a.local_endpoint().port();
  }
  std::string base = fmt::format("http://127.0.0.1:{}", closed);
  auto gone = *webhook_transport_from_catalog(test::catalog_from(webhook_catalog(base)), base);
  EXPECT_EQ(run(call("poke"), gone),
            (DispatchOutcome{"d-1", "mod injoignable (connexion refusée)", false, DispatchStatus::NotReady}));
  EXPECT_EQ(run(call("poke"), gone),
            (DispatchOutcome{"d-1", "mod injoignable (nouvel essai dans 5 s)", false, DispatchStatus::NotReady}));
  EXPECT_EQ(gone->reachable(), orchestrator::Reachability::Unreachable);
}

}  // namespace
}  // namespace trovalen::bridges
