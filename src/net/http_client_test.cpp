#include "net/http_client.h"

#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "net/network_failure.h"
#include "net/test_support.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace trovalen::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;
using testing::FakeHttpServer;
using testing::FakeHttpServerOptions;
using ::testing::HasSubstr;

// A client allowed to speak plain http to the loopback fakes.
HttpClientOptions loopback_options() {
  HttpClientOptions options;
  options.user_agent = "test-agent/1";
  options.loopback_test_mode = true;
  // Only a hung test reaches these.
  options.connect_timeout = 30s;
  options.total_timeout = 30s;
  return options;
}

using test_support::get;
using test_support::make_client;

std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(HttpClient, SendsMergedDefaultHeadersAndReadsResponseHeadersWithoutRegardToCase) {
  FakeHttpServer server;
  server.route("GET", "/h", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("ok");
    response.headers.emplace_back("Set-Cookie", "a=1");
    response.headers.emplace_back("set-cookie", "b=2");
    return response;
  });
  auto options = loopback_options();
  options.default_headers = {{"Accept", "application/json"}, {"X-Default", "kept"}};
  auto client = make_client(options);

  auto request = get(server.url("/h"));
  request.headers = {{"accept", "text/plain"}, {"X-Extra", "1"}};
  const auto result = client.perform(request);

  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "ok");
  EXPECT_EQ(result->final_url, server.url("/h"));
  EXPECT_EQ(result->headers.get("CONTENT-TYPE"), "text/plain");
  EXPECT_THAT(result->headers.get_all("Set-Cookie"), ElementsAre("a=1", "b=2"));

  const auto seen = server.requests().at(0);
  int accept_count = 0;
  for (const auto& [name, value] : seen.headers) {
    accept_count += (name == "Accept" || name == "accept") ? 1 : 0;
  }
  EXPECT_EQ(accept_count, 1);
  EXPECT_EQ(seen.header("Accept"), "text/plain");
  EXPECT_EQ(seen.header("X-Default"), "kept");
  EXPECT_EQ(seen.header("X-Extra"), "1");
  EXPECT_EQ(seen.header("User-Agent"), "test-agent/1");
  EXPECT_EQ(seen.version, 11u);
}

TEST(HttpClient, SendsMethodAndBody) {
  FakeHttpServer server;
  server.route("PUT", "/p", [](const FakeHttpRequest& request) { return FakeHttpResponse::text(request.body, 201); });
  server.route("DELETE", "/p", [](const FakeHttpRequest&) { return FakeHttpResponse::text("", 204); });
  auto client = make_client(loopback_options());

  HttpRequest put = get(server.url("/p"));
  put.method = "PUT";
  put.body = std::string(3 * 1024 * 1024, 'b');  // large enough for an "Expect: 100-continue" exchange
  const auto stored = client.perform(put);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  EXPECT_EQ(stored->status, 201);
  EXPECT_EQ(stored->body.size(), put.body.size());
  // The body goes at once: a server that never answers "100 Continue" would hold it a second.
  EXPECT_EQ(server.requests().at(0).header("Expect"), std::nullopt);

  HttpRequest remove = get(server.url("/p"));
  remove.method = "DELETE";
  const auto removed = client.perform(remove);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(removed->status, 204);
}

// A chain /hop/N -> /hop/N-1 -> ... -> /hop/0 (200), alternating absolute and relative Locations.
void add_redirect_chain(FakeHttpServer& server, int length, int status = 302) {
  for (int n = 1; n <= length; ++n) {
    const std::string next = n % 2 == 0 ? server.url("/hop/" + std::to_string(n - 1)) : std::to_string(n - 1);
    server.route("*", "/hop/" + std::to_string(n),
                 [next, status](const FakeHttpRequest&) { return FakeHttpResponse::redirect(status, next); });
  }
  server.route("*", "/hop/0", [](const FakeHttpRequest& request) {
    return FakeHttpResponse::text(request.method + ":" + request.body);
  });
}

TEST(HttpClient, FollowsRedirectsUpToTheLimit) {
  FakeHttpServer server;
  add_redirect_chain(server, 4);
  auto options = loopback_options();
  options.redirects = RedirectPolicy::follow(3);
  auto client = make_client(options);

  const auto within = client.perform(get(server.url("/hop/3")));
  ASSERT_TRUE(within.has_value()) << within.error().message;
  EXPECT_EQ(within->status, 200);
  EXPECT_EQ(within->final_url, server.url("/hop/0"));

  const auto over = client.perform(get(server.url("/hop/4")));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, HttpErrorKind::too_many_redirects);
  // The fourth redirect target was never asked for.
  EXPECT_EQ(server.requests().size(), 4u + 4u);
}

