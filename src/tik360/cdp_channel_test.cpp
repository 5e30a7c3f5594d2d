#include "tik360/cdp_channel.h"

#include "async/runtime.h"
#include "fakes/fake_cdp_peer.h"
#include "fakes/wait_until.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <set>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using testing::FakeCdpPeer;
using testing::wait_until;
using Result = std::expected<bj::value, Tik360Status>;

std::string reply(const bj::object& request, std::string_view rest) {
  return fmt::format(R"({{"id":{}{}}})", bj::serialize(request.at("id")), rest);
}

struct CdpChannelTest : ::testing::Test {
  async::Runtime runtime;
  ~CdpChannelTest() override { runtime.stop_and_join(); }

  std::shared_ptr<CdpChannel> open(const FakeCdpPeer& peer, CdpLimits limits = {}) {
    auto channel = runtime.run_blocking(CdpChannel::connect(runtime.executor(), peer.address(), peer.port(), limits));
    EXPECT_TRUE(channel) << (channel ? "" : channel.error().text);
    return channel ? *channel : nullptr;
  }
  std::future<Result> start(const std::shared_ptr<CdpChannel>& channel, std::string method,
                            bj::value params = bj::object{}) {
    return asio::co_spawn(runtime.executor(), channel->call(std::move(method), std::move(params)), asio::use_future);
  }
};

TEST(DebuggingAddress, OnlyTheLoopbackOnTheExpectedPortWithoutUserinfo) {
  struct Case {
    std::string_view address;
    bool accepted;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:9222/devtools/page/AB12", true},         {"ws://127.0.0.1:9222/devtools/browser/x?y=1", true},
      {"ws://127.0.0.1:1@evil.example/devtools/page/1", false}, {"ws://127.0.0.1:9222@evil.example/", false},
      {"ws://localhost:9222/devtools/page/1", false},           {"wss://127.0.0.1:9222/devtools/page/1", false},
      {"WS://127.0.0.1:9222/devtools/page/1", false},           {"ws://127.0.0.10:9222/devtools/page/1", false},
      {"ws://127.0.0.1:9223/devtools/page/1", false},  // another port than the one we started
      {"ws://127.0.0.1:9222/devtools/page/1#x", false},         {"ws://127.0.0.1:/devtools/page/1", false},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_debugging_address(c.address, 9222);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.address;
    if (!c.accepted) {
      EXPECT_EQ(parsed.error(), "adresse non locale refusée") << c.address;
    }
  }
  EXPECT_EQ(parse_debugging_address("ws://127.0.0.1:9222/devtools/page/AB12", 9222)->target, "/devtools/page/AB12");
}

TEST_F(CdpChannelTest, RefusedAddressOpensNothing) {
  FakeCdpPeer peer;
  const auto address = fmt::format("ws://127.0.0.1:{}@localhost/devtools/page/1", peer.port());
  auto channel = runtime.run_blocking(CdpChannel::connect(runtime.executor(), address, std::nullopt));
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error(), Tik360Status::cdp("adresse non locale refusée"));
  EXPECT_EQ(peer.connections(), 0u);
}

TEST_F(CdpChannelTest, EightCallsInFlightGetTheirOwnRepliesWithEventsInterleaved) {
  FakeCdpPeer peer([](const bj::object&) { return std::vector<std::string>{}; });  // answered below
  auto channel = open(peer);
  ASSERT_TRUE(channel);
  std::vector<std::future<Result>> calls;
  for (int i = 0; i < 8; ++i) calls.push_back(start(channel, fmt::format("M.{}", i), bj::object{{"n", i}}));
  ASSERT_TRUE(wait_until([&] { return peer.requests().size() == 8; }));
  const auto requests = peer.requests();
  std::set<std::uint64_t> ids;
  for (const auto& request : requests) {
    ids.insert(request.at("id").to_number<std::uint64_t>());
    EXPECT_EQ(request.size(), 3u);
  }
  EXPECT_EQ(ids, (std::set<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Replies in reverse order, each after an event and an unreadable message; one for nobody.
  peer.send(R"({"id":99,"result":{"stray":true}})");
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    peer.send(R"({"method":"Page.frameNavigated","params":{}})");
    peer.send("not json");
    peer.send(R"({"id":-1,"result":1})");
    peer.send(reply(*it, fmt::format(R"(,"result":{{"echo":{}}})", bj::serialize(it->at("params").at("n")))));
  }
  for (int i = 0; i < 8; ++i) {
    const Result result = calls[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->at("echo").to_number<int>(), i);
  }
  const std::string first = bj::serialize(requests.front());
  EXPECT_TRUE(first.starts_with(R"({"id":)")) << first;
}

TEST_F(CdpChannelTest, RepliesErrorsAndEvaluation) {
  struct Case {
    std::string frame_rest;  // after the id
    std::optional<std::string> error;
    std::string value;  // the result, as JSON text
  };
  const std::vector<Case> cases = {
      {R"(,"result":{"a":1})", std::nullopt, R"({"a":1})"},
      {"", std::nullopt, "null"},
      {R"(,"error":{"message":"boom"},"result":{"a":1})", "boom", ""},
      {R"(,"error":"plain")", "erreur", ""},
      {R"(,"error":{"message":""})", "", ""},
  };
  std::size_t next = 0;
  FakeCdpPeer peer(
      [&](const bj::object& request) { return std::vector<std::string>{reply(request, cases[next++].frame_rest)}; });
  auto channel = open(peer);
  ASSERT_TRUE(channel);
  for (const Case& c : cases) {
    const Result result = start(channel, "X.y").get();
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), Tik360Status::cdp(*c.error));
    } else {
      ASSERT_TRUE(result) << result.error().text;
      EXPECT_EQ(bj::serialize(*result), c.value);
    }
  }
}

