#include "overlay/gate.h"

#include "fakes/log_capture.h"
#include "overlay/deployment.h"
#include "overlay/link_code.h"
#include "overlay/router.h"
#include "overlay/test_support.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace trovalen::overlay {
namespace {

using testing::HeaderList;
using testing::TestServer;

// Placeholders in the table: {P} the port, {C} the code, {W} a wrong code of the same length.
std::string fill(std::string text, const std::string& port, const std::string& code) {
  std::string wrong(40, '0');
  for (auto [marker, value] : {std::pair<std::string, std::string>{"{P}", port}, {"{C}", code}, {"{W}", wrong}}) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) text.replace(at, 3, value);
  }
  return text;
}

struct GateCase {
  std::string name;
  std::string method;
  std::string target;
  HeaderList headers;  // Host defaults to 127.0.0.1:{P} unless given
  int status;
  std::string reason;  // empty: the request passes the gate
};

TEST(RequestGate, AnswersEveryRequestOfTheTableThroughARealSocket) {
  TestServer server;
  std::string port = std::to_string(server.port);
  std::string code = server.code();
  const std::string ws_upgrade = "websocket";
  std::vector<GateCase> cases = {
      {"page through the link", "GET", "/k/{C}/o/w/abc", {}, 200, ""},
      {"page with query", "GET", "/k/{C}/o/w/abc?apercu=1", {}, 200, ""},
      {"HEAD page", "HEAD", "/k/{C}/o/w/abc", {}, 200, ""},
      {"wrong code", "GET", "/k/{W}/o/w/abc", {}, 404, "code"},
      {"code with nothing after it", "GET", "/k/{C}", {}, 404, "code"},
      {"empty code", "GET", "/k//o/w/abc", {}, 404, "code"},
      {"capital K is no prefix", "GET", "/K/{C}/o/w/abc", {}, 404, "code"},
      {"page from a linked page", "GET", "/o/w/abc", {{"Referer", "http://127.0.0.1:{P}/k/{C}/o/w/abc"}}, 200, ""},
      {"media from a linked page",
       "GET",
       "/o/media/x.png",
       {{"Host", "localhost:{P}"}, {"Referer", "http://localhost:{P}/k/{C}/o/w/abc"}},
       404,
       ""},
      {"referer host differs from Host",
       "GET",
       "/o/media/x.png",
       {{"Host", "localhost:{P}"}, {"Referer", "http://127.0.0.1:{P}/k/{C}/o/w/abc"}},
       404,
       "code"},
      {"referer with a wrong code",
       "GET",
       "/o/w/abc",
       {{"Referer", "http://127.0.0.1:{P}/k/{W}/o/w/abc"}},
       404,
       "code"},
      {"page without code", "GET", "/o/w/abc", {}, 404, "code"},
      {"ping is public", "GET", "/o/ping", {}, 200, ""},
      {"assets are public", "GET", "/o/assets/watchdog.js", {}, 200, ""},
      {"team badges are public", "GET", "/o/team-badge/1", {}, 404, ""},
      {"asset with a foreign origin", "GET", "/o/assets/watchdog.js", {{"Origin", "https://evil.example"}}, 200, ""},
      {"host without port", "GET", "/o/ping", {{"Host", "127.0.0.1"}}, 403, "host"},
      {"LAN address", "GET", "/o/ping", {{"Host", "192.168.1.5:{P}"}}, 403, "host"},
      {"host in capitals", "GET", "/o/ping", {{"Host", " LOCALHOST:{P} "}}, 200, ""},
      {"IPv6 loopback host", "GET", "/o/ping", {{"Host", "[::1]:{P}"}}, 200, ""},
      {"link name host", "GET", "/o/ping", {{"Host", "localtest.me:{P}"}}, 200, ""},
      {"POST", "POST", "/k/{C}/o/w/abc", {}, 403, "method"},
      {"socket through the link",
       "GET",
       "/k/{C}/o/w/abc/ws",
       {{"Origin", "http://127.0.0.1:{P}"},
        {"Upgrade", ws_upgrade},
        {"Connection", "Upgrade"},
        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
        {"Sec-WebSocket-Version", "13"}},
       101,
       ""},
      {"socket without origin", "GET", "/k/{C}/o/w/abc/ws", {}, 403, "origin"},
      {"socket with the code only in its referer",
       "GET",
       "/o/w/abc/ws",
       {{"Origin", "http://127.0.0.1:{P}"}, {"Referer", "http://127.0.0.1:{P}/k/{C}/o/w/abc"}},
       404,
       "code"},
      {"foreign origin on a page", "GET", "/k/{C}/o/w/abc", {{"Origin", "http://evil.example:{P}"}}, 403, "origin"},
      {"null origin", "GET", "/k/{C}/o/w/abc", {{"Origin", "null"}}, 403, "origin"},
      {"cross-site stream", "GET", "/k/{C}/o/w/abc/events", {{"Sec-Fetch-Site", "cross-site"}}, 403, "fetch-site"},
      {"same-origin stream", "GET", "/k/{C}/o/w/abc/events", {{"Sec-Fetch-Site", "same-origin"}}, 200, ""},
      {"framed by the application",
       "GET",
       "/k/{C}/o/w/abc",
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "iframe"}, {"Referer", "trovalen://localhost/x.html"}},
       200,
       ""},
      {"page framed by the hosted site",
       "GET",
       "/k/{C}/o/w/abc",
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "iframe"}, {"Referer", "https://overlays.trovalen.app/v"}},
       200,
       ""},
      {"media framed by the hosted site",
       "GET",
       "/k/{C}/o/media/x.png",
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "iframe"}, {"Referer", "https://overlays.trovalen.app/v"}},
       403,
       "frame"},
      {"framed without referer",
       "GET",
       "/k/{C}/o/w/abc",
       {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Dest", "iframe"}},
       403,
       "frame"},
      {"framed by another site",
       "GET",
       "/k/{C}/o/w/abc",
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "iframe"}, {"Referer", "https://evil.example/"}},
       403,
       "frame"},
      {"LAN host and wrong code", "GET", "/k/{W}/o/w/abc", {{"Host", "10.0.0.2:{P}"}}, 403, "host,code"},
      // The raw path is classified and routed as received: dot segments never turn a public path
      // into a protected route.
      {"dot segments after a public prefix", "GET", "/o/team-badge/x/../../kb/events", {}, 404, ""},
      {"encoded dot segments in assets", "GET", "/o/assets/..%2Fassets%2Fwatchdog.js", {}, 404, ""},
      {"dot segments inside the link", "GET", "/k/{C}/o/w/x/../../kb/events", {}, 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderList headers;
    bool has_host = false;
    for (const auto& [name, value] : c.headers) {
      headers.emplace_back(name, fill(value, port, code));
      has_host = has_host || name == "Host";
    }
    if (!has_host) headers.insert(headers.begin(), {"Host", server.host()});
    std::size_t before = server.context.refusals->recent().size();
    testing::RawResponse response;
    if (c.status == 101) {
      testing::RawConnection connection(server.port, c.method, fill(c.target, port, code), headers);
      ASSERT_TRUE(connection.read_until("\r\n\r\n"));
      response.head = connection.received();
      response.status = std::stoi(response.head.substr(9, 3));
    } else {
      response = testing::http_request(server.port, c.method, fill(c.target, port, code), headers);
    }
    EXPECT_EQ(response.status, c.status);
    auto refusals = server.context.refusals->recent();
    if (c.reason.empty()) {
      EXPECT_EQ(refusals.size(), before) << "refused: " << (refusals.empty() ? "" : refusals.back().reason);
      if (c.status != 101) {
        EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
      }
    } else {
      ASSERT_FALSE(refusals.empty());
      EXPECT_EQ(refusals.back().reason, c.reason);
      EXPECT_EQ(response.header("X-Content-Type-Options"), std::nullopt);
      EXPECT_TRUE(response.body.empty());
      EXPECT_EQ(refusals.back().path.find(code), std::string::npos);
    }
  }
}