TEST(HttpClient, WithoutRedirectPolicyReturnsTheRedirectResponse) {
  FakeHttpServer server;
  add_redirect_chain(server, 1);
  auto client = make_client(loopback_options());
  const auto result = client.perform(get(server.url("/hop/1")));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(result->headers.get("Location"), "0");
}

TEST(HttpClient, RedirectRuleSeesTargetAndVisitedAddressesAndItsRefusalIsTheError) {
  FakeHttpServer server;
  add_redirect_chain(server, 3);
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  auto options = loopback_options();
  options.redirects =
      RedirectPolicy::rule([&calls](const std::string& target,
                                    const std::vector<std::string>& visited) -> std::expected<void, RedirectRefusal> {
        calls.emplace_back(target, visited);
        if (visited.size() >= 2) {
          return std::unexpected(RedirectRefusal::target("refusé par la règle"));
        }
        return {};
      });
  auto client = make_client(options);

  const std::string start = server.url("/hop/3");
  const auto result = client.perform(get(start));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpErrorKind::redirect_refused);
  EXPECT_EQ(result.error().message, "refusé par la règle");
  ASSERT_EQ(calls.size(), 2u);
  // The relative "2" was resolved against the first address before the rule saw it.
  EXPECT_EQ(calls[0].first, server.url("/hop/2"));
  EXPECT_THAT(calls[0].second, ElementsAre(start));
  EXPECT_EQ(calls[1].first, server.url("/hop/1"));
  EXPECT_THAT(calls[1].second, ElementsAre(start, server.url("/hop/2")));
}

TEST(HttpClient, RedirectStatusDecidesMethodAndBody) {
  struct Case {
    int status;
    std::string method;
    std::string expected;  // what /hop/0 saw: method and body
  };
  const std::vector<Case> cases = {
      {301, "POST", "GET:"},      {302, "POST", "GET:"},    {303, "POST", "GET:"},    {303, "PUT", "GET:"},
      {307, "POST", "POST:data"}, {308, "PUT", "PUT:data"}, {302, "PUT", "PUT:data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    FakeHttpServer server;
    add_redirect_chain(server, 1, c.status);
    auto options = loopback_options();
    options.redirects = RedirectPolicy::follow(5);
    auto client = make_client(options);
    HttpRequest request = get(server.url("/hop/1"));
    request.method = c.method;
    request.body = "data";
    request.headers = {{"Content-Type", "text/plain"}};
    const auto result = client.perform(request);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->body, c.expected);
    const auto final_request = server.requests().back();
    EXPECT_EQ(final_request.header("Content-Type").has_value(), c.expected.ends_with("data"));
  }
}

TEST(HttpClient, CredentialsAreNotForwardedToAnotherHost) {
  FakeHttpServer same;
  FakeHttpServerOptions v6_only;
  v6_only.ipv4 = false;
  v6_only.ipv6 = true;
  FakeHttpServer other(v6_only);
  other.route("GET", "/end", [](const FakeHttpRequest&) { return FakeHttpResponse::text("end"); });
  same.route("GET", "/local", [&](const FakeHttpRequest&) { return FakeHttpResponse::redirect(302, "/away"); });
  same.route("GET", "/away",
             [&](const FakeHttpRequest&) { return FakeHttpResponse::redirect(302, other.url_v6("/end")); });
  auto options = loopback_options();
  options.redirects = RedirectPolicy::follow(5);
  auto client = make_client(options);

  HttpRequest request = get(same.url("/local"));
  request.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "s=1"}, {"X-Other", "kept"}};
  const auto result = client.perform(request);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->body, "end");

  const auto on_same = same.requests();
  ASSERT_EQ(on_same.size(), 2u);
  EXPECT_EQ(on_same[1].header("Authorization"), "Bearer secret");
  EXPECT_EQ(on_same[1].header("Cookie"), "s=1");
  const auto on_other = other.requests();
  ASSERT_EQ(on_other.size(), 1u);
  EXPECT_FALSE(on_other[0].header("Authorization").has_value());
  EXPECT_FALSE(on_other[0].header("Cookie").has_value());
  EXPECT_EQ(on_other[0].header("X-Other"), "kept");
}

