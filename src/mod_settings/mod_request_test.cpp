#include "mod_settings/mod_request.h"

#include "async/runtime.h"
#include "base/json.h"
#include "fakes/fake_http_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace trovalen::mod_settings {
namespace {

using testing::FakeHttpResponse;
using testing::FakeHttpServer;

catalog::GameCatalog mod_at(std::string base_url) {
  catalog::GameCatalog entry{.game = "demo", .label = "Démo", .transport = catalog::GameTransport::webhook};
  entry.endpoint = catalog::Endpoint{.base_url = std::move(base_url)};
  return entry;
}

struct ModRequestTest : ::testing::Test {
  async::Runtime runtime;
  FakeHttpServer mod;

  ModResult send(const catalog::GameCatalog& entry, std::string method, std::string path,
                 std::optional<Json> body = std::nullopt, ModRequestLimits limits = {}) {
    return runtime.run_blocking(
        send_mod_request(entry, std::move(method), std::move(path), std::move(body), runtime.blocking_pool(), limits));
  }
  // The failure text, or "(answered)".
  static std::string failure(const ModResult& result) { return result ? "(answered)" : result.error(); }
  std::string port() const { return std::to_string(mod.port()); }
};

TEST_F(ModRequestTest, ReachesTheModOnIpv4WithTheBaseAddressAsHost) {
  mod.route("*", "/api", [](const auto&) { return FakeHttpResponse::text("ok"); });
  struct Case {
    std::string base;
    std::string host;
  };
  for (const Case& c : {Case{"http://localhost:" + port(), "localhost:" + port()},
                        Case{"http://127.0.0.1:" + port() + "/", "127.0.0.1:" + port()}}) {
    auto answer = send(mod_at(c.base), "GET", "/api?x=%20");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "ok");
    auto request = mod.requests().back();
    EXPECT_EQ(request.target, "/api?x=%20");
    EXPECT_EQ(request.local_address, "127.0.0.1");
    EXPECT_EQ(request.header("Host"), c.host);
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_FALSE(request.header("User-Agent"));
    EXPECT_TRUE(request.body.empty());
  }
}

TEST_F(ModRequestTest, AJsonBodyIsSentCompact) {
  mod.route("PUT", "/set", [](const auto&) { return FakeHttpResponse::text("", 204); });
  auto answer =
      send(mod_at("http://localhost:" + port()), "PUT", "/set", json::parse_strict(R"({"a": [1, 2.5]})").value());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 204);
  auto request = mod.requests().back();
  EXPECT_EQ(request.body, R"({"a":[1,2.5]})");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(ModRequestTest, RefusedAddressesSendNothing) {
  const std::string p = port();
  for (const std::string& base : {"https://localhost:" + p, "http://localhost:" + p + "/api",
                                  "http://localhost:" + p + "/?a=1", "http://user@localhost:" + p, "http://[::1]:" + p,
                                  "http://192.168.1.2:" + p, "http://127.0.0.1.evil.example:" + p, std::string()}) {
    EXPECT_EQ(failure(send(mod_at(base), "GET", "/x")), kModAddressRefused) << base;
  }
  catalog::GameCatalog rcon = mod_at("");
  rcon.endpoint = catalog::Endpoint{.host = "127.0.0.1", .port = mod.port(), .password_file = "pw.txt"};
  EXPECT_EQ(failure(send(rcon, "GET", "/x")), kModAddressRefused);
  catalog::GameCatalog none = mod_at("");
  none.endpoint.reset();
  EXPECT_EQ(failure(send(none, "GET", "/x")), kModAddressRefused);
  EXPECT_TRUE(mod.requests().empty());
}

