#include "tiktok/eulerstream.h"

#include "async/runtime.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/scoped_trust_store.h"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::tiktok {
namespace {

namespace cw = castwell;
using cw::testing::FakeWebcastPeer;
using trovalen::testing::FakeHttpResponse;
using namespace std::chrono_literals;

boost::urls::url_view url(std::string_view text) { return *boost::urls::parse_absolute_uri(text); }

// ----- the pieces ----------------------------------------------------------------------------------

TEST(EulerStreamTest, SigningClockKeepsRequestsApart) {
  SigningClock clock;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  EXPECT_FALSE(clock.begin(t0, 20s));
  EXPECT_EQ(clock.begin(t0 + 5200ms, 20s), 15u);
  EXPECT_EQ(clock.begin(t0 + 19999ms, 20s), 1u);
  EXPECT_FALSE(clock.begin(t0 + 20s, 20s));  // exactly 20 s later: sent, and it counts
  EXPECT_EQ(clock.begin(t0 + 21s, 20s), 19u);
}

TEST(EulerStreamTest, CookiesFromTheServiceHeader) {
  struct Case {
    std::string header;
    std::string cookie_header;  // empty: no cookie at all
  };
  const std::vector<Case> cases = {
      {"a=1; Path=/; HttpOnly, b=2; a=3", "b=2; a=3; tt-target-idc=useast1a"},
      {"ttwid=x; tt-target-idc=eu-ttp2", "ttwid=x; tt-target-idc=eu-ttp2"},
      {" Name = v ; DOMAIN=.tiktok.com; max-age=5; Secure=1;SameSite=None; priority=High; expires=Thu",
       "Name=v; tt-target-idc=useast1a"},
      {"=v; x; bad name=1; ok=a\"b; q=a b", "ok=a\"b; tt-target-idc=useast1a"},
      {"a=1; q=é", ""},  // not visible ASCII: no cookie at all
      {"a=1\x01", ""},
      {"path=/; , ;", ""},
      {"\ta=\t1", "a=1; tt-target-idc=useast1a"},
  };
  for (const auto& c : cases) {
    const auto cookies = parse_tt_cookies(c.header);
    EXPECT_EQ(cookies.empty() ? std::string() : cookie_header_value(cookies), c.cookie_header) << c.header;
  }
  EXPECT_EQ(parse_tt_cookies("A=1; a=2").size(), 2u);  // names keep their case
}

TEST(EulerStreamTest, RateLimitWait) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t wait;
  };
  const std::vector<Case> cases = {
      {{{"Retry-After", "2"}}, 5},
      {{{"retry-after", "7200"}}, 3600},
      {{{"retry-after", "+30"}}, 30},
      {{{"retry-after", "Wed, 21 Oct 2025 07:28:00 GMT"}}, 60},
      {{{"retry-after", "soon"}, {"RateLimit-Reset", "12"}}, 12},
      {{{"ratelimit-reset", "-4"}}, 60},
      {{{"retry-after", "99999999999999999999999"}}, 60},
      {{}, 60},
  };
  for (const auto& c : cases) {
    net::HttpHeaders headers;
    for (const auto& [name, value] : c.headers) headers.add(name, value);
    EXPECT_EQ(rate_limit_wait(headers), c.wait) << (c.headers.empty() ? "" : c.headers.front().second);
  }
}

TEST(EulerStreamTest, RefusalTexts) {
  const std::string long_message(300, 'm');
  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {403, R"({"message":"bad key"})", "clé EulerStream refusée (HTTP 403 : bad key)"},
      {401, "", "clé EulerStream refusée (HTTP 401)"},
      {500, "<html>oops</html>", "EulerStream a répondu HTTP 500"},
      {204, "", "EulerStream a répondu HTTP 204"},
      {502, R"({"message":"a\u0000b\u0085c\u007f\n"})", "EulerStream a répondu HTTP 502 : abc"},
      {500, R"({"message":"\u0001\u0002\u009f"})", "EulerStream a répondu HTTP 500"},
      {500, R"({"message":42})", "EulerStream a répondu HTTP 500"},
      {400, R"({"message":")" + long_message + "\"}", "EulerStream a répondu HTTP 400 : " + std::string(160, 'm')},
      {400, R"({"message":"ééé"})", "EulerStream a répondu HTTP 400 : ééé"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_text(c.status, c.body), c.text) << c.body;
  }
}

