#include "tiktok/castwell_adapter.h"

#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "core/messages_gift.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/log_capture.h"
#include "tiktok/test_records.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace trovalen::tiktok {
namespace {

namespace asio = boost::asio;
namespace cw = castwell;
using namespace std::chrono_literals;
using cw::testing::FakeWebcastPeer;
using cw::testing::message_entry;
using cw::testing::messages_frame;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeWebcastServerOptions;
using Gift = ZezaEventKind::Gift;

constexpr std::string_view kRoomAnswer =
    R"({"data":{"status":2,"title":"Live","user_count":5,"stats":{"like_count":12,"total_user":40},)"
    R"("id_str":"7123","owner":{"id_str":"9"}}})";

std::string gift_payload(std::int64_t id, std::int32_t repeat, bool end, std::int64_t group) {
  cw::WebcastGiftMessage m;
  m.common.emplace() = testing::common(id, 1'700'000'000'000);
  m.user.emplace() = testing::user(42, "Léa");
  m.gift_id = 5655;
  m.repeat_count = repeat;
  m.repeat_end = end ? 1 : 0;
  m.group_id = group;
  cw::GiftDetails& details = m.details.emplace();
  details.name = "Rose";
  details.gift_type = 1;
  details.diamond_count = 1;
  return cw::wire::encode(m);
}

std::string chat_payload(std::string text) {
  cw::WebcastChatMessage m;
  m.common.emplace() = testing::common(500, 1'700'000'000'000);
  m.user.emplace() = testing::user(43, "Zoé");
  m.text = std::move(text);
  return cw::wire::encode(m);
}

// Waits until `count` items are in the channel (or the time is up) and takes them all.
std::vector<ZezaItem> take(const ZezaChannel& channel, std::size_t count, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (channel.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  std::vector<ZezaItem> out;
  while (auto item = channel.try_receive()) {
    out.push_back(std::move(*item));
  }
  return out;
}

std::string describe(const std::vector<ZezaItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    out += zeza_event_kind_tag(item.event.kind);
    if (const auto* gift = item.event.kind.get_if<Gift>()) {
      out += std::to_string(gift->count) + (gift->streak_finished ? "F" : "");
    }
    if (item.event.source_id && item.event.source_id->find(':') != std::string::npos) {
      out += item.event.source_id->substr(item.event.source_id->find(':'));
    }
  }
  return out;
}

asio::awaitable<void> run_source(std::shared_ptr<ZezaSource> source, std::string name, ZezaChannel events,
                                 async::CancellationToken stop, std::shared_ptr<std::promise<ConnectResult>> done) {
  auto result = co_await async::run_until_cancelled(stop, source->connect(std::move(name), std::move(events)));
  done->set_value(result ? std::move(*result) : ConnectResult(std::unexpected(AdapterError(std::string("cancelled")))));
}

class AdapterTest : public ::testing::Test {
 protected:
  explicit AdapterTest(FakeWebcastServerOptions options = {}) : peer(std::move(options)) {
    peer.set_room_answer(FakeHttpResponse::text(std::string(kRoomAnswer), 200, "application/json"));
  }

  std::shared_ptr<AdapterShared> make_shared_state(AdapterTimings timings = quick()) {
    AdapterSettings settings;
    settings.timings = timings;
    settings.sign_api_base = peer.http().url("/");
    settings.network = peer.network();
    return std::make_shared<AdapterShared>(std::move(settings));
  }

  static AdapterTimings quick() {
    AdapterTimings timings;
    timings.signing_spacing = 0ms;
    return timings;
  }

  struct Attempt {
    std::future<ConnectResult> result;
    async::CancellationToken stop;
  };

  Attempt start(std::shared_ptr<ZezaSource> source, std::string name = "@streamer") {
    auto done = std::make_shared<std::promise<ConnectResult>>();
    Attempt attempt{done->get_future(), async::CancellationToken()};
    runtime.spawn(run_source(std::move(source), std::move(name), events, attempt.stop, done));
    return attempt;
  }