TEST(RequestGate, TwoHostHeadersAreAnsweredAsMalformed) {
  TestServer server;
  std::string page = "/k/" + server.code() + "/o/w/abc";
  std::string foreign = fmt::format("evil.example:{}", server.port);
  // Whichever comes first, and whatever the case of the name: neither Host decides.
  for (const HeaderList& hosts :
       {HeaderList{{"Host", server.host()}, {"Host", foreign}}, HeaderList{{"Host", foreign}, {"Host", server.host()}},
        HeaderList{{"Host", server.host()}, {"host", server.host()}}}) {
    auto answer = testing::http_request(server.port, "GET", page, hosts);
    EXPECT_EQ(answer.status, 400) << hosts[0].second << " " << hosts[1].second;
    EXPECT_TRUE(answer.body.empty());
  }
  EXPECT_TRUE(server.context.refusals->recent().empty());
  EXPECT_EQ(testing::http_get(server, page).status, 200);
}

TEST(RequestGate, NeverLogsOrRecordsTheCodeWhereverItStands) {
  TestServer server;
  std::string code = server.code();
  trovalen::testing::LogCapture logs;
  auto lan = HeaderList{{"Host", fmt::format("10.0.0.2:{}", server.port)}};
  (void)testing::http_request(server.port, "GET", "/k/" + code + "/o/w/abc", lan);
  (void)testing::http_request(server.port, "GET", "/o/w/page-" + code + "/events", lan);
  (void)testing::http_request(server.port, "GET", "/k/" + code, lan);
  auto records = server.context.refusals->recent();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].path, "/k/…/o/w/abc");
  EXPECT_EQ(records[1].path, "/o/w/page-…/events");
  EXPECT_EQ(records[2].path, "/k/…");
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find(code), std::string::npos) << line.message;
  EXPECT_FALSE(logs.find(spdlog::level::warn, "overlay server: request refused").empty());
}

