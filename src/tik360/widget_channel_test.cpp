#include "tik360/widget_channel.h"

#include "async/runtime.h"
#include "fakes/fake_widget_peer.h"
#include "fakes/wait_until.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using testing::FakeWidgetPeer;
using testing::wait_until;

bj::value json(std::string_view text) { return bj::parse(text); }

WidgetEndpoint endpoint_of(const FakeWidgetPeer& peer, WidgetTimings timings = {}) {
  WidgetEndpoint endpoint;
  endpoint.port = peer.port();
  endpoint.timings = timings;
  return endpoint;
}

struct WidgetChannelTest : ::testing::Test {
  async::Runtime runtime;
  ~WidgetChannelTest() override { runtime.stop_and_join(); }

  std::expected<std::unique_ptr<WidgetClient>, std::string> connect(WidgetEndpoint endpoint) {
    return runtime.run_blocking(connect_widget(runtime.executor(), std::move(endpoint)));
  }
  std::unique_ptr<WidgetClient> open(const FakeWidgetPeer& peer, WidgetTimings timings = {}) {
    auto client = connect(endpoint_of(peer, timings));
    EXPECT_TRUE(client) << (client ? "" : client.error());
    return client ? std::move(*client) : nullptr;
  }
  std::future<WidgetRows> fetch(WidgetClient& client, std::uint64_t gift, std::optional<TimeRangeMs> range = {}) {
    return asio::co_spawn(runtime.executor(), client.fetch_tik360_history(gift, range), asio::use_future);
  }
};

TEST(WidgetRowReading, ViewerIdsAndCountsAsTik360MayWriteThem) {
  struct Case {
    std::string_view element;
    std::optional<WidgetRow> row;
  };
  const auto row = [](std::string id, std::uint64_t count, std::uint64_t coins) {
    return WidgetRow{.user_id = std::move(id), .gift_count = count, .total_diamonds_donated = coins};
  };
  const Case cases[] = {
      {R"({"user_id":"0","gift_count":1})", std::nullopt},
      {R"({"user_id":"000","gift_count":1})", std::nullopt},
      {R"({"user_id":" 42 ","gift_count":1})", row("42", 1, 0)},
      {R"({"user_id":"\u00a042\u2003","gift_count":1})", row("42", 1, 0)},
      {R"({"user_id":"12a","gift_count":1})", std::nullopt},
      {R"({"user_id":"-5","gift_count":1})", std::nullopt},
      {R"({"user_id":"1234567890123456789012345","gift_count":1})", std::nullopt},
      {R"({"user_id":"123456789012345678901234","gift_count":1})", row("123456789012345678901234", 1, 0)},
      {R"({"user_id":42,"gift_count":1})", row("42", 1, 0)},
      {R"({"user_id":42.5,"gift_count":1})", std::nullopt},
      {R"({"user_id":true,"gift_count":1})", std::nullopt},
      {R"({"gift_count":1})", std::nullopt},
      {R"("42")", std::nullopt},
      {R"({"user_id":"7","gift_count":2.5})", row("7", 3, 0)},
      {R"({"user_id":"7","gift_count":"2.4"})", row("7", 2, 0)},
      {R"({"user_id":"7","gift_count":" 7 "})", row("7", 7, 0)},
      {R"({"user_id":"7","gift_count":-1,"total_diamonds_donated":4})", row("7", 0, 4)},
      {R"({"user_id":"7","gift_count":"beaucoup","total_diamonds_donated":4})", row("7", 0, 4)},
      {R"({"user_id":"7","gift_count":"1e3"})", row("7", 1000, 0)},
      {R"({"user_id":"7","gift_count":1e30})", row("7", 18446744073709551615ull, 0)},
      {R"({"user_id":"7","gift_count":"1,234","total_diamonds_donated":1})", row("7", 0, 1)},
      {R"({"user_id":"7","gift_count":0,"total_diamonds_donated":0})", std::nullopt},
      {R"({"user_id":"7","gift_count":null,"total_diamonds_donated":"0"})", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_widget_row(json(c.element)), c.row) << c.element;
  }
}