TEST(EulerStreamTest, EndpointAndWebSocketChecks) {
  const auto base = url("https://tiktok.eulerstream.com/");
  struct Endpoint {
    std::string address;
    std::optional<std::string> error;
  };
  const std::vector<Endpoint> endpoints = {
      {"https://tiktok.eulerstream.com/webcast/rooms/1/connect?x=1", std::nullopt},
      {"https://TikTok.EulerStream.com:443/a", std::nullopt},
      {"https://user:pw@tiktok.eulerstream.com/a", "identifiants refusés"},
      {"https://tiktok.eulerstream.com:8443/a", "point d'accès non autorisé : https://tiktok.eulerstream.com:8443"},
      {"http://tiktok.eulerstream.com/a", "point d'accès non autorisé : http://tiktok.eulerstream.com"},
      {"https://evil.example/a", "point d'accès non autorisé : https://evil.example"},
      {"http://127.0.0.1:8080/a", "point d'accès non autorisé : http://127.0.0.1:8080"},
  };
  for (const auto& e : endpoints) {
    auto checked = check_signing_endpoint(url(e.address), base, false);
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error()), e.error) << e.address;
  }
  // The loopback test mode admits the local base only.
  const auto local = url("http://127.0.0.1:8080/");
  EXPECT_TRUE(check_signing_endpoint(url("http://127.0.0.1:8080/webcast/rooms/1/connect"), local, true));
  EXPECT_FALSE(check_signing_endpoint(url("http://127.0.0.1:8081/x"), local, true));
  EXPECT_FALSE(check_signing_endpoint(url("http://127.0.0.1:8080/x"), local, false));

  struct Socket {
    std::string address;
    std::optional<std::string> error;
  };
  const std::vector<Socket> sockets = {
      {"wss://webcast5-ws-web-lf.tiktok.com/webcast/im/push/v2/", std::nullopt},
      {"wss://push.TIKTOKV.com:443/ws", std::nullopt},
      {"wss://a.b.eulerstream.com/ws", std::nullopt},
      {"wss://tiktok.com/ws", "serveur websocket TikTok non autorisé : tiktok.com"},
      {"ws://webcast.tiktok.com/ws", "serveur websocket TikTok non autorisé : webcast.tiktok.com"},
      {"wss://webcast.tiktok.com:8443/ws", "serveur websocket TikTok non autorisé : webcast.tiktok.com"},
      {"wss://u:p@webcast.tiktok.com/ws", "serveur websocket TikTok non autorisé : webcast.tiktok.com"},
      {"wss://webcast.tiktok.com.evil.example/ws",
       "serveur websocket TikTok non autorisé : webcast.tiktok.com.evil.example"},
      {"wss://eviltiktok.com/ws", "serveur websocket TikTok non autorisé : eviltiktok.com"},
      {"wss://127.0.0.1/ws", "serveur websocket TikTok non autorisé : 127.0.0.1"},
      {"file:/x", "serveur websocket TikTok non autorisé : ?"},
  };
  for (const auto& s : sockets) {
    auto checked = check_websocket_host(url(s.address), false);
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error()), s.error) << s.address;
  }
  EXPECT_TRUE(check_websocket_host(url("ws://127.0.0.1:9000/ws"), true));
  EXPECT_FALSE(check_websocket_host(url("ws://127.0.0.2:9000/ws"), true));
}

TEST(EulerStreamTest, WebSocketQuery) {
  const std::string agent = "Mozilla/5.0 (X) A/1";
  const std::string fixed_tail =
      "aid=1988&app_language=en&app_name=tiktok_web&browser_platform=Win32&browser_language=en-US&browser_name="
      "Mozilla&browser_online=true&cookie_enabled=true&tz_name=Europe%2FParis&device_platform=web&identity=audience&"
      "zeza_id=12&sup_ws_ds_opt=1&update_version_code=2.0.0&version_code=180800&client_enter=1&ws_direct=1&did_rule=3&"
      "webcast_language=en&screen_height=1080&screen_width=1920&heartbeat_duration=10000&resp_content_type=protobuf&"
      "history_comment_count=6&browser_version=5.0%20%28X%29%20A%2F1&room_id=42";
  EXPECT_EQ(websocket_query({}, "42", agent), fixed_tail);

  // Route parameters first (sorted, empty ones dropped); a fixed key keeps its fixed value there
  // and is not repeated later.
  const cw::wire::StringMap routes = {{"wrss", "w 1"}, {"version_code", "999"}, {"empty", ""}, {"aid", "7"}};
  const std::string query = websocket_query(routes, "42", agent);
  EXPECT_TRUE(query.starts_with("aid=1988&version_code=180800&wrss=w%201&app_language=en&")) << query;
  EXPECT_EQ(query.find("&version_code="), query.find("&version_code=180800"));
  EXPECT_EQ(query.find("&version_code=", query.find("&version_code=") + 1), std::string::npos);
  EXPECT_EQ(query.find("empty"), std::string::npos);
}