TEST(HttpClient, RefusedSchemesFailBeforeConnecting) {
  FakeHttpServer server;
  add_redirect_chain(server, 1);
  server.route("GET", "/to-ftp",
               [](const FakeHttpRequest&) { return FakeHttpResponse::redirect(302, "ftp://127.0.0.1/x"); });
  const std::string port = std::to_string(server.port());

  struct Case {
    AllowedSchemes schemes;
    bool loopback_test_mode;
    std::string url;
  };
  const std::vector<Case> cases = {
      {AllowedSchemes::https_only, false, "http://127.0.0.1:" + port + "/hop/0"},
      // Loopback test mode allows plain http to the loopback literals only.
      {AllowedSchemes::https_only, true, "http://localhost:" + port + "/hop/0"},
      {AllowedSchemes::http_and_https, false, "ftp://127.0.0.1:" + port + "/hop/0"},
      {AllowedSchemes::http_and_https, false, "file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpClientOptions options;
    options.schemes = c.schemes;
    options.loopback_test_mode = c.loopback_test_mode;
    auto client = make_client(options);
    const auto result = client.perform(get(c.url));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, HttpErrorKind::scheme_refused);
  }
  EXPECT_EQ(server.connection_count(), 0u);

  // A redirect target with a refused scheme is not followed either.
  HttpClientOptions options;
  options.schemes = AllowedSchemes::http_and_https;
  options.redirects = RedirectPolicy::follow(5);
  auto client = make_client(options);
  const auto redirected = client.perform(get(server.url("/to-ftp")));
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error().kind, HttpErrorKind::scheme_refused);
}

TEST(HttpClient, SizeCapStopsTheTransferWhileReading) {
  constexpr std::uint64_t kHuge = 256ull * 1024 * 1024;
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    FakeHttpServer server;
    server.route("GET", "/huge", [&](const FakeHttpRequest&) {
      FakeHttpResponse response;
      response.generated_body_bytes = kHuge;
      response.chunked = chunked;
      return response;
    });
    server.route("GET", "/small",
                 [](const FakeHttpRequest&) { return FakeHttpResponse::text(std::string(1000, 's')); });
    auto options = loopback_options();
    options.max_response_bytes = 1000;
    auto client = make_client(options);

    const auto small = client.perform(get(server.url("/small")));
    ASSERT_TRUE(small.has_value()) << small.error().message;
    EXPECT_EQ(small->body.size(), 1000u);

    const auto huge = client.perform(get(server.url("/huge")));
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().kind, HttpErrorKind::too_large);
    // The server could only fill the socket buffers before the client hung up.
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(server.body_bytes_sent(), kHuge / 4);
  }
}

TEST(HttpClient, ErrorBodyHasItsOwnCapWhileASuccessKeepsTheBodyCap) {
  constexpr std::uint64_t kErrorCap = 64 * 1024;
  struct Case {
    const char* name;
    int status;
    std::uint64_t bytes;
    bool chunked;
    std::optional<std::uint64_t> error_cap;
    bool read;
  };
  const Case cases[] = {
      {"success over the error cap", 200, 100 * 1024, false, kErrorCap, true},
      {"error at its cap", 500, kErrorCap, false, kErrorCap, true},
      {"error one byte over", 500, kErrorCap + 1, false, kErrorCap, false},
      {"chunked error page", 404, 8ull * 1024 * 1024, true, kErrorCap, false},
      {"redirect page", 302, kErrorCap + 1, false, kErrorCap, false},
      {"error without a cap of its own", 500, 100 * 1024, false, std::nullopt, true},
      {"error cap above the body cap", 500, 300 * 1024, false, 1024 * 1024, false},
  };
  FakeHttpServer server;
  for (const Case& c : cases) {
    server.route("GET", "/r", [&c](const FakeHttpRequest&) {
      FakeHttpResponse response;
      response.status = c.status;
      response.generated_body_bytes = c.bytes;
      response.chunked = c.chunked;
      return response;
    });
    auto options = loopback_options();
    options.max_response_bytes = 256 * 1024;
    auto client = make_client(options);
    auto request = get(server.url("/r"));
    request.max_error_response_bytes = c.error_cap;
    const auto result = client.perform(request);
    ASSERT_EQ(result.has_value(), c.read) << c.name;
    if (result) {
      EXPECT_EQ(result->status, c.status) << c.name;
      EXPECT_EQ(result->body.size(), c.bytes) << c.name;
    } else {
      EXPECT_EQ(result.error().kind, HttpErrorKind::too_large) << c.name;
      EXPECT_EQ(result.error().status, c.status) << c.name << ": the status is still known";
    }
  }
}