  ConnectResult run(std::shared_ptr<ZezaSource> source, std::string name = "@streamer") {
    Attempt attempt = start(std::move(source), std::move(name));
    if (attempt.result.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the attempt did not end";
      attempt.stop.cancel();
    }
    return attempt.result.get();
  }

  std::shared_ptr<ZezaSource> source(std::shared_ptr<AdapterShared> shared, std::string key = "key-123") {
    return std::make_shared<AdapterSource>(SecretText(std::move(key)), std::move(shared));
  }

  FakeWebcastPeer peer;
  // One thread: a run is cancelled from its own executor's context, as the live task does.
  async::Runtime runtime{async::RuntimeOptions{.io_threads = 1}};
  ZezaChannel events{512};
};

TEST_F(AdapterTest, FullAttemptDeliversConvertedEvents) {
  auto shared = make_shared_state();
  auto adapter = source(shared);
  Attempt attempt = start(adapter, " @streamer");
  ASSERT_TRUE(peer.server().wait_for_connections(1, 10s));
  auto first = take(events, 1);
  ASSERT_EQ(describe(first), "connected");
  EXPECT_EQ(current_room_id(*shared, "@@streamer"), "7123");
  EXPECT_FALSE(current_room_id(*shared, "Streamer"));

  cw::WebcastRoomUserSeqMessage seq;
  seq.viewer_count = 12;
  seq.viewer_total = 40;
  peer.server().push(messages_frame({
      message_entry("WebcastChatMessage", chat_payload("bonjour")),
      message_entry("WebcastGiftMessage", gift_payload(601, 1, false, 7)),
      message_entry("WebcastGiftMessage", gift_payload(602, 2, false, 7)),
      message_entry("WebcastGiftMessage", gift_payload(603, 2, true, 7)),
      message_entry("WebcastRoomUserSeqMessage", cw::wire::encode(seq)),
  }));
  const auto items = take(events, 6);
  EXPECT_EQ(describe(items), "chat gift1 gift2 gift2F room_stats viewer_total");
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].event.user->nick, "Zoé");
  EXPECT_EQ(items[1].group_id, 7u);
  EXPECT_EQ(items[3].event.source_id, "603");

  // The platform ends the connection: the Disconnected event ends the run with success.
  peer.server().close();
  ASSERT_EQ(attempt.result.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(attempt.result.get());
  EXPECT_EQ(describe(take(events, 1)), "disconnected");
  EXPECT_FALSE(current_room_id(*shared, "streamer"));
  EXPECT_EQ(adapter->lost_events(), 0u);

  // What went over the wire: the signing request with the key, the signed WebSocket address with
  // the service's cookies.
  const auto signs = peer.requests_to(cw::testing::sign_connect_path());
  ASSERT_EQ(signs.size(), 1u);
  EXPECT_EQ(signs[0].header("X-Api-Key"), "key-123");
  const auto handshake = peer.server().handshakes().at(0);
  EXPECT_NE(handshake.target.find("&room_id=7123&version_code=270000"), std::string::npos) << handshake.target;
  EXPECT_EQ(handshake.values("cookie"), std::vector<std::string>{"ttwid=abc; tt-target-idc=eu1"});
  // The look-ups go without the removed query parameter.
  const auto lookups = peer.requests_to(cw::testing::user_lookup_path());
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].target.find("?version_code="), std::string::npos) << lookups[0].target;
  EXPECT_EQ(lookups[0].target.find("&version_code="), std::string::npos) << lookups[0].target;
}