// ----- against the fake service ----------------------------------------------------------------------

class SignerAgainstFake : public ::testing::Test {
 protected:
  SignerOptions options(std::chrono::steady_clock::duration spacing = 0s) {
    SignerOptions o;
    o.api_base = peer.http().url("/");
    o.api_key = SecretText("key-123");
    o.spacing = spacing;
    o.loopback_test_mode = true;
    // Generous: a loaded machine can be slow over TLS under the sanitizers.
    o.connect_timeout = 15s;
    o.request_timeout = 15s;
    return o;
  }

  std::expected<cw::ConnectionData, cw::ClientError> fetch(const SignerOptions& o, std::string room = "7123") {
    auto config = build_signer_config(o, runtime.blocking_pool());
    EXPECT_TRUE(config) << (config ? "" : config.error());
    return runtime.run_blocking(fetch_signed_websocket(*config, clock, slot, std::move(room)));
  }

  // Fetches with a fresh spacing and returns what the slot holds.
  SignOutcome outcome_of(FakeHttpResponse answer) {
    peer.set_connect_answer(std::move(answer));
    SigningClock fresh;
    auto config = build_signer_config(options(), runtime.blocking_pool());
    auto result = runtime.run_blocking(fetch_signed_websocket(*config, fresh, slot, "7123"));
    EXPECT_FALSE(result);
    if (!result) {
      EXPECT_EQ(result.error(), cw::ClientError::UrlSigningFailed);
    }
    return slot.take();
  }

  FakeWebcastPeer peer;
  async::Runtime runtime;
  SigningClock clock;
  SignOutcomeSlot slot;
};

TEST_F(SignerAgainstFake, SignsTheRoomConnection) {
  auto data = fetch(options());
  ASSERT_TRUE(data);
  EXPECT_TRUE(slot.take().empty());
  EXPECT_EQ(data->cookies, "ttwid=abc; tt-target-idc=eu1");
  EXPECT_EQ(data->timeout, 12s);
  const std::string address(data->websocket_url.buffer());
  EXPECT_TRUE(address.starts_with(peer.server().ws_url(cw::testing::kFakePushPath) + "?wrss=w-1&aid=1988&")) << address;
  EXPECT_TRUE(address.ends_with("&room_id=7123&version_code=270000")) << address;

  const auto requests = peer.requests_to(cw::testing::sign_connect_path());
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests.front();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target,
            "/webcast/rooms/7123/connect?client=castwell-client&user_agent=Mozilla%2F5.0+%28Windows+NT+10.0%3B+Win64%"
            "3B+x64%29+AppleWebKit%2F537.36+%28KHTML%2C+like+Gecko%29+Chrome%2F89.0.4389.90+Safari%2F537.36&platform="
            "web&client_enter=true");
  EXPECT_EQ(request.header("X-Api-Key"), "key-123");
  EXPECT_EQ(request.header("Accept"), "application/x-protobuf, application/json");
  EXPECT_FALSE(request.header("User-Agent"));
  EXPECT_FALSE(request.header("Cookie"));

  // Without a key, no key header; a blank key counts as none.
  SignerOptions keyless = options();
  keyless.api_key = SecretText("");
  ASSERT_TRUE(fetch(keyless));
  keyless.api_key.reset();
  ASSERT_TRUE(fetch(keyless));
  const auto later = peer.requests_to(cw::testing::sign_connect_path());
  ASSERT_EQ(later.size(), 3u);
  EXPECT_FALSE(later[1].header("X-Api-Key"));
  EXPECT_FALSE(later[2].header("X-Api-Key"));
}