TEST(HttpClient, ConnectTimeoutEndsAConnectionThatIsNeverAccepted) {
  testing::UnacceptingListener listener;
  auto options = loopback_options();
  options.connect_timeout = 200ms;
  auto client = make_client(options);
  const auto start = std::chrono::steady_clock::now();
  const auto result = client.perform(get("http://127.0.0.1:" + std::to_string(listener.port()) + "/"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpErrorKind::timeout) << result.error().message;
  EXPECT_LT(elapsed_since(start), 10s);
}

TEST(HttpClient, TotalTimeoutCoversSlowHeadersAndSlowBodies) {
  FakeHttpServer server;
  server.route("GET", "/slow-header", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("late");
    response.header_delay = 30s;
    return response;
  });
  server.route("GET", "/slow-body", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(std::string(100, 'b'));
    response.piece_bytes = 10;
    response.piece_delay = 100ms;
    return response;
  });
  auto options = loopback_options();
  options.total_timeout = 250ms;
  auto client = make_client(options);
  for (const char* path : {"/slow-header", "/slow-body"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const auto result = client.perform(get(server.url(path)));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, HttpErrorKind::timeout);
    EXPECT_LT(elapsed_since(start), 10s);
  }
}

TEST(HttpClient, ABodyThatFailsPartWayKeepsTheHeadersAndWhatWasRead) {
  FakeHttpServer server;
  server.route("GET", "/cut", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("0123456789", 404);
    response.headers.emplace_back("Set-Cookie", "k=v");
    response.piece_bytes = 4;
    response.cut_after_body_bytes = 6;
    return response;
  });
  server.route("GET", "/slow-body", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(std::string(100, 'b'));
    response.piece_bytes = 10;
    response.piece_delay = 100ms;
    return response;
  });
  server.route("GET", "/slow-header", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("late");
    response.header_delay = 30s;
    return response;
  });
  server.route("GET", "/cut-redirect", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::redirect(302, "/cut");
    response.body = "moved away";
    response.cut_after_body_bytes = 3;
    return response;
  });
  auto options = loopback_options();
  options.total_timeout = 250ms;
  auto client = make_client(options);

  const auto cut = client.perform(get(server.url("/cut")));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().status, 404);
  EXPECT_EQ(cut.error().headers.get("set-cookie"), "k=v");
  EXPECT_EQ(cut.error().partial_body, "012345");

  const auto slow = client.perform(get(server.url("/slow-body")));
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().kind, HttpErrorKind::timeout);
  ASSERT_TRUE(slow.error().partial_body);
  EXPECT_LT(slow.error().partial_body->size(), 100u);

  // No header block, nothing to keep; a redirect that would be followed is no answer of its own.
  const auto late = client.perform(get(server.url("/slow-header")));
  ASSERT_FALSE(late.has_value());
  EXPECT_FALSE(late.error().partial_body);
  auto following = loopback_options();
  following.redirects = RedirectPolicy::follow(3);
  const auto redirected = make_client(following).perform(get(server.url("/cut-redirect")));
  ASSERT_FALSE(redirected.has_value());
  EXPECT_FALSE(redirected.error().partial_body);
}