TEST(WidgetRowReading, NamesVerbatimAndThePictureOnlyWhenText) {
  const auto row = parse_widget_row(json(
      R"({"user_id":"9","unique_id":12,"nickname":"  Zoé ","profile_picture_url":"","gift_count":1,"total_diamonds_donated":5})"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->unique_id, "12");
  EXPECT_EQ(row->nickname, "  Zoé ");
  EXPECT_EQ(row->profile_picture_url, std::optional<std::string>(""));
  const auto bare = parse_widget_row(json(R"({"user_id":"9","nickname":[1],"profile_picture_url":3,"gift_count":1})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->nickname, "");
  EXPECT_EQ(bare->profile_picture_url, std::nullopt);
}

TEST(WidgetAnswerReading, ErrorWinsOverDataAndDataOverRefusal) {
  struct Case {
    std::string_view value;
    std::string error;  // empty: rows expected
    std::size_t rows = 0;
  };
  const std::string long_error(130, 'e');
  const std::string long_answer = fmt::format(R"([{{"error":"{}"}}])", long_error);
  const Case cases[] = {
      {"[]", "", 0},
      {"null", "", 0},
      {R"(["texte"])", "", 0},
      {R"([{"success":false}])", "TIK360 a refusé la question"},
      {R"([{"success":false,"data":[]}])", "", 0},
      {R"([{"success":"false"}])", "", 0},
      {R"([{"error":""}])", "TIK360 a répondu une erreur : "},
      {R"([{"error":"quota","data":[{"user_id":"1","gift_count":1}]}])", "TIK360 a répondu une erreur : quota"},
      {R"([{"error":null,"data":[{"user_id":"1","gift_count":1}]}])", "", 1},
      {R"({"data":[{"user_id":"1","gift_count":1},{"user_id":"0","gift_count":1},{"user_id":"2","gift_count":3}]})", "",
       2},
      {long_answer, "TIK360 a répondu une erreur : " + long_error.substr(0, 120)},
  };
  for (const Case& c : cases) {
    const WidgetRows rows = parse_widget_answer(json(c.value));
    if (c.error.empty()) {
      ASSERT_TRUE(rows) << c.value << ": " << rows.error();
      EXPECT_EQ(rows->size(), c.rows) << c.value;
    } else {
      ASSERT_FALSE(rows) << c.value;
      EXPECT_EQ(rows.error(), c.error);
    }
  }
}

TEST_F(WidgetChannelTest, OpensTheWebSocketTransportAndAsksInTheWidgetsOwnWords) {
  FakeWidgetPeer peer;
  auto client = open(peer);
  ASSERT_TRUE(client);
  EXPECT_EQ(peer.targets(), std::vector<std::string>{"/socket.io/?EIO=4&transport=websocket"});
  // Ids 1 and 2, then the third question: the one the frame's text is checked on.
  (void)fetch(*client, 5, TimeRangeMs{1000, 1999}).get();
  (void)fetch(*client, 5).get();
  const auto has = asio::co_spawn(runtime.executor(), client->gift_has_rows(3), asio::use_future).get();
  ASSERT_TRUE(has);
  EXPECT_FALSE(*has);
  const std::vector<std::string> frames = peer.frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], "40");
  EXPECT_EQ(
      frames[1],
      R"(421["widget:getLeaderboardData",{"endTimestamp":1999,"giftId":5,"limit":100,"mode":"coins","startTimestamp":1000}])");
  EXPECT_EQ(frames[2], R"(422["widget:getLeaderboardData",{"giftId":5,"limit":100,"mode":"coins"}])");
  EXPECT_EQ(frames[3], R"(423["widget:getLeaderboardData",{"giftId":3,"limit":1,"mode":"coins"}])");
}

TEST_F(WidgetChannelTest, EightQuestionsInFlightAreMatchedByIdAmongEventsAndPings) {
  FakeWidgetPeer peer([](const FakeWidgetPeer::Question&) { return std::vector<std::string>{}; });
  auto client = open(peer);
  ASSERT_TRUE(client);
  std::vector<std::future<WidgetRows>> waiting;
  for (std::uint64_t gift = 1; gift <= 8; ++gift) waiting.push_back(fetch(*client, gift));
  ASSERT_TRUE(wait_until([&] { return peer.questions().size() == 8; }));
  // Answered last first, each for its own gift, with events, pings and stray frames between.
  const auto questions = peer.questions();
  for (auto q = questions.rbegin(); q != questions.rend(); ++q) {
    const std::uint64_t gift = q->params.at("giftId").to_number<std::uint64_t>();
    peer.send(R"(42["chat",{"x":1}])");
    peer.send("2");
    peer.send("43");
    peer.send("43999999999999999999999[{}]");
    peer.send(FakeWidgetPeer::ack(q->id + 100, bj::array{bj::object{{"error", "pas pour toi"}}}));
    peer.send(FakeWidgetPeer::ack(
        q->id, bj::array{bj::object{
                   {"data", bj::array{bj::object{{"user_id", std::to_string(gift)}, {"gift_count", gift}}}}}}));
  }
  for (std::uint64_t gift = 1; gift <= 8; ++gift) {
    const WidgetRows rows = waiting[gift - 1].get();
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().user_id, std::to_string(gift));
    EXPECT_EQ(rows->front().gift_count, gift);
  }
  ASSERT_TRUE(wait_until([&] {
    const auto frames = peer.frames();
    return std::count(frames.begin(), frames.end(), "3") == 8;
  }));
}