TEST_F(AdapterTest, FailureClasses) {
  auto failure = [&](auto prepare) {
    prepare();
    auto result = run(source(make_shared_state()));
    EXPECT_FALSE(result);
    return result ? AdapterError(std::string("succeeded")) : result.error();
  };

  const AdapterError offline = failure([&] {
    peer.set_user_answer(FakeHttpResponse::text(cw::testing::user_answer_json("7123", 4), 200, "application/json"));
  });
  ASSERT_TRUE(offline.retry_later());
  EXPECT_EQ(*offline.retry_later(), (RetryLater{"@streamer n'est pas en live pour le moment", 10s, true}));

  const AdapterError unknown = failure([&] {
    peer.set_user_answer(FakeHttpResponse::text(R"({"message":"user_not_found"})", 200, "application/json"));
  });
  EXPECT_EQ(unknown, AdapterError(std::string("compte TikTok @streamer introuvable")));
  peer.set_user_answer(FakeHttpResponse::text(cw::testing::user_answer_json(), 200, "application/json"));

  const AdapterError limited = failure([&] {
    FakeHttpResponse answer = FakeHttpResponse::text("", 429);
    answer.headers = {{"Retry-After", "30"}};
    peer.set_connect_answer(answer);
  });
  ASSERT_TRUE(limited.retry_later());
  EXPECT_EQ(*limited.retry_later(),
            (RetryLater{"Limite de connexions EulerStream atteinte, réessayez dans 30 s", 30s, false}));

  const AdapterError refused = failure([&] {
    peer.set_connect_answer(FakeHttpResponse::text(R"({"message":"bad\u0007 key"})", 403, "application/json"));
  });
  EXPECT_EQ(refused.text(),
            "connexion à TikTok impossible pour @streamer : clé EulerStream refusée (HTTP 403 : bad key)");
  EXPECT_FALSE(refused.retry_later());
  peer.set_connect_response(peer.default_connect_response());

  const AdapterError no_room = failure([&] { peer.set_room_answer(FakeHttpResponse::text("gone", 404)); });
  EXPECT_EQ(no_room.text(), "connexion à TikTok impossible pour @streamer : TikTok a refusé la demande");
  EXPECT_FALSE(no_room.network_failure()) << "TikTok answered";

  EXPECT_EQ(run(source(make_shared_state()), " @@ ").error().text(), "no TikTok username configured");
}

TEST_F(AdapterTest, SigningSpacingHoldsAcrossRuns) {
  AdapterTimings timings;
  timings.signing_spacing = 20s;
  auto shared = make_shared_state(timings);
  peer.set_user_answer(FakeHttpResponse::text(cw::testing::user_answer_json(), 200, "application/json"));
  peer.set_connect_answer(FakeHttpResponse::text("down", 500));
  auto first = run(source(shared));
  EXPECT_EQ(first.error().text(), "connexion à TikTok impossible pour @streamer : EulerStream a répondu HTTP 500");
  auto second = run(source(shared));
  ASSERT_TRUE(second.error().retry_later());
  EXPECT_FALSE(second.error().retry_later()->offline);
  EXPECT_GE(second.error().retry_later()->after, 19s);
  EXPECT_TRUE(second.error().text().starts_with("Nouvelle connexion EulerStream possible dans "));
  EXPECT_TRUE(second.error().text().ends_with(" s (20 s minimum entre deux connexions)"));
  EXPECT_EQ(peer.requests_to(cw::testing::sign_connect_path()).size(), 1u);
}