// One local client refused in a loop wrote a warning per request (1.2 MB/s): now one line per
// reason per second, carrying how many were folded into it; the diagnostics still see each one.
TEST(RequestGate, AFloodOfRefusalsLogsOneLinePerReasonPerSecond) {
  TestServer server;
  trovalen::testing::LogCapture logs;
  auto lan = HeaderList{{"Host", fmt::format("10.0.0.2:{}", server.port)}};
  auto lines_with = [&](std::string_view text) { return logs.find(spdlog::level::warn, text); };
  for (int i = 0; i < 200; ++i) (void)testing::http_request(server.port, "GET", "/o/ping", lan);
  for (int i = 0; i < 20; ++i) (void)testing::http_get(server, "/o/w/abc");
  EXPECT_EQ(lines_with("reason=host").size(), 1u);
  EXPECT_EQ(lines_with("reason=code").size(), 1u);
  EXPECT_EQ(lines_with("folded=").size(), 0u);
  EXPECT_EQ(server.context.refusals->recent().size(), RefusalLog::kCapacity);

  server.clock->advance(999);
  (void)testing::http_request(server.port, "GET", "/o/ping", lan);
  EXPECT_EQ(lines_with("reason=host").size(), 1u);
  server.clock->advance(1);
  (void)testing::http_request(server.port, "GET", "/o/ping", lan);
  auto host_lines = lines_with("reason=host");
  ASSERT_EQ(host_lines.size(), 2u);
  EXPECT_EQ(host_lines[1].message, "overlay server: request refused path=/o/ping reason=host folded=200");
  // A clock set back opens a new second at once.
  server.clock->set(server.clock->now_ms() - 5000);
  (void)testing::http_get(server, "/o/w/abc");
  ASSERT_EQ(lines_with("reason=code").size(), 2u);
  EXPECT_NE(lines_with("reason=code")[1].message.find("folded=19"), std::string::npos);
}

TEST(RequestGate, HardensPassingAnswersAndRewritesTheConnectSource) {
  TestServer server;
  auto page = testing::http_get(server, "/k/" + server.code() + "/o/top/gifteur");
  ASSERT_EQ(page.status, 200);
  auto policy = page.header("Content-Security-Policy");
  ASSERT_TRUE(policy);
  EXPECT_NE(policy->find(fmt::format("connect-src 'self' ws://127.0.0.1:{};", server.port)), std::string::npos);
  EXPECT_EQ(page.header("Referrer-Policy"), "same-origin");
  EXPECT_EQ(page.header("Cache-Control"), "no-cache");
  auto missing = testing::http_get(server, "/o/assets/nothing.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Introuvable.");
  EXPECT_EQ(missing.header("Cache-Control"), "no-store");  // the handler's own is kept
  EXPECT_EQ(missing.header("Content-Security-Policy"),
            "default-src 'none'; img-src 'self' data:; style-src 'self'; font-src 'self'; frame-ancestors 'self'");
}