TEST(HttpClient, TotalTimeoutSpansRedirects) {
  FakeHttpServer server;
  for (int n = 1; n <= 3; ++n) {
    server.route("GET", "/r" + std::to_string(n), [n](const FakeHttpRequest&) {
      auto response = FakeHttpResponse::redirect(302, "/r" + std::to_string(n + 1));
      response.header_delay = 120ms;
      return response;
    });
  }
  server.route("GET", "/r4", [](const FakeHttpRequest&) { return FakeHttpResponse::text("end"); });
  auto options = loopback_options();
  options.total_timeout = 300ms;  // each hop alone is well within it
  options.redirects = RedirectPolicy::follow(10);
  auto client = make_client(options);
  const auto result = client.perform(get(server.url("/r1")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpErrorKind::timeout);
}

TEST(HttpClient, CancelEndsAWaitingTransferPromptly) {
  FakeHttpServer server;
  server.route("GET", "/wait", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("late");
    response.header_delay = 30s;
    return response;
  });
  auto client = make_client(loopback_options());
  CancelFlag cancel;
  std::thread canceller([&] {
    server.wait_for_requests(1, 5s);
    cancel.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  const auto result = client.perform(get(server.url("/wait")), &cancel);
  canceller.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpErrorKind::cancelled);
  EXPECT_LT(elapsed_since(start), 10s);

  // A flag raised before the call sends nothing.
  const auto again = client.perform(get(server.url("/wait")), &cancel);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, HttpErrorKind::cancelled);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, ConnectionReuseFollowsTheOption) {
  for (const bool no_reuse : {false, true}) {
    SCOPED_TRACE(no_reuse ? "no reuse" : "reuse");
    FakeHttpServer server;
    server.route("GET", "/r", [](const FakeHttpRequest&) { return FakeHttpResponse::text("r"); });
    auto options = loopback_options();
    options.no_connection_reuse = no_reuse;
    auto client = make_client(options);
    const HttpClient copy = client;  // copies share the idle connections
    ASSERT_TRUE(client.perform(get(server.url("/r"))).has_value());
    ASSERT_TRUE(copy.perform(get(server.url("/r"))).has_value());
    ASSERT_TRUE(client.perform(get(server.url("/r"))).has_value());
    EXPECT_EQ(server.connection_count(), no_reuse ? 3u : 1u);
  }
}