TEST_F(SignerAgainstFake, EveryAnswerClass) {
  auto with_headers = [](int status, std::vector<std::pair<std::string, std::string>> headers, std::string body = {}) {
    FakeHttpResponse answer = FakeHttpResponse::text(std::move(body), status, "application/json");
    answer.headers = std::move(headers);
    return answer;
  };
  using RateLimited = SignOutcome::RateLimited;
  using Message = SignOutcome::Message;
  EXPECT_EQ(outcome_of(with_headers(429, {{"Retry-After", "2"}})).value, SignOutcome::Variant(RateLimited{5}));
  EXPECT_EQ(outcome_of(with_headers(429, {{"ratelimit-reset", "120"}})).value, SignOutcome::Variant(RateLimited{120}));
  EXPECT_EQ(outcome_of(with_headers(429, {})).value, SignOutcome::Variant(RateLimited{60}));
  EXPECT_EQ(outcome_of(with_headers(401, {}, R"({"message":"bad key"})")).value,
            SignOutcome::Variant(Message{"clé EulerStream refusée (HTTP 401 : bad key)"}));
  EXPECT_EQ(outcome_of(with_headers(403, {}, R"({"message":"bad key"})")).value,
            SignOutcome::Variant(Message{"clé EulerStream refusée (HTTP 403 : bad key)"}));
  EXPECT_EQ(outcome_of(with_headers(500, {}, "upstream down")).value,
            SignOutcome::Variant(Message{"EulerStream a répondu HTTP 500"}));
  EXPECT_EQ(outcome_of(with_headers(302, {{"Location", "https://elsewhere.example/"}})).value,
            SignOutcome::Variant(Message{"EulerStream a répondu HTTP 302"}));
  EXPECT_EQ(outcome_of(with_headers(200, {})).value,
            SignOutcome::Variant(Message{"EulerStream a répondu sans données (TikTok a peut-être refusé la requête)"}));
  EXPECT_EQ(outcome_of(with_headers(200, {}, "\xFF\xFF\xFF")).value,
            SignOutcome::Variant(Message{"réponse EulerStream illisible"}));

  FakeHttpResponse huge;
  huge.generated_body_bytes = 2 * 1024 * 1024 + 1;
  EXPECT_EQ(outcome_of(huge).value, SignOutcome::Variant(Message{"réponse EulerStream trop volumineuse"}));
  huge.chunked = true;  // no size announced: stopped while reading
  EXPECT_EQ(outcome_of(huge).value, SignOutcome::Variant(Message{"réponse EulerStream trop volumineuse"}));
  // An oversized body never hides what the status says: a rate limit keeps its wait, a refused key
  // its text (without the service's words, which were not read).
  for (bool chunked : {false, true}) {
    FakeHttpResponse limited = huge;
    limited.chunked = chunked;
    limited.status = 429;
    limited.headers = {{"Retry-After", "30"}};
    EXPECT_EQ(outcome_of(limited).value, SignOutcome::Variant(RateLimited{30})) << chunked;
    FakeHttpResponse refused = huge;
    refused.chunked = chunked;
    refused.status = 403;
    EXPECT_EQ(outcome_of(refused).value, SignOutcome::Variant(Message{"clé EulerStream refusée (HTTP 403)"}))
        << chunked;
  }

  // What the answer must carry.
  const cw::WebcastResponse good = peer.default_connect_response();
  auto answer_with = [&](auto change, std::string_view cookies = cw::testing::kFakeTtCookies) {
    cw::WebcastResponse response = good;
    change(response);
    peer.set_connect_response(response, cookies);
    SigningClock fresh;
    auto config = build_signer_config(options(), runtime.blocking_pool());
    EXPECT_FALSE(runtime.run_blocking(fetch_signed_websocket(*config, fresh, slot, "7123")));
    const SignOutcome taken = slot.take();
    const auto* message = std::get_if<Message>(&taken.value);
    return message != nullptr ? message->text : std::string("?");
  };
  auto same = [](cw::WebcastResponse&) {};
  EXPECT_EQ(answer_with(same, ""), "EulerStream n'a pas fourni les cookies TikTok");
  EXPECT_EQ(answer_with(same, "Path=/; HttpOnly"), "EulerStream n'a pas fourni les cookies TikTok");
  EXPECT_EQ(answer_with([](auto& r) { r.socket_url.clear(); }),
            "TikTok n'a pas fourni de serveur websocket (live terminé ?)");
  EXPECT_EQ(answer_with([](auto& r) { r.cursor.clear(); }), "TikTok n'a pas fourni de curseur de connexion");
  EXPECT_EQ(answer_with([](auto& r) { r.socket_params.clear(); }), "TikTok n'a pas fourni les paramètres de connexion");
  EXPECT_EQ(answer_with([&](auto& r) { r.socket_url += "?"; }), "serveur websocket TikTok invalide");
  EXPECT_EQ(answer_with([&](auto& r) { r.socket_url += "#f"; }), "serveur websocket TikTok invalide");
  EXPECT_EQ(answer_with([](auto& r) { r.socket_url = "not a url"; }), "serveur websocket TikTok invalide");
  EXPECT_EQ(answer_with([](auto& r) { r.socket_url = "wss://push.evil.example/ws"; }),
            "serveur websocket TikTok non autorisé : push.evil.example");
}