TEST(RequestGate, TheMakersSiteComesFromItsSetting) {
  LinkCode code;
  std::string link = "/k/" + code.load();
  auto framed_from = [&](std::string_view referer, std::string path, const GateOrigins& origins) {
    Request request;
    request.method = "GET";
    request.target = link + path;
    request.headers.add("Host", "127.0.0.1:17910");
    request.headers.add("Sec-Fetch-Site", "cross-site");
    request.headers.add("Sec-Fetch-Dest", "iframe");
    request.headers.add("Referer", std::string(referer));
    return evaluate_gate(request, 17910, code, origins).pass;
  };
  auto moved = gate_origins_for("https://Overlays.Example.net:8443/partage//");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->maker, "https://overlays.example.net:8443");
  EXPECT_TRUE(framed_from("https://overlays.example.net:8443/v/1", "/o/w/abc", *moved));
  EXPECT_FALSE(framed_from("https://overlays.example.net:8443/v/1", "/o/media/x.png", *moved));
  EXPECT_FALSE(framed_from("https://overlays.trovalen.app/v", "/o/w/abc", *moved));
  EXPECT_TRUE(framed_from("https://overlays.trovalen.app/v", "/o/w/abc", default_gate_origins()));
  // Only an https address with a host names the maker's site.
  for (std::string_view bad : {"http://overlays.example.net", "overlays.example.net", "", "https://"}) {
    EXPECT_FALSE(gate_origins_for(bad)) << bad;
  }
}

// The in-app preview of the overlay diagnostic was refused (403, frame): the application's page
// scheme sends no Referer to an http address. Its web views send this run's key instead; frames
// from other sites stay refused.
TEST(RequestGate, TheApplicationsWebViewsAreKnownByTheirKey) {
  const std::string key(32, 'k');
  LinkCode code;
  GateOrigins origins = default_gate_origins();
  origins.app_view_key = key;
  auto framed = [&](std::optional<std::string> sent, const GateOrigins& with) {
    Request request;
    request.method = "GET";
    request.target = "/k/" + code.load() + "/o/top/gifteur?apercu=1&diag=1";
    request.headers.add("Host", "127.0.0.1:17910");
    request.headers.add("Sec-Fetch-Site", "cross-site");
    request.headers.add("Sec-Fetch-Dest", "iframe");
    if (sent) request.headers.add(std::string(kAppViewHeader), *sent);
    return evaluate_gate(request, 17910, code, with);
  };
  EXPECT_TRUE(framed(key, origins).pass);
  struct Refused {
    const char* name;
    std::optional<std::string> sent;
  };
  for (const Refused& c : {Refused{"no key", std::nullopt}, Refused{"another key", std::string(32, 'j')},
                           Refused{"the key cut short", key.substr(1)}, Refused{"empty", std::string()}}) {
    SCOPED_TRACE(c.name);
    auto verdict = framed(c.sent, origins);
    EXPECT_FALSE(verdict.pass);
    EXPECT_EQ(verdict.reasons, std::vector<std::string_view>{"frame"});
  }
  // A server that was given no key admits no framed request by an empty one.
  EXPECT_FALSE(framed(std::string(), default_gate_origins()).pass);

  // The key stays out of what a refusal leaves behind (the log line, the diagnostics' record).
  trovalen::testing::LogCapture logs;
  Request carried;
  carried.method = "POST";
  carried.target = "/o/ping";
  carried.headers.add("Host", "127.0.0.1:17910");
  carried.headers.add(std::string(kAppViewHeader), key);
  auto verdict = evaluate_gate(carried, 17910, code, origins);
  ASSERT_FALSE(verdict.pass);
  log_refusal(carried, verdict);
  ASSERT_FALSE(logs.lines().empty());
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find(key), std::string::npos) << line.message;
  EXPECT_EQ(boost::json::serialize(refusal_to_json(make_refusal(carried, verdict, 1))).find(key), std::string::npos);
}