TEST(HttpClient, OneClientServesManyThreads) {
  FakeHttpServer server;
  server.route("GET", "/n", [](const FakeHttpRequest& request) { return FakeHttpResponse::text(request.target); });
  auto client = make_client(loopback_options());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string target = "/n?t=" + std::to_string(t) + "&i=" + std::to_string(i);
        const auto result = client.perform(get(server.url(target)));
        if (result && result->body == target) {
          ++good;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(good.load(), 80);
}

TEST(HttpClient, ConnectionFailureIsAConnectError) {
  const std::uint16_t port = testing::closed_loopback_port();
  auto client = make_client(loopback_options());
  const auto result = client.perform(get("http://127.0.0.1:" + std::to_string(port) + "/"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpErrorKind::connect);
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_TRUE(result.error().connection_refused);
  EXPECT_FALSE(result.error().address_refused);

  // An address the request's own check refuses is not a refused connection.
  HttpRequest checked = get("http://127.0.0.1:" + std::to_string(port) + "/");
  checked.check_address = [](const std::string&) { return std::optional<std::string>("adresse refusée"); };
  const auto refused = client.perform(checked);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, HttpErrorKind::connect);
  EXPECT_EQ(refused.error().message, "adresse refusée");
  EXPECT_TRUE(refused.error().address_refused);
  EXPECT_FALSE(refused.error().connection_refused);
}

// A failed request without an answer is told apart from one the server answered, so that the
// page can say "no internet" rather than show libcurl's English text.
TEST(HttpClient, NetworkFailureOfARequestThatGotNoAnswer) {
  const std::uint16_t port = testing::closed_loopback_port();
  auto client = make_client(loopback_options());
  const auto result = client.perform(get("http://127.0.0.1:" + std::to_string(port) + "/"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(network_failure(result.error()), NetworkFailure::unreachable);

  testing::UnacceptingListener listener;
  auto quick = loopback_options();
  quick.connect_timeout = 200ms;
  const auto silent = make_client(quick).perform(get("http://127.0.0.1:" + std::to_string(listener.port()) + "/"));
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(network_failure(silent.error()), NetworkFailure::timeout);

  auto error = [](HttpErrorKind kind, bool refused = false, bool address_refused = false) {
    HttpError e;
    e.kind = kind;
    e.connection_refused = refused;
    e.address_refused = address_refused;
    return e;
  };
  const std::vector<std::pair<HttpError, std::optional<NetworkFailure>>> cases = {
      {error(HttpErrorKind::connect), NetworkFailure::offline},  // the name did not resolve
      {error(HttpErrorKind::connect, true), NetworkFailure::unreachable},
      {error(HttpErrorKind::connect, false, true), std::nullopt},  // our own check refused it
      {error(HttpErrorKind::timeout), NetworkFailure::timeout},
      {error(HttpErrorKind::tls), NetworkFailure::tls},
      {error(HttpErrorKind::too_large), std::nullopt},
      {error(HttpErrorKind::redirect_refused), std::nullopt},
      {error(HttpErrorKind::scheme_refused), std::nullopt},
      {error(HttpErrorKind::cancelled), std::nullopt},
      {error(HttpErrorKind::other), std::nullopt},
  };
  for (const auto& [e, expected] : cases) {
    EXPECT_EQ(network_failure(e), expected) << static_cast<int>(e.kind);
  }
  EXPECT_EQ(network_failure_key(NetworkFailure::offline), "offline");
  EXPECT_EQ(network_failure_key(NetworkFailure::unreachable), "unreachable");
  EXPECT_EQ(network_failure_key(NetworkFailure::timeout), "timeout");
  EXPECT_EQ(network_failure_key(NetworkFailure::tls), "tls");
}

// A failure reached the streamer with libcurl's own text inside a French sentence (« Liste des
// animations TikTok indisponible (requête échouée (Could not resolve host: …)). »): the cause a
// module shows is French for every kind, and the transfer's text stays for the log.
TEST(HttpClient, TheCauseOfAFailedRequestIsSaidInFrenchForEveryKind) {
  auto client = make_client(loopback_options());
  const auto refused = client.perform(get("http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/"));
  ASSERT_FALSE(refused.has_value());
  ASSERT_FALSE(refused.error().message.empty());
  EXPECT_EQ(request_failure_text(refused.error()), "serveur injoignable") << refused.error().message;
  EXPECT_EQ(request_failure_text(refused.error(), "TikTok injoignable"), "TikTok injoignable");

  auto error = [](HttpErrorKind kind, std::string message, bool refused_connection = false,
                  bool address_refused = false) {
    HttpError e;
    e.kind = kind;
    e.message = std::move(message);
    e.connection_refused = refused_connection;
    e.address_refused = address_refused;
    return e;
  };
  HttpError cut = error(HttpErrorKind::other, "Transferred a partial file");
  cut.partial_body = "{";
  const struct {
    HttpError error;
    const char* cause;
  } cases[] = {
      {error(HttpErrorKind::connect, "Could not resolve host: animations.example"), "pas de connexion à internet"},
      {error(HttpErrorKind::connect, "Failed to connect to 127.0.0.1 port 9: Connection refused", true),
       "serveur injoignable"},
      {error(HttpErrorKind::connect, "adresse privée refusée", false, true), "adresse privée refusée"},
      {error(HttpErrorKind::timeout, "Operation timed out after 15000 milliseconds"), "délai dépassé"},
      {error(HttpErrorKind::tls, "SSL certificate problem: self-signed certificate"), "connexion sécurisée impossible"},
      {error(HttpErrorKind::too_large, "Maximum file size exceeded"), "réponse trop volumineuse"},
      {error(HttpErrorKind::redirect_refused, "redirection refusée : hôte non autorisé : x"),
       "redirection refusée : hôte non autorisé : x"},
      {error(HttpErrorKind::too_many_redirects, "trop de redirections"), "trop de redirections"},
      {error(HttpErrorKind::redirect_refused, ""), "redirection refusée"},
      {error(HttpErrorKind::scheme_refused, "Unsupported protocol"), "adresse refusée"},
      {error(HttpErrorKind::cancelled, "Callback aborted"), "requête annulée"},
      {error(HttpErrorKind::stopped, "Failed writing received data to disk/application"), "requête annulée"},
      {cut, "réponse coupée"},
      {error(HttpErrorKind::other, "Failure when receiving data from the peer"), "requête échouée"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request_failure_text(c.error), c.cause) << c.error.message;
  }
}

// ----- downloads to a file ---------------------------------------------------------------------

TEST(HttpClient, DownloadGoesThroughAPartFileThenReplacesTheTarget) {
  testing::TempDir dir;
  const auto target = dir / "sound.mp3";
  const auto part = dir / "sound.mp3.part";
  testing::write_file(target, "old");
  FakeHttpServer server;
  server.route("GET", "/file", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(std::string(4000, 'n'));
    response.piece_bytes = 1000;
    response.piece_delay = 50ms;
    return response;
  });
  std::atomic<bool> part_seen{false};
  std::atomic<bool> old_kept{true};
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      if (std::filesystem::exists(part)) {
        part_seen = true;
        if (!done && testing::read_file(target) != "old") {
          old_kept = false;
        }
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  auto client = make_client(loopback_options());
  const auto result = client.perform_to_file(get(server.url("/file")), target);
  done = true;
  watcher.join();

  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(result->body.empty());
  EXPECT_TRUE(part_seen);
  EXPECT_TRUE(old_kept);
  EXPECT_EQ(testing::read_file(target), std::string(4000, 'n'));
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST(HttpClient, FailedDownloadsLeaveNoFile) {
  testing::TempDir dir;
  FakeHttpServer server;
  server.route("GET", "/big", [](const FakeHttpRequest&) {
    FakeHttpResponse response;
    response.generated_body_bytes = 10 * 1024 * 1024;
    response.chunked = true;
    return response;
  });
  server.route("GET", "/missing", [](const FakeHttpRequest&) { return FakeHttpResponse::text("no such file", 404); });
  server.route("GET", "/empty", [](const FakeHttpRequest&) { return FakeHttpResponse::text(""); });
  auto options = loopback_options();
  options.max_response_bytes = 64 * 1024;
  auto client = make_client(options);

  const auto big = client.perform_to_file(get(server.url("/big")), dir / "big.bin");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().kind, HttpErrorKind::too_large);

  const auto missing = client.perform_to_file(get(server.url("/missing")), dir / "missing.bin");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "no such file");

  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // An empty 2xx body still gives a file.
  const auto empty = client.perform_to_file(get(server.url("/empty")), dir / "empty.bin");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(std::filesystem::exists(dir / "empty.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.bin"), 0u);
}

// ----- asynchronous use -----------------------------------------------------------------------

TEST(HttpClient, BodySinkTakesTheHeadThenEveryPieceOfASuccessBodyOnly) {
  FakeHttpServer server;
  server.route("GET", "/ok", [](const FakeHttpRequest&) {
    FakeHttpResponse response;
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes 10-49/50");
    response.generated_body_bytes = 40;
    response.piece_bytes = 7;
    return response;
  });
  server.route("GET", "/absent", [](const FakeHttpRequest&) { return FakeHttpResponse::text("introuvable", 404); });
  auto client = make_client(loopback_options());

  std::vector<std::string> seen;
  auto request = get(server.url("/ok"));
  request.body_sink.on_head = [&seen](int status, const HttpHeaders& headers) {
    seen.push_back(std::to_string(status) + " " + headers.get("Content-Range").value_or("?"));
    return true;
  };
  std::string body;
  request.body_sink.on_piece = [&body](std::string_view piece) {
    body += piece;
    return true;
  };
  auto result = client.perform(request);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->status, 206);
  EXPECT_TRUE(result->body.empty()) << "the sink took the body";
  EXPECT_EQ(body, std::string(40, 'x'));
  EXPECT_THAT(seen, ElementsAre("206 bytes 10-49/50"));

  // Another status keeps its (small) body in the response and tells the sink nothing.
  seen.clear();
  body.clear();
  request.url = server.url("/absent");
  result = client.perform(request);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(result->body, "introuvable");
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(body.empty());
}

TEST(HttpClient, BodySinkStopsTheTransferFromTheHeadOrAPiece) {
  FakeHttpServer server;
  server.route("GET", "/big", [](const FakeHttpRequest&) {
    FakeHttpResponse response;
    response.generated_body_bytes = 1'000'000;
    return response;
  });
  auto client = make_client(loopback_options());
  auto request = get(server.url("/big"));
  request.body_sink.on_head = [](int, const HttpHeaders&) { return false; };
  std::uint64_t taken = 0;
  request.body_sink.on_piece = [&taken](std::string_view piece) {
    taken += piece.size();
    return taken < 50'000;
  };
  auto result = client.perform(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::stopped);
  EXPECT_EQ(taken, 0u);

  request.body_sink.on_head = nullptr;
  result = client.perform(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::stopped);
  EXPECT_GE(taken, 50'000u);
  EXPECT_LT(taken, 1'000'000u);
}

TEST(HttpClient, IdleTimeoutEndsABodyThatStalls) {
  FakeHttpServer server;
  server.route("GET", "/stall", [](const FakeHttpRequest&) {
    FakeHttpResponse response;
    response.generated_body_bytes = 3 * 16 * 1024;
    response.piece_delay = 3s;
    return response;
  });
  auto client = make_client(loopback_options());
  auto request = get(server.url("/stall"));
  request.idle_timeout = 150ms;
  request.body_sink.on_piece = [](std::string_view) { return true; };
  const auto result = client.perform(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::timeout);
  EXPECT_TRUE(result.error().stalled);
}

TEST(HttpClient, ARequestsOwnTimeOutEndsItBeforeTheClients) {
  FakeHttpServer server;
  server.route("GET", "/slow", [](const FakeHttpRequest&) {
    FakeHttpResponse response = FakeHttpResponse::text("tard");
    response.header_delay = 3s;
    return response;
  });
  auto client = make_client(loopback_options());
  auto request = get(server.url("/slow"));
  request.total_timeout = 150ms;
  const auto result = client.perform(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::timeout);
}

TEST(HttpClient, AsyncPerformRunsOnThePoolAndResumesOnTheCaller) {
  FakeHttpServer server;
  server.route("GET", "/a", [](const FakeHttpRequest&) { return FakeHttpResponse::text("async"); });
  auto client = make_client(loopback_options());
  asio::io_context io;
  asio::thread_pool pool(2);
  std::string body;
  bool resumed_on_caller = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const auto result = co_await client.async_perform(get(server.url("/a")), pool.get_executor());
        resumed_on_caller = io.get_executor().running_in_this_thread();
        body = result ? result->body : result.error().message;
      },
      asio::detached);
  io.run();
  pool.join();
  EXPECT_EQ(body, "async");
  EXPECT_TRUE(resumed_on_caller);
}

