#include "custom_games/webhook_delivery.h"

#include "async/runtime.h"
#include "bridges/fixtures_test.h"
#include "custom_games/transport.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace trovalen::custom_games {
namespace {

using namespace std::chrono_literals;
using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;
using testing::FakeHttpServer;

using bridges::test::call;

// A receiver that answers what `answers` says, send after send (the last answer repeats).
struct Receiver {
  FakeHttpServer server;
  std::mutex mutex;
  std::vector<FakeHttpResponse> answers{FakeHttpResponse::text("ok")};
  std::size_t served = 0;

  Receiver() {
    server.route("*", "/hook", [this](const FakeHttpRequest&) {
      std::lock_guard lock(mutex);
      const std::size_t at = std::min(served++, answers.size() - 1);
      return answers[at];
    });
  }
  void answer(std::vector<FakeHttpResponse> next) {
    std::lock_guard lock(mutex);
    answers = std::move(next);
    served = 0;
  }
  static FakeHttpResponse status(int s) { return FakeHttpResponse::text("", s); }
  static FakeHttpResponse late(std::chrono::milliseconds delay) {
    auto r = FakeHttpResponse::text("ok");
    r.header_delay = delay;
    return r;
  }
};

struct WebhookFixture : ::testing::Test {
  Receiver receiver;
  // Declared before the runtime, so destroyed after it: a delivery that settles while the
  // fixture goes still finds its results.
  bridges::test::Results results;
  async::Runtime runtime;
  async::CancellationToken app;
  std::shared_ptr<TransportServices> services = make_services(2s);

  std::shared_ptr<TransportServices> make_services(std::chrono::milliseconds request_limit) {
    auto options = webhook_client_options();
    options.total_timeout = request_limit;
    // A name that resolves to this PC, as a hostile name server would make it.
    options.host_overrides.push_back(net::HostOverride{"rebind.zeza.invalid", {"127.0.0.1"}, std::nullopt});
    auto s = std::make_shared<TransportServices>();
    s->webhooks = http_webhook_sender(*net::HttpClient::create(options), 4);
    s->emitter = results.emitter;
    s->webhook_timings.request_wait = 3s;  // a loaded test machine never makes a quick answer slow
    s->webhook_timings.first_retry = 20ms;
    s->webhook_timings.second_retry = 20ms;
    return s;
  }

  // Every send ends before the runtime that awaits it goes.
  void TearDown() override {
    app.cancel();
    EXPECT_TRUE(bridges::test::wait_until(
        [this] { return !services->webhooks || services->webhooks->sends_in_flight_for_testing() == 0; }));
  }

  std::string url(std::string_view host = "127.0.0.1") const {
    return fmt::format("http://{}:{}/hook", host, receiver.server.port());
  }

  CustomGame game(std::string address, WebhookMethod method = WebhookMethod::get, bool imported = false) {
    CustomGame g{"custom-h", "Hooks", std::nullopt, {}, std::nullopt, imported};
    g.actions.push_back({"hook", "Hook", WebhookAction{method, std::move(address), std::nullopt}});
    return g;
  }