TEST_F(CdpChannelTest, EvaluateGivesTheValueOrThePagesException) {
  struct Case {
    std::string result;  // Runtime.evaluate's result
    std::optional<std::string> exception;
    std::string value;
  };
  const std::vector<Case> cases = {
      {R"({"result":{"type":"number","value":42}})", std::nullopt, "42"},
      {R"({"result":{"type":"undefined"}})", std::nullopt, "null"},
      {R"({"result":{},"exceptionDetails":{"text":"Uncaught","exception":{"description":"Error: nope"}}})",
       "Error: nope", ""},
      {R"({"exceptionDetails":{"text":"Uncaught"}})", "Uncaught", ""},
      {R"({"exceptionDetails":{}})", "exception", ""},
  };
  std::size_t next = 0;
  FakeCdpPeer peer([&](const bj::object& request) {
    return std::vector<std::string>{reply(request, "," + std::string(R"("result":)") + cases[next++].result)};
  });
  auto channel = open(peer);
  ASSERT_TRUE(channel);
  for (const Case& c : cases) {
    auto result = runtime.run_blocking(channel->evaluate("1 + 1"));
    if (c.exception) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, EvalError::Kind::exception);
      EXPECT_EQ(result.error().exception, *c.exception);
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(bj::serialize(*result), c.value);
    }
  }
  const bj::object first = peer.requests().front();
  EXPECT_EQ(first.at("method").as_string(), "Runtime.evaluate");
  EXPECT_EQ(bj::serialize(first.at("params")), R"({"expression":"1 + 1","awaitPromise":true,"returnByValue":true})");
}

// Once the peer closed the connection, calls used to wait for their caller's limit (25 minutes
// for a whole read): those waiting fail at once, and so does every later call.
TEST_F(CdpChannelTest, CloseMidCallFailsTheWaitingCallsAndEveryLaterOne) {
  FakeCdpPeer peer([](const bj::object&) { return std::vector<std::string>{}; });
  auto channel = open(peer);
  ASSERT_TRUE(channel);
  auto first = start(channel, "A.a");
  auto second = start(channel, "B.b");
  ASSERT_TRUE(wait_until([&] { return peer.requests().size() == 2; }));
  peer.close_connections();
  EXPECT_EQ(first.get().error(), Tik360Status::cdp("connexion fermée par TIK360"));
  EXPECT_EQ(second.get().error(), Tik360Status::cdp("connexion fermée par TIK360"));
  EXPECT_TRUE(channel->closed());
  EXPECT_EQ(start(channel, "C.c").get().error(), Tik360Status::cdp("connexion fermée par TIK360"));
}

TEST_F(CdpChannelTest, CancelledCallStopsWaitingAndTheChannelGoesOn) {
  FakeCdpPeer peer([](const bj::object& request) {
    if (request.at("method").as_string() == "Slow.never") return std::vector<std::string>{};
    return std::vector<std::string>{reply(request, R"(,"result":7)")};
  });
  auto channel = open(peer);
  ASSERT_TRUE(channel);
  auto cancel = std::make_shared<asio::cancellation_signal>();
  auto slow = asio::co_spawn(runtime.executor(), channel->call("Slow.never", bj::object{}),
                             asio::bind_cancellation_slot(cancel->slot(), asio::use_future));
  ASSERT_TRUE(wait_until([&] { return peer.requests().size() == 1; }));
  // A signal emitted before the call has hooked its wait to it reaches nothing: it is emitted
  // again until the call has ended.
  while (slow.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    asio::post(runtime.executor(), [cancel] { cancel->emit(asio::cancellation_type::terminal); });
  }
  EXPECT_EQ(slow.get().error().kind, Tik360Status::Kind::cancelled);
  const Result next = start(channel, "Fast.one").get();
  ASSERT_TRUE(next) << next.error().text;
  EXPECT_EQ(next->to_number<int>(), 7);
}

TEST_F(CdpChannelTest, MessageAboveTheCapEndsTheConnection) {
  const std::size_t cap = 4096;
  FakeCdpPeer peer([&](const bj::object& request) {
    const std::size_t size = request.at("params").at("size").to_number<std::size_t>();
    std::string frame = fmt::format(R"({{"id":{},"result":")", bj::serialize(request.at("id")));
    frame += std::string(size - frame.size() - 2, 'x');
    frame += "\"}";
    return std::vector<std::string>{frame};
  });
  auto channel = open(peer, CdpLimits{.max_message_bytes = cap, .open_timeout = std::chrono::seconds(10)});
  ASSERT_TRUE(channel);
  const Result at_cap = start(channel, "Big.at", bj::object{{"size", cap}}).get();
  ASSERT_TRUE(at_cap) << at_cap.error().text;
  EXPECT_EQ(at_cap->as_string().size(), cap - std::string_view(R"({"id":1,"result":")").size() - 2);
  EXPECT_EQ(start(channel, "Big.over", bj::object{{"size", cap + 1}}).get().error(),
            Tik360Status::cdp("connexion fermée par TIK360"));
}

TEST_F(CdpChannelTest, NoListenerIsATransportFailure) {
  std::uint16_t port = 0;
  {
    FakeCdpPeer gone;
    port = gone.port();
  }
  auto channel = runtime.run_blocking(
      CdpChannel::connect(runtime.executor(), fmt::format("ws://127.0.0.1:{}/devtools/page/1", port), port));
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().kind, Tik360Status::Kind::cdp);
  EXPECT_FALSE(channel.error().text.empty());
}

}  // namespace
}  // namespace trovalen::tik360