TEST(HttpClient, CancellingTheAwaitCancelsTheTransfer) {
  using namespace asio::experimental::awaitable_operators;
  testing::TempDir dir;
  FakeHttpServer server;
  server.route("GET", "/wait", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("late");
    response.header_delay = 30s;
    return response;
  });
  auto client = make_client(loopback_options());
  asio::io_context io;
  asio::thread_pool pool(2);
  bool timer_won = false;
  const auto start = std::chrono::steady_clock::now();
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, 100ms);
        // The operator waits for the losing transfer to end, so the elapsed time shows that the
        // cancellation reached it.
        auto outcome =
            co_await (client.async_perform_to_file(get(server.url("/wait")), dir / "f", pool.get_executor()) ||
                      timer.async_wait(asio::use_awaitable));
        timer_won = outcome.index() == 1;
      },
      asio::detached);
  io.run();
  pool.join();
  EXPECT_TRUE(timer_won);
  EXPECT_LT(elapsed_since(start), 10s);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace trovalen::net

namespace trovalen::net {
namespace {

// A body sink takes a 2xx body piece by piece and can stop it; a silence limit ends a wait for
// headers or for the next piece that a whole-request limit would not.
TEST(HttpClientBodySink, TakesTheBodyInPiecesStopsWhenAskedAndBoundsEachSilence) {
  FakeHttpServer server;
  server.route("GET", "/body", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(std::string(10'000, 'b'));
    response.piece_bytes = 1000;
    response.piece_delay = 1ms;
    return response;
  });
  server.route("GET", "/silent-headers", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text("late");
    response.header_delay = 5s;
    return response;
  });
  server.route("GET", "/silent-body", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(std::string(2000, 'b'));
    response.stall_after_body_bytes = 1000;
    response.stall = 5s;
    return response;
  });
  server.route("GET", "/missing", [](const FakeHttpRequest&) { return FakeHttpResponse::text("no", 404); });
  const HttpClient client = make_client(loopback_options());