  DispatchOutcome run(const std::shared_ptr<CustomGameTransport>& t, BridgeCall c) {
    auto op = [](std::shared_ptr<CustomGameTransport> t, BridgeCall c) -> boost::asio::awaitable<DispatchOutcome> {
      co_return co_await t->dispatch(c);
    };
    return runtime.run_blocking(op(t, std::move(c)));
  }
  DispatchOutcome run(CustomGame g, BridgeCall c) {
    return run(std::make_shared<CustomGameTransport>(std::move(g), app, services), std::move(c));
  }
};

TEST_F(WebhookFixture, EachSendCarriesItsOwnDeliveryId) {
  auto c = call("hook", 3);
  EXPECT_EQ(run(game(url(), WebhookMethod::post), c), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  const auto requests = receiver.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  std::set<std::string> ids;
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Accept-Language"), "fr-FR,fr;q=0.9,en;q=0.8");
    const auto id = r.header("x-trovalen-delivery-id").value_or("");
    EXPECT_EQ(id.size(), 36u);
    ids.insert(id);
    EXPECT_EQ(boost::json::parse(r.body).at("trigger").as_string(), "gift");
  }
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(WebhookFixture, AnswersByStatusClass) {
  struct Case {
    std::vector<FakeHttpResponse> answers;
    std::uint32_t count;
    DispatchOutcome expected;
    std::size_t requests;
  };
  const Case cases[] = {
      {{Receiver::status(204)}, 1, {"d-1", "", true, DispatchStatus::Applied}, 1},
      // A redirect is never followed: the hook answered 302, one request.
      {{FakeHttpResponse::redirect(302, "http://127.0.0.1:1/elsewhere")},
       1,
       {"d-1", "le webhook a répondu HTTP 302", false, DispatchStatus::Rejected},
       1},
      {{Receiver::status(200), Receiver::status(200), Receiver::status(404)},
       5,
       {"d-1", "le webhook a répondu HTTP 404 (après 2 envoi(s))", false, DispatchStatus::Rejected},
       3},
      // The first answer is judged; the delivery goes on with its retries on its own.
      {{Receiver::status(503), Receiver::status(503), Receiver::status(200)},
       1,
       {"d-1", "le webhook a répondu HTTP 503", false, DispatchStatus::Rejected},
       3},
  };
  for (const auto& c : cases) {
    receiver.answer(c.answers);
    const auto before = receiver.server.requests().size();
    EXPECT_EQ(run(game(url()), call("hook", c.count)), c.expected);
    EXPECT_TRUE(receiver.server.wait_for_requests(before + c.requests, 5s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receiver.server.requests().size(), before + c.requests) << c.expected.message;
  }
  // The three attempts of the last delivery carried one delivery id.
  const auto requests = receiver.server.requests();
  const auto last = requests.size() - 1;
  EXPECT_EQ(requests[last].header("x-trovalen-delivery-id"), requests[last - 2].header("x-trovalen-delivery-id"));
}

TEST_F(WebhookFixture, UnreachableHooksAreNotReadyAfterThreeAttempts) {
  testing::LogCapture logs;
  const std::string closed = fmt::format("http://127.0.0.1:{}/hook", testing::UnacceptingListener().port());
  auto outcome = run(game(closed), call("hook", 1, "test"));
  EXPECT_EQ(outcome.status, DispatchStatus::NotReady);
  EXPECT_TRUE(outcome.message.starts_with("webhook injoignable")) << outcome.message;
  ASSERT_TRUE(bridges::test::wait_until([&] { return !logs.find(spdlog::level::warn, "(3 essai(s))").empty(); }));
  EXPECT_NE(logs.find(spdlog::level::warn, "(3 essai(s))")[0].message.find("[dispatch d-1"), std::string::npos);
}

TEST_F(WebhookFixture, SlowHooksAreQueuedAndTheirFinalOutcomeFollows) {
  testing::LogCapture logs;
  services->webhook_timings.request_wait = 300ms;
  receiver.answer({Receiver::late(1500ms)});
  auto c = call("hook", 1, "gift");
  c.dispatch_id = "d-slow";
  EXPECT_EQ(run(game(url()), c),
            (DispatchOutcome{"d-slow", "envoyé, le serveur répond lentement", true, DispatchStatus::Queued}));
  const auto final = results.result();
  EXPECT_EQ(final.at("id").as_string(), "d-slow");
  EXPECT_EQ(final.at("status").as_string(), "applied");
  EXPECT_FALSE(logs.find(spdlog::level::info, "[dispatch d-slow").empty());

  // A slow hook that finally refuses says so.
  receiver.answer({[] {
    auto r = Receiver::status(410);
    r.header_delay = 1500ms;
    return r;
  }()});
  c.dispatch_id = "d-gone";
  EXPECT_EQ(run(game(url()), c).status, DispatchStatus::Queued);
  const auto gone = results.result(1);
  EXPECT_EQ(gone.at("id").as_string(), "d-gone");
  EXPECT_EQ(gone.at("message").as_string(), "le webhook a répondu HTTP 410");
  EXPECT_FALSE(gone.at("ok").as_bool());
}

TEST_F(WebhookFixture, SilentHooksInTestModeEndAtTheSenderLimit) {
  services = make_services(300ms);
  receiver.answer({Receiver::late(5s)});
  EXPECT_EQ(run(game(url()), call("hook", 1, "test")),
            (DispatchOutcome{"d-1", "envoyé, sans réponse (le webhook n'a pas répondu en 300 ms)", true,
                             DispatchStatus::Applied}));
  EXPECT_EQ(receiver.server.requests().size(), 1u);  // a time-out is not tried again
}

TEST_F(WebhookFixture, AFullLimiterGivesUpAtTheTimeLimit) {
  services = make_services(6s);
  services->webhook_timings.request_wait = 5ms;
  // Room for 32 sends on a loaded machine, well before the deliveries' answers come.
  services->time_limit = 1200ms;
  receiver.answer({Receiver::late(5s)});
  auto t = std::make_shared<CustomGameTransport>(game(url()), app, services);
  const auto started = std::chrono::steady_clock::now();
  auto outcome = run(t, call("hook", 40));
  // 32 deliveries hold every place; the 33rd send is given up at the limit, not after their 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_EQ(outcome, (DispatchOutcome{"d-1", "interrompu après 32/40 envois", false, DispatchStatus::Rejected}));
  // A run that cannot start a single send says why.
  EXPECT_EQ(run(t, call("hook", 1)), (DispatchOutcome{"d-1", "trop de webhooks en cours pour ce jeu, réessayez", false,
                                                      DispatchStatus::Rejected}));
}

// A run of 10,000 sends cut at the time limit was reported applied, "interrompu après n/10000
// envois": the rule's action was not done. It is a failure that says how many were sent.
TEST_F(WebhookFixture, InterruptedFaultARunCutAtTheTimeLimitIsAFailure) {
  services->time_limit = 150ms;
  const auto outcome = run(game(url()), call("hook", 10000));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.status, DispatchStatus::Rejected);
  EXPECT_TRUE(outcome.message.starts_with("interrompu après ")) << outcome.message;
  EXPECT_TRUE(outcome.message.ends_with("/10000 envois")) << outcome.message;
  const std::size_t sent = std::stoul(outcome.message.substr(std::string_view("interrompu après ").size()));
  EXPECT_GE(sent, 1u);
  EXPECT_LT(sent, 10000u);
  EXPECT_TRUE(bridges::test::wait_until([&] { return receiver.server.requests().size() >= sent; }));
}

TEST_F(WebhookFixture, StoppingTheLiveCancelsAWaitingRun) {
  receiver.answer({Receiver::late(3s)});
  services->webhook_timings.request_wait = 5s;
  auto t = std::make_shared<CustomGameTransport>(game(url()), app, services);
  auto waiting = std::async(std::launch::async, [&] { return run(t, call("hook", 1, "gift", 1)); });
  ASSERT_TRUE(receiver.server.wait_for_requests(1, 5s));
  t->on_zeza_generation(2);
  EXPECT_EQ(waiting.get(), (DispatchOutcome{"d-1", "séquence annulée (live arrêté)", false, DispatchStatus::Rejected}));
}

TEST_F(WebhookFixture, ImportedGamesConnectOnlyWhereTheUserAgreed) {
  struct Case {
    std::string host;
    bool imported;
    bool delivered;
  };
  const Case cases[] = {
      {"127.0.0.1", true, true},             // loopback named as such, confirmed at import
      {"localhost", true, true},             //
      {"rebind.zeza.invalid", false, true},  // the streamer's own game goes where its name leads
      {"rebind.zeza.invalid", true, false},  // an imported one never reaches this PC through a name
  };
  for (const auto& c : cases) {
    const auto before = receiver.server.requests().size();
    auto outcome = run(game(url(c.host), WebhookMethod::get, c.imported), call("hook", 1, "test"));
    EXPECT_EQ(outcome.ok, c.delivered) << c.host << " " << outcome.message;
    EXPECT_EQ(receiver.server.requests().size(), before + (c.delivered ? 1 : 0)) << c.host;
    if (!c.delivered) {
      EXPECT_EQ(outcome,
                (DispatchOutcome{"d-1", "adresse locale refusée pour un jeu importé (rebind.zeza.invalid → 127.0.0.1)",
                                 false, DispatchStatus::NotReady}));
    }
  }
}

TEST_F(WebhookFixture, BadAddressesAndMissingSender) {
  auto g = game("http://{pseudo}.example/hook");
  EXPECT_EQ(run(g, call("hook")),
            (DispatchOutcome{"d-1", "adresse du webhook invalide", false, DispatchStatus::Rejected}));
  services->webhooks = nullptr;
  EXPECT_EQ(run(game(url()), call("hook", 1, "test")),
            (DispatchOutcome{"d-1", "webhooks indisponibles", false, DispatchStatus::NotReady}));
  EXPECT_EQ(webhook_timeout_text(10s), "le webhook n'a pas répondu en 10 s");
  EXPECT_EQ(webhook_timeout_text(1500ms), "le webhook n'a pas répondu en 1500 ms");
}

}  // namespace
}  // namespace trovalen::custom_games
