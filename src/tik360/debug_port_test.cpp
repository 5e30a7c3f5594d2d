#include "tik360/debug_port.h"

#include "async/runtime.h"
#include "fakes/fake_http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using testing::FakeHttpResponse;
using testing::FakeHttpServer;

struct DebugPort : ::testing::Test {
  async::Runtime runtime;
  FakeHttpServer server;
  ~DebugPort() override { runtime.stop_and_join(); }

  std::optional<bj::value> get(std::string path, LocalJsonLimits limits = {}) {
    return runtime.run_blocking(get_local_json(runtime.blocking_pool(), server.port(), std::move(path), limits));
  }
};

TEST_F(DebugPort, LocalJsonIsTheBodyOrNothing) {
  server.route("GET", "/json/list", [](const auto&) {
    return FakeHttpResponse::text(R"([{"type":"page","url":"app://index"}])", 200, "application/json");
  });
  server.route("GET", "/json/version", [](const auto&) { return FakeHttpResponse::text(R"({"Browser":"x"})", 500); });
  server.route("GET", "/text", [](const auto&) { return FakeHttpResponse::text("<html>"); });
  server.route("GET", "/big", [](const auto&) {
    FakeHttpResponse response;
    response.generated_body_bytes = (1u << 20) + 1;
    return response;
  });
  server.route("GET", "/slow", [](const auto&) {
    FakeHttpResponse response = FakeHttpResponse::text("{}");
    response.header_delay = 2s;
    return response;
  });
  ASSERT_TRUE(get("/json/list"));
  EXPECT_EQ(bj::serialize(*get("/json/list")), R"([{"type":"page","url":"app://index"}])");
  EXPECT_TRUE(get("/json/version"));  // the status is not looked at
  EXPECT_FALSE(get("/text"));
  EXPECT_FALSE(get("/big"));
  EXPECT_FALSE(get("/slow", LocalJsonLimits{.max_body_bytes = 1u << 20, .timeout = 200ms}));
}

TEST(SleepOrCancel, CancelWinsOverTheSleep) {
  async::Runtime runtime;
  async::CancellationToken cancelled;
  cancelled.cancel();
  auto at_once = runtime.run_blocking(sleep_or_cancel(24h, cancelled));
  ASSERT_FALSE(at_once);
  EXPECT_EQ(at_once.error().kind, Tik360Status::Kind::cancelled);

  async::CancellationToken token;
  auto long_sleep = asio::co_spawn(runtime.executor(), sleep_or_cancel(24h, token), asio::use_future);
  token.cancel();
  EXPECT_EQ(long_sleep.get().error().kind, Tik360Status::Kind::cancelled);

  EXPECT_TRUE(runtime.run_blocking(sleep_or_cancel(1ms, async::CancellationToken())));
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::tik360