  auto request_of = [&](std::string_view path, std::function<bool(std::string_view)> piece) {
    HttpRequest request;
    request.url = server.url(path);
    request.idle_timeout = 300ms;
    request.body_sink.on_head = [](int status, const HttpHeaders& headers) {
      return status == 200 && headers.get("Content-Length").has_value();
    };
    request.body_sink.on_piece = std::move(piece);
    return request;
  };
  std::string taken;
  const auto whole = client.perform(request_of("/body", [&](std::string_view piece) {
    taken.append(piece);
    return true;
  }));
  ASSERT_TRUE(whole);
  EXPECT_EQ(taken.size(), 10'000u);
  EXPECT_TRUE(whole->body.empty());

  std::size_t pieces = 0;
  const auto stopped = client.perform(request_of("/body", [&](std::string_view) { return ++pieces < 3; }));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, HttpErrorKind::stopped);
  EXPECT_EQ(pieces, 3u);

  // Not a 2xx: the sink is not asked, the body stays with the response.
  const auto missing = client.perform(request_of("/missing", [](std::string_view) { return true; }));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "no");

  for (const char* path : {"/silent-headers", "/silent-body"}) {
    const auto started = std::chrono::steady_clock::now();
    const auto silent = client.perform(request_of(path, [](std::string_view) { return true; }));
    ASSERT_FALSE(silent) << path;
    EXPECT_EQ(silent.error().kind, HttpErrorKind::timeout) << path;
    EXPECT_LT(elapsed_since(started), 4s) << path;
  }
}

}  // namespace
}  // namespace trovalen::net