// The overlay diagnostic told a fresh install that an old link without the code was still in use:
// it counted the refusals of the program's own previews (gift pictures asked without the code).
// A refusal of a request that carries this run's key of the application's web views is logged
// but left out of the diagnostics' records; the same request from outside is still refused and
// counted.
TEST(RequestGate, RefusalsOfTheApplicationsOwnPagesStayOutOfTheDiagnostics) {
  const std::string key(32, 'k');
  PageContext context;
  context.link_code = std::make_shared<LinkCode>();
  context.refusals = std::make_shared<RefusalLog>();
  auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
  context.clock = clock;
  context.origins = default_gate_origins();
  context.origins.app_view_key = key;
  trovalen::testing::LogCapture logs;
  struct Case {
    const char* name;
    std::optional<std::string> sent;
    bool counted;
  };
  const Case cases[] = {{"the broadcasting software (no key)", std::nullopt, true},
                        {"the application's web view", key, false},
                        {"another key", std::string(32, 'j'), true},
                        {"the key cut short", key.substr(1), true}};
  std::size_t counted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request;
    request.method = "GET";
    request.target = "/o/gift/1444192";
    request.headers.add("Host", "127.0.0.1:17910");
    request.headers.add("Sec-Fetch-Site", "same-origin");
    request.headers.add("Sec-Fetch-Dest", "image");
    if (c.sent) request.headers.add(std::string(kAppViewHeader), *c.sent);
    std::size_t lines = logs.find(spdlog::level::warn, "overlay server: request refused").size();
    clock->advance(1000);  // a new second: each refusal gets its log line
    Routed routed = handle_request(request, 17910, context);
    EXPECT_EQ(routed.response.status, 404);
    EXPECT_EQ(logs.find(spdlog::level::warn, "overlay server: request refused").size(), lines + 1);
    counted += c.counted;
    auto records = context.refusals->recent();
    ASSERT_EQ(records.size(), counted);
    if (c.counted) {
      EXPECT_EQ(records.back().reason, "code");
      EXPECT_EQ(records.back().path, "/o/gift/1444192");
    }
  }
}

TEST(RequestGate, KeepsTheTwelveNewestRefusals) {
  RefusalLog log;
  for (int i = 0; i < 13; ++i)
    log.record(RefusalRecord{static_cast<std::uint64_t>(i), "/x", "host", {}, {}, {}, {}, {}});
  auto records = log.recent();
  ASSERT_EQ(records.size(), 12u);
  EXPECT_EQ(records.front().at, 1u);
  EXPECT_EQ(records.back().at, 12u);
}

TEST(RequestGate, SmallReadings) {
  EXPECT_EQ(url_origin(" HTTP://LocalHost:80/a?b "), "http://localhost");
  EXPECT_EQ(url_origin("https://overlays.trovalen.app:8443/x"), "https://overlays.trovalen.app:8443");
  EXPECT_EQ(url_origin("trovalen://localhost/index.html"), "trovalen://localhost");
  EXPECT_EQ(url_origin("/relative"), std::nullopt);
  EXPECT_EQ(header_for_log(std::string(200, 'h'))->size(), 80u);
  EXPECT_EQ(header_for_log(std::string(79, 'h') + "é")->size(), 81u);  // never cut in half
  EXPECT_FALSE(split_link_path("/k/abc"));
  EXPECT_EQ(split_link_path("/k//o/ping")->code, "");
  EXPECT_EQ(split_link_path("/k/abc/o/ping")->rest, "/o/ping");
  EXPECT_TRUE(host_is_local("LOCALHOST:17910", 17910));
  EXPECT_TRUE(host_is_local("[::1]:17910", 17910));
  EXPECT_FALSE(host_is_local("localhost", 17910));
  EXPECT_FALSE(host_is_local("localhost:80", 17910));
  EXPECT_TRUE(is_page_path("/o/fx"));
  EXPECT_TRUE(is_page_path("/o/top/gifteur"));
  EXPECT_FALSE(is_page_path("/o/w/"));
  EXPECT_FALSE(is_page_path("/o/w/abc/events"));
  EXPECT_FALSE(is_page_path("/o/top/"));
  EXPECT_FALSE(constant_time_equal(std::string(39, 'a'), std::string(40, 'a')));
}

}  // namespace
}  // namespace trovalen::overlay