TEST_F(ModRequestTest, AnAbsentOrSilentGameIsToldToStart) {
  // Nothing listens: a port taken and released at once.
  std::uint16_t closed = 0;
  {
    FakeHttpServer gone;
    closed = gone.port();
  }
  EXPECT_EQ(failure(send(mod_at("http://localhost:" + std::to_string(closed)), "GET", "/x")), kStartTheGame);

  const ModRequestLimits quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)};
  mod.route("GET", "/silent", [](const auto&) {
    FakeHttpResponse response = FakeHttpResponse::text("late");
    response.header_delay = std::chrono::milliseconds(3000);
    return response;
  });
  EXPECT_EQ(failure(send(mod_at("http://localhost:" + port()), "GET", "/silent", std::nullopt, quick)), kStartTheGame);

  // The head arrives, the body too slowly: the mod's fault, told as the client saw it.
  mod.route("GET", "/slow", [](const auto&) {
    FakeHttpResponse response = FakeHttpResponse::text(std::string(128, 'x'));
    response.piece_bytes = 8;
    response.piece_delay = std::chrono::milliseconds(150);
    return response;
  });
  auto slow = send(mod_at("http://localhost:" + port()), "GET", "/slow", std::nullopt, quick);
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error(), kStartTheGame);
  EXPECT_FALSE(slow.error().empty());
}

TEST_F(ModRequestTest, EveryStatusIsAnAnswerAndRedirectsAreNotFollowed) {
  mod.route("GET", "/moved", [](const auto&) { return FakeHttpResponse::redirect(302, "/elsewhere"); });
  mod.route("GET", "/broken", [](const auto&) { return FakeHttpResponse::text("", 500); });
  auto moved = send(mod_at("http://localhost:" + port()), "GET", "/moved");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->status, 302);
  auto broken = send(mod_at("http://localhost:" + port()), "GET", "/broken");
  ASSERT_TRUE(broken) << broken.error();
  EXPECT_EQ(broken->status, 500);
  EXPECT_EQ(broken->body, "");
  EXPECT_EQ(mod.requests().size(), 2U);
}

TEST(ModBodies, DecodedByTheirCharset) {
  EXPECT_EQ(decode_body_text("caf\xE9 \x80", "text/plain; charset=windows-1252"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(decode_body_text("caf\xE9", "text/plain; Charset=\"ISO-8859-1\""), "caf\xC3\xA9");
  EXPECT_EQ(decode_body_text("caf\xE9", "application/json"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("caf\xE9", std::nullopt), "caf\xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("caf\xC3\xA9", "text/plain;charset=utf-8"), "caf\xC3\xA9");
  EXPECT_EQ(decode_body_text("\x81", "text/plain; charset=windows-1252"), "\xC2\x81");
  EXPECT_EQ(decode_body_text("\xE0", "text/plain; charset=iso-8859-5"), "\xD1\x80");
  EXPECT_EQ(decode_body_text("caf\xE9", "text/plain; charset=no-such-thing"), "caf\xEF\xBF\xBD");
}

TEST(ModBodies, TemplatesFilledWithTheWireNameAndTheValueItself) {
  struct Case {
    std::string_view body_template;
    std::string_view value;
    std::string_view filled;
  };
  const Case cases[] = {
      {R"({"{key}":"{value}"})", "3", R"({"volume":3})"},
      {R"({"id":"{key}","set":{"value":"{value}"}})", "3", R"({"id":"volume","set":{"value":3}})"},
      {R"({"{key}":"{value}","volume":0})", "7", R"({"volume":7})"},
      {R"({"volume":0,"{key}":"{value}"})", "7", R"({"volume":7})"},
      {R"({"v":"x{value}"})", "7", R"({"v":"x{value}"})"},
      {R"({"b":["{value}","{key}"],"a":null})", "true", R"({"a":null,"b":[true,"volume"]})"},
      {R"({"mode":"{value}"})", R"("hard")", R"({"mode":"hard"})"},
  };
  for (const Case& c : cases) {
    Json filled =
        fill_body_template(json::parse_strict(c.body_template).value(), "volume", json::parse_strict(c.value).value());
    EXPECT_EQ(json::to_compact(filled), c.filled) << c.body_template;
  }
}

}  // namespace
}  // namespace trovalen::mod_settings