TEST_F(SignerAgainstFake, SpacingAndRoomIdChecksComeFirst) {
  SignerOptions spaced = options(20s);
  // A room id with a letter fails without contacting the service, and still counts.
  auto bad = fetch(spaced, "71a3");
  ASSERT_FALSE(bad);
  EXPECT_EQ(slot.take().value, SignOutcome::Variant(SignOutcome::Message{"identifiant de live TikTok invalide"}));
  auto empty = fetch(options(), "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(slot.take().value, SignOutcome::Variant(SignOutcome::Message{"identifiant de live TikTok invalide"}));
  auto soon = fetch(spaced);
  ASSERT_FALSE(soon);
  const SignOutcome cooldown = slot.take();
  ASSERT_TRUE(std::holds_alternative<SignOutcome::Cooldown>(cooldown.value));
  EXPECT_GE(std::get<SignOutcome::Cooldown>(cooldown.value).seconds, 19u);
  EXPECT_TRUE(peer.requests_to(cw::testing::sign_connect_path()).empty());
}

TEST_F(SignerAgainstFake, TransportFailures) {
  // Nothing listens: the connection cannot be made.
  SignerOptions refused = options();
  {
    FakeWebcastPeer gone;
    refused.api_base = gone.http().url("/");
  }
  ASSERT_FALSE(fetch(refused));
  EXPECT_EQ(slot.take().value,
            SignOutcome::Variant(SignOutcome::Message{"EulerStream injoignable (connexion impossible)"}));

  FakeHttpResponse slow = FakeHttpResponse::text("late");
  slow.header_delay = 1500ms;
  peer.set_connect_answer(slow);
  SignerOptions impatient = options();
  impatient.request_timeout = 300ms;
  ASSERT_FALSE(fetch(impatient));
  EXPECT_EQ(slot.take().value, SignOutcome::Variant(SignOutcome::Message{"EulerStream ne répond pas (délai dépassé)"}));
}

// The webcast client trusts the operating system's store; the signer keeps the carried roots.
TEST_F(SignerAgainstFake, TheSignerTrustsOnlyTheCarriedRoots) {
  trovalen::testing::FakeHttpServerOptions tls;
  tls.tls = true;
  trovalen::testing::FakeHttpServer service(tls);
  SignerOptions secure = options();
  secure.api_base = service.url("/");
  trovalen::testing::ScopedSystemTrustStore store(service.root_pem());
  ASSERT_FALSE(fetch(secure));
  EXPECT_EQ(slot.take().value,
            SignOutcome::Variant(SignOutcome::Message{"EulerStream injoignable (connexion impossible)"}));

  secure.extra_root_pem_for_testing = service.root_pem();
  ASSERT_FALSE(fetch(secure));
  EXPECT_EQ(slot.take().value, SignOutcome::Variant(SignOutcome::Message{"EulerStream a répondu HTTP 404"}));
}

TEST(EulerStreamConfigTest, ApiBaseIsChecked) {
  async::Runtime runtime;
  SignerOptions options;
  options.api_base = "https://tiktok.eulerstream.com:8443/";
  auto refused = build_signer_config(options, runtime.blocking_pool());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "point d'accès non autorisé : https://tiktok.eulerstream.com:8443");
  options.api_base = std::string(sign_protocol::kApiBase);
  EXPECT_TRUE(build_signer_config(options, runtime.blocking_pool()));
}

}  // namespace
}  // namespace trovalen::tiktok