TEST_F(AdapterTest, SlowConnectionTimesOutAndExpiredCombosStillGoOut) {
  AdapterTimings timings = quick();
  timings.combo_timeout = 100ms;
  timings.connect_deadline = 400ms;
  auto shared = make_shared_state(timings);
  auto adapter = source(shared);

  // A first run leaves a streak open when the live drops right after its first part.
  Attempt attempt = start(adapter);
  ASSERT_TRUE(peer.server().wait_for_connections(1, 10s));
  peer.server().push(messages_frame({message_entry("WebcastGiftMessage", gift_payload(601, 3, false, 7))}));
  peer.server().close();
  ASSERT_EQ(attempt.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(describe(take(events, 3)), "connected gift3 disconnected");
  ASSERT_EQ(shared->state().combos.active.size(), 1u);

  // The next connection of the same live hangs at signing: the streak is closed meanwhile, then
  // the run gives up without waiting for the request.
  FakeHttpResponse slow = FakeHttpResponse::text("late", 200);
  slow.header_delay = 1500ms;
  peer.set_connect_answer(slow);
  const auto started = std::chrono::steady_clock::now();
  auto result = run(adapter);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(result.error().text(), "connexion à TikTok trop longue pour @streamer");
  const auto flushed = take(events, 1);
  EXPECT_EQ(describe(flushed), "gift3F:fin");
  EXPECT_TRUE(shared->state().combos.active.empty());
}

TEST_F(AdapterTest, CombosLastAsLongAsTheLive) {
  AdapterTimings timings = quick();
  timings.combo_timeout = 10s;
  auto shared = make_shared_state(timings);
  auto adapter = source(shared);
  Attempt attempt = start(adapter);
  ASSERT_TRUE(peer.server().wait_for_connections(1, 10s));
  peer.server().push(messages_frame({message_entry("WebcastGiftMessage", gift_payload(601, 3, false, 7))}));
  peer.server().close();
  ASSERT_EQ(attempt.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(describe(take(events, 3)), "connected gift3 disconnected");
  ASSERT_EQ(shared->state().combos.active.size(), 1u);

  // Same live: the streak goes on across the reconnection and ends once, with no time-out close.
  Attempt again = start(adapter);
  ASSERT_TRUE(peer.server().wait_for_connections(2, 10s));
  EXPECT_EQ(describe(take(events, 1)), "connected");
  peer.server().push(messages_frame({message_entry("WebcastGiftMessage", gift_payload(602, 5, true, 7))}));
  EXPECT_EQ(describe(take(events, 1)), "gift5F");
  peer.server().close();
  ASSERT_EQ(again.result.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(shared->state().combos.active.empty());

  // After reset_zeza, or for another account, a run starts without the old streaks.
  const ComboKey left_over{"42", 5655, 9};
  auto run_with_left_over = [&](std::string name) {
    // No run holds the state now. The streak's deadline is far: it is not closed meanwhile.
    shared->state().combos.active[left_over] = ActiveCombo{ZezaEvent{}, std::chrono::steady_clock::now() + 1h, 0};
    const std::size_t connections = peer.server().connection_count();
    Attempt next = start(adapter, std::move(name));
    EXPECT_TRUE(peer.server().wait_for_connections(connections + 1, 10s));
    next.stop.cancel();
    EXPECT_EQ(next.result.wait_for(10s), std::future_status::ready);
    (void)take(events, 1, 100ms);
    return shared->state().combos.active.contains(left_over);
  };
  EXPECT_TRUE(run_with_left_over("streamer"));
  adapter->reset_zeza();
  EXPECT_FALSE(run_with_left_over("streamer"));
  EXPECT_TRUE(run_with_left_over("streamer"));
  EXPECT_FALSE(run_with_left_over("@autre"));
}

TEST_F(AdapterTest, CancelEndsTheRunPromptly) {
  auto shared = make_shared_state();
  Attempt attempt = start(source(shared));
  ASSERT_TRUE(peer.server().wait_for_connections(1, 10s));
  ASSERT_EQ(describe(take(events, 1)), "connected");
  const auto started = std::chrono::steady_clock::now();
  attempt.stop.cancel();
  ASSERT_EQ(attempt.result.wait_for(5s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(attempt.result.get().error().text(), "cancelled");
  EXPECT_TRUE(peer.server().wait_for_closed(1, 5s));  // the client's connection is gone
  EXPECT_FALSE(current_room_id(*shared, "streamer"));

  // Cancelled while the signing request hangs: the request is abandoned at once.
  FakeHttpResponse slow = FakeHttpResponse::text("late", 200);
  slow.header_delay = 1500ms;
  peer.set_connect_answer(slow);
  Attempt signing = start(source(shared));
  ASSERT_TRUE(peer.http().wait_for_requests(peer.http().requests().size() + 3, 10s));
  std::this_thread::sleep_for(100ms);
  const auto cancelled_at = std::chrono::steady_clock::now();
  signing.stop.cancel();
  ASSERT_EQ(signing.result.wait_for(5s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
}

TEST_F(AdapterTest, RunsTakeTurns) {
  auto shared = make_shared_state();
  Attempt first = start(source(shared));
  ASSERT_TRUE(peer.server().wait_for_connections(1, 10s));
  Attempt second = start(source(shared));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(peer.requests_to(cw::testing::sign_connect_path()).size(), 1u);  // waiting for the first
  peer.server().close();
  ASSERT_EQ(first.result.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(peer.server().wait_for_connections(2, 10s));
  EXPECT_EQ(peer.requests_to(cw::testing::sign_connect_path()).size(), 2u);
  second.stop.cancel();
  ASSERT_EQ(second.result.wait_for(10s), std::future_status::ready);
}

TEST_F(AdapterTest, SimulatedGifts) {
  SimulationRequest request;
  request.viewer_id = "7";
  request.viewer_nick = " Sim\u200b";  // cleaned as a real viewer's nick is
  request.gift_name = "Rose";
  request.gift_id = 5655;
  request.group_id = 3;
  request.gap_ms = 100;
  request.events = 3;
  request.diamonds = 1;
  request.count_each = 0;
  request.streakable = false;
  request.finished_each = false;
  AdapterTimings timings;
  timings.simulation_tail = 200ms;
  const auto started = std::chrono::steady_clock::now();
  auto result = run(std::make_shared<SimulatedSource>(request, timings));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_TRUE(result);
  const auto items = take(events, 4);
  ASSERT_EQ(describe(items), "gift1F gift1F gift1F disconnected");
  for (const auto& item : items) {
    EXPECT_TRUE(item.event.simulated);
  }
  const std::string& id0 = *items[0].event.source_id;
  EXPECT_TRUE(id0.starts_with("sim-") && id0.ends_with("-0")) << id0;
  EXPECT_EQ(id0.substr(0, id0.size() - 1) + "2", *items[2].event.source_id);
  EXPECT_EQ(items[1].group_id, 3u);
  EXPECT_EQ(items[0].event.user->nick, "Sim");
}

TEST(AdapterNamesTest, UserNamesAndSources) {
  EXPECT_EQ(normalize_user_name("  @@lea "), "lea");
  EXPECT_EQ(normalize_user_name("@ word"), " word");
  EXPECT_EQ(normalize_user_name(" \t@@ "), "");
  EXPECT_EQ(normalize_user_name(" @ \t@"), " \t@");  // not trimmed again
}

TEST(AdapterFailureTest, FailureTable) {
  SignOutcomeSlot slot;
  auto text = [&](cw::ClientError error, SignOutcome::Variant outcome = {}) {
    slot.record(std::move(outcome));
    AdapterError mapped = connect_failure_error("lea", error, slot);
    EXPECT_TRUE(slot.take().empty());  // always emptied
    return mapped;
  };
  for (auto error :
       {cw::ClientError::RoomIdMissing, cw::ClientError::ZezaRoomFieldMissing, cw::ClientError::HostNotOnline}) {
    const AdapterError mapped = text(error, SignOutcome::Message{"ignored"});
    ASSERT_TRUE(mapped.retry_later());
    EXPECT_EQ(mapped.retry_later()->after, 10s);
    EXPECT_TRUE(mapped.retry_later()->offline);
  }
  EXPECT_EQ(text(cw::ClientError::UserNotFound, SignOutcome::Cooldown{3}).text(), "compte TikTok @lea introuvable");
  EXPECT_EQ(text(cw::ClientError::WebSocketConnectFailed).text(),
            "connexion au direct de @lea refusée par TikTok (websocket)");
  EXPECT_EQ(text(cw::ClientError::InvalidWebSocketHost).text(),
            "connexion au direct de @lea refusée par TikTok (websocket)");
  EXPECT_EQ(text(cw::ClientError::UrlSigningFailed).text(),
            "connexion à TikTok impossible pour @lea : signature de la connexion refusée");
  EXPECT_EQ(text(cw::ClientError::UrlSigningFailed, SignOutcome::Cooldown{15}).text(),
            "Nouvelle connexion EulerStream possible dans 15 s (20 s minimum entre deux connexions)");
  EXPECT_EQ(text(cw::ClientError::UrlSigningFailed, SignOutcome::RateLimited{5}).retry_later()->after, 5s);
  EXPECT_EQ(text(cw::ClientError::UrlSigningFailed, SignOutcome::Message{"x"}).text(),
            "connexion à TikTok impossible pour @lea : x");

  // The webcast client's own messages are English: none reaches the streamer.
  for (auto error : {cw::ClientError::HttpRequestFailed, cw::ClientError::JsonParseFailed,
                     cw::ClientError::PushFrameReadFailed, cw::ClientError::HeaderNotReceived}) {
    const std::string mapped = text(error).text();
    EXPECT_EQ(mapped.find(cw::client_error_message(error)), std::string::npos) << mapped;
    EXPECT_TRUE(mapped.starts_with("connexion à TikTok impossible pour @lea : ")) << mapped;
  }
  // A look-up without any answer carries the network failure for the page to word.
  slot.record({});
  const AdapterError unanswered =
      connect_failure_error("lea", cw::ClientError::HttpRequestFailed, slot, net::NetworkFailure::offline);
  EXPECT_EQ(unanswered.network_failure(), net::NetworkFailure::offline);
  EXPECT_EQ(unanswered.text(), "connexion à TikTok impossible pour @lea : pas de réponse de TikTok");
}

// Without internet the live showed "HTTP request failed": the look-up that got no answer now
// tells the live task that TikTok could not be reached, and how.
TEST_F(AdapterTest, ALookUpWithoutAnswerIsANetworkFailure) {
  const std::uint16_t closed_port = trovalen::testing::closed_loopback_port();
  AdapterSettings settings;
  settings.timings = quick();
  settings.sign_api_base = peer.http().url("/");
  settings.network = peer.network();
  settings.network.site_root = "http://127.0.0.1:" + std::to_string(closed_port);
  auto result = run(source(std::make_shared<AdapterShared>(std::move(settings))));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().network_failure(), net::NetworkFailure::unreachable);
  EXPECT_EQ(result.error().text(), "connexion à TikTok impossible pour @streamer : pas de réponse de TikTok");
  EXPECT_TRUE(peer.requests_to(cw::testing::sign_connect_path()).empty()) << "nothing signed";
}

class RefusedUpgradeTest : public AdapterTest {
 protected:
  RefusedUpgradeTest() : AdapterTest(FakeWebcastServerOptions{.refuse_upgrade_status = 403}) {}
};

TEST_F(RefusedUpgradeTest, WebSocketRefusal) {
  auto result = run(source(make_shared_state()));
  EXPECT_EQ(result.error().text(), "connexion au direct de @streamer refusée par TikTok (websocket)");
}

TEST_F(AdapterTest, SourcesTakeTheKeyOfTheCurrentSettings) {
  auto shared = make_shared_state();
  AppSettings settings;
  settings.sign_api_key = SecretText(" \t ");
  SettingsStore store("/nonexistent/settings.json", settings, nullptr, false);
  auto blank = make_zeza_source(store, shared);
  Attempt attempt = start(blank);
  ASSERT_TRUE(peer.server().wait_for_connections(1, 10s));
  attempt.stop.cancel();
  ASSERT_EQ(attempt.result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(blank->lost_events(), 0u);

  SettingsStore keyed("/nonexistent/settings.json", AppSettings{std::nullopt, SecretText("k-9")}, nullptr, false);
  Attempt with_key = start(make_zeza_source(keyed, shared));
  ASSERT_TRUE(peer.server().wait_for_connections(2, 10s));
  with_key.stop.cancel();
  ASSERT_EQ(with_key.result.wait_for(10s), std::future_status::ready);

  const auto signs = peer.requests_to(cw::testing::sign_connect_path());
  ASSERT_EQ(signs.size(), 2u);
  EXPECT_FALSE(signs[0].header("X-Api-Key"));
  EXPECT_EQ(signs[1].header("X-Api-Key"), "k-9");
}

TEST(AdapterDefaultsTest, TimingsAndAddresses) {
  AdapterShared shared;
  EXPECT_EQ(shared.settings().timings.idle_period, 60s);
  EXPECT_EQ(shared.settings().timings.connect_deadline, 30s);
  EXPECT_EQ(shared.settings().timings.signing_spacing, 20s);
  EXPECT_EQ(shared.settings().timings.combo_timeout, 1500ms);
  EXPECT_EQ(shared.settings().sign_api_base, "https://tiktok.eulerstream.com/");
  EXPECT_FALSE(shared.settings().network.loopback_test_mode);
}

}  // namespace
}  // namespace trovalen::tiktok