TEST_F(WidgetChannelTest, AnAnswerThatIsNoJsonGivesNoRowAndAnUnreadableIdLeavesTheQuestionSilent) {
  FakeWidgetPeer peer([](const FakeWidgetPeer::Question& q) {
    if (q.params.at("giftId") == 1) return std::vector<std::string>{fmt::format("43{}pas du json", q.id)};
    return std::vector<std::string>{"43x[{}]"};
  });
  auto client = open(peer, WidgetTimings{.answer = 200ms});
  ASSERT_TRUE(client);
  const WidgetRows empty = fetch(*client, 1).get();
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
  const WidgetRows silent = fetch(*client, 2).get();
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), kWidgetSilent);
  EXPECT_FALSE(client->closed());
}

TEST_F(WidgetChannelTest, TheChannelClosingFailsTheWaitingQuestionsAndEveryLaterOne) {
  struct Case {
    std::string_view name;
    std::function<void(FakeWidgetPeer&)> close;
  };
  const Case cases[] = {
      {"connect error", [](FakeWidgetPeer& peer) { peer.send(R"(44{"message":"dehors"})"); }},
      {"connection dropped", [](FakeWidgetPeer& peer) { peer.close_connections(); }},
      {"answer above the cap", [](FakeWidgetPeer& peer) { peer.send("431" + std::string(5000, ' ') + "[]"); }},
  };
  for (const Case& c : cases) {
    FakeWidgetPeer peer([](const FakeWidgetPeer::Question&) { return std::vector<std::string>{}; });
    WidgetEndpoint endpoint = endpoint_of(peer);
    endpoint.max_message_bytes = 4096;
    auto client = connect(std::move(endpoint));
    ASSERT_TRUE(client) << c.name;
    auto first = fetch(**client, 1);
    auto second = fetch(**client, 2);
    ASSERT_TRUE(wait_until([&] { return peer.questions().size() == 2; })) << c.name;
    c.close(peer);
    for (auto* waiting : {&first, &second}) {
      const WidgetRows rows = waiting->get();
      ASSERT_FALSE(rows) << c.name;
      EXPECT_EQ(rows.error(), kWidgetClosed) << c.name;
    }
    EXPECT_TRUE((*client)->closed()) << c.name;
    const WidgetRows later = fetch(**client, 3).get();
    ASSERT_FALSE(later) << c.name;
    EXPECT_EQ(later.error(), kWidgetClosed) << c.name;
  }
}

TEST_F(WidgetChannelTest, OpeningFailsWithTheSameSentenceWhateverStopsIt) {
  struct Case {
    std::string_view name;
    FakeWidgetPeer::Join join;
    bool listener_trusted;
    bool peer_gone;
  };
  const Case cases[] = {
      {"namespace refused", FakeWidgetPeer::Join::refuse, true, false},
      {"namespace never joined", FakeWidgetPeer::Join::silent, true, false},
      {"listener not a TIK360", FakeWidgetPeer::Join::accept, false, false},
      {"nobody listens", FakeWidgetPeer::Join::accept, true, true},
  };
  for (const Case& c : cases) {
    auto peer = std::make_unique<FakeWidgetPeer>(FakeWidgetPeer::Answer{}, c.join);
    WidgetEndpoint endpoint = endpoint_of(*peer, WidgetTimings{.handshake = 2s, .joined = 200ms});
    std::vector<std::uint16_t> checked;
    endpoint.listener_is_tik360 = [&](std::uint16_t port) {
      checked.push_back(port);
      return c.listener_trusted;
    };
    if (c.peer_gone) peer.reset();
    const auto client = connect(std::move(endpoint));
    ASSERT_FALSE(client) << c.name;
    EXPECT_EQ(client.error(), kWidgetNotOpen) << c.name;
    EXPECT_EQ(checked.size(), 1u) << c.name;
    // A listener we do not trust is never spoken to.
    if (peer && !c.listener_trusted) {
      EXPECT_TRUE(peer->targets().empty()) << c.name;
    }
  }
}

TEST_F(WidgetChannelTest, ASecondJoinChangesNothingAndALateAnswerIsDropped) {
  FakeWidgetPeer peer([](const FakeWidgetPeer::Question& q) {
    if (q.params.at("giftId") == 1) return std::vector<std::string>{};
    return std::vector<std::string>{R"(40{"sid":"encore"})",
                                    FakeWidgetPeer::ack(q.id, json(R"([{"data":[{"user_id":"5","gift_count":2}]}])"))};
  });
  auto client = open(peer, WidgetTimings{.answer = 150ms});
  ASSERT_TRUE(client);
  const WidgetRows silent = fetch(*client, 1).get();
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), kWidgetSilent);
  peer.send(FakeWidgetPeer::ack(1, json(R"([{"error":"trop tard"}])")));
  const WidgetRows rows = fetch(*client, 2).get();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().gift_count, 2u);
}

}  // namespace
}  // namespace trovalen::tik360
