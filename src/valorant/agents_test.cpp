#include "valorant/agents.h"

#include "async/runtime.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "commands/command_table.h"
#include "fakes/fake_valorant_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "overlay/route_registry.h"
#include "overlay/test_support.h"
#include "valorant/agent_routes.h"
#include "valorant/valorant_fixture_for_test.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

namespace trovalen::valorant {
namespace {

using test_fixture::kJett;
using test_fixture::kReyna;
using test_fixture::kSage;

namespace fs = std::filesystem;
using trovalen::testing::fake_agents_body;
using trovalen::testing::fake_png;
using trovalen::testing::FakeAgent;
using trovalen::testing::FakeHttpResponse;

constexpr std::uint64_t kNowS = 1'714'564'800;

FakeHttpResponse list_answer(std::string body, int status = 200) {
  return FakeHttpResponse::text(std::move(body), status, "application/json");
}

json::Json agents_parsed(std::string_view text) { return json::parse_strict(text).value(); }

struct AgentsTest : ::testing::Test {
  AgentsTest() : fake(std::string(kStatsHost), std::string(kAssetsHost), std::string(kValorantMediaHost)) {
    fake.set_agents(list_answer(fake_agents_body({{std::string(kReyna), "Reyna"}, {std::string(kJett), "Jett"}})));
    for (std::string_view uuid : {kJett, kReyna}) fake.serve_agent_pictures(uuid);
    build(true);
  }
  void build(bool online) {
    AgentsSetup setup{.agents_dir = dir.path() / "valorant-agents",
                      .clock = clock,
                      .blocking = runtime.blocking_pool(),
                      .build_client = nullptr};
    if (online) {
      setup.build_client = [this] {
        ++builds;
        return net::HttpClient::create(assets_client_options({fake.host_overrides(), fake.root_pem()}));
      };
    }
    agents = std::make_shared<AgentsService>(std::move(setup));
  }
  fs::path agents_dir() const { return dir.path() / "valorant-agents"; }
  void store_list(std::int64_t fetched_s, std::vector<Agent> list) {
    ASSERT_TRUE(
        jsonfile::save_json_file(agents_json_path(agents_dir()), agents_file_text({fetched_s, std::move(list)})));
  }
  std::expected<std::vector<Agent>, std::string> fetch() { return runtime.run_blocking(agents->fetch_agents()); }
  std::optional<fs::path> ensure(std::string uuid, AgentPicture picture = AgentPicture::icon) {
    return runtime.run_blocking(agents->ensure_image(std::move(uuid), picture));
  }
  std::size_t list_requests() { return fake.count("/v1/agents"); }
  std::string media(std::string_view uuid, std::string_view file) {
    return "/agents/" + std::string(uuid) + "/" + std::string(file);
  }

  trovalen::testing::TempDir dir;
  trovalen::testing::FakeValorantServer fake;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNowS * 1'000);
  std::atomic<int> builds = 0;
  async::Runtime runtime;
  std::shared_ptr<AgentsService> agents;
};

TEST(ValorantAgentsAnswer, PlayableAgentsWithAUsableIdAndNameSortedByName) {
  const std::string name41(41, 'n');
  const auto agents = parse_agents_response(agents_parsed(R"({"data":[
      {"uuid":"  BBB1 ","displayName":"viper","isPlayableCharacter":true},
      {"uuid":"bbb1","displayName":"Doublon"},
      {"uuid":"aaa1","displayName":"Ébène","isPlayableCharacter":false},
      {"uuid":"aaa2","displayName":"Astra","isPlayableCharacter":"false"},
      {"uuid":"aaa3","displayName":"\u200b\u0007"},
      {"uuid":"not hex","displayName":"Mauvais"},
      {"uuid":"aaa4","displayName":7},
      {"uuid":"aaa5","displayName":")" + name41 + R"("},
      {"uuid":"aaa6","displayName":"astra"},
      3]})"));
  ASSERT_EQ(agents.size(), 4u);
  EXPECT_EQ(agents[0], (Agent{"aaa2", "Astra"}));
  EXPECT_EQ(agents[1], (Agent{"aaa6", "astra"})) << "equal lower-case names keep the answer's order";
  EXPECT_EQ(agents[2], (Agent{"aaa5", std::string(40, 'n')}));
  EXPECT_EQ(agents[3], (Agent{"bbb1", "viper"}));
  for (std::string_view answer : {"[]", R"({"data":{}})", R"({"status":200})", R"({"data":[]})"}) {
    EXPECT_TRUE(parse_agents_response(agents_parsed(answer)).empty()) << answer;
  }
}

TEST(ValorantAgentsAnswer, AHundredAgentsGiveTheFirstEightySorted) {
  std::vector<FakeAgent> many;
  for (int i = 99; i >= 0; --i) many.push_back({fmt::format("{:04x}", i), fmt::format("Agent {:02}", i)});
  const auto agents = parse_agents_response(agents_parsed(fake_agents_body(many)));
  ASSERT_EQ(agents.size(), 80u);
  EXPECT_EQ(agents.front().name, "Agent 20");
  EXPECT_EQ(agents.back().name, "Agent 99");
  EXPECT_TRUE(
      std::is_sorted(agents.begin(), agents.end(), [](const Agent& a, const Agent& b) { return a.name < b.name; }));
}

TEST_F(AgentsTest, TheStoredListReadsAsAStore) {
  const fs::path path = agents_json_path(agents_dir());
  EXPECT_EQ(load_valorant_agents(agents_dir()), ListFile{}) << "no file";
  fs::create_directories(agents_dir());
  struct Case {
    std::string name;
    std::string text;
    std::optional<ListFile> read;  // none: unreadable
  };
  const std::vector<Case> cases = {
      {"object", R"({"fetched_s":5,"agents":[{"uuid":"ab","name":"A","x":1}],"y":2})", ListFile{5, {{"ab", "A"}}}},
      {"pair", R"([7,[{"uuid":"ab","name":"A"}]])", ListFile{7, {{"ab", "A"}}}},
      {"no keys", "{}", ListFile{}},
      {"a key twice", R"({"fetched_s":5,"fetched_s":6})", std::nullopt},
      {"an agent without name", R"({"agents":[{"uuid":"ab"}]})", std::nullopt},
      {"a fractional date", R"({"fetched_s":5.5})", std::nullopt},
      {"trailing text", R"({"fetched_s":5} x)", std::nullopt},
  };
  for (const Case& c : cases) {
    fs::remove(jsonfile::json_backup_path(path));
    ASSERT_TRUE(files::write_file(path, c.text).has_value());
    EXPECT_EQ(load_valorant_agents(agents_dir()), c.read.value_or(ListFile{})) << c.name;
  }
  // A damaged file gives way to its backup, and is set aside.
  trovalen::testing::LogCapture log;
  ASSERT_TRUE(files::write_file(jsonfile::json_backup_path(path), agents_file_text({9, {{"cd", "C"}}})));
  ASSERT_TRUE(files::write_file(path, "{damaged"));
  EXPECT_EQ(load_valorant_agents(agents_dir()), (ListFile{9, {{"cd", "C"}}}));
  EXPECT_FALSE(log.find(spdlog::level::warn, "illisible : version précédente reprise").empty());
  // A missing file with a backup beside it: no list.
  fs::remove(path);
  EXPECT_EQ(load_valorant_agents(agents_dir()), ListFile{});
}

TEST_F(AgentsTest, AStoredListIsFreshForADayAndNotFromTheFuture) {
  struct Case {
    std::string name;
    std::int64_t fetched_s;
    bool downloads;
  };
  const Case cases[] = {
      {"86,399 s old", static_cast<std::int64_t>(kNowS) - 86'399, false},
      {"86,400 s old", static_cast<std::int64_t>(kNowS) - 86'400, true},
      {"from the future", static_cast<std::int64_t>(kNowS) + 60, true},
      {"the oldest date", INT64_MIN, true},
  };
  for (const Case& c : cases) {
    store_list(c.fetched_s, {{"abc", "Ancien"}});
    const std::size_t before = list_requests();
    auto list = fetch();
    ASSERT_TRUE(list.has_value()) << c.name;
    EXPECT_EQ(list_requests() - before, c.downloads ? 1u : 0u) << c.name;
    if (!c.downloads) {
      EXPECT_EQ(*list, (std::vector<Agent>{{"abc", "Ancien"}})) << c.name;
      continue;
    }
    EXPECT_EQ(*list, (std::vector<Agent>{{std::string(kJett), "Jett"}, {std::string(kReyna), "Reyna"}})) << c.name;
    EXPECT_EQ(load_valorant_agents(agents_dir()).fetched_s, static_cast<std::int64_t>(kNowS)) << c.name;
  }
  EXPECT_EQ(builds.load(), 1);
}

TEST_F(AgentsTest, AFailedDownloadKeepsTheOldListOrSaysItIsUnavailable) {
  const std::vector<std::pair<std::string, FakeHttpResponse>> failures = {
      {"500", list_answer("{}", 500)},
      {"HTML", FakeHttpResponse::text("<html>Maintenance</html>", 200, "text/html")},
      {"no agent", list_answer(R"({"data":[{"uuid":"ab"}]})")},
      {"redirect", FakeHttpResponse::redirect(302, "https://valorant-api.com/v2/agents")},
  };
  for (const auto& [name, answer] : failures) {
    fake.set_agents(answer);
    fs::remove_all(agents_dir());
    auto none = fetch();
    ASSERT_FALSE(none.has_value()) << name;
    EXPECT_EQ(none.error(), kAgentsUnavailableText) << name;

    store_list(1'000, {{"abc", "Ancien"}});
    const auto before = files::read_file(agents_json_path(agents_dir())).value();
    EXPECT_EQ(fetch().value(), (std::vector<Agent>{{"abc", "Ancien"}})) << name;
    EXPECT_EQ(files::read_file(agents_json_path(agents_dir())).value(), before) << name;
  }
  EXPECT_EQ(fake.count("/v2/agents"), 0u) << "no redirect is followed";
}

TEST_F(AgentsTest, AnswersAndPicturesAreReadUpToTheirCaps) {
  // The list: 4 MiB.
  const std::string body = fake_agents_body({{std::string(kJett), "Jett"}});
  for (bool chunked : {false, true}) {
    for (std::uint64_t size : {kMaxAgentsAnswerBytes, kMaxAgentsAnswerBytes + 1}) {
      fs::remove_all(agents_dir());
      FakeHttpResponse answer = list_answer(body + std::string(size - body.size(), ' '));
      answer.chunked = chunked;
      fake.set_agents(answer);
      EXPECT_EQ(fetch().has_value(), size == kMaxAgentsAnswerBytes) << size << " " << chunked;
    }
  }
  // A picture: 3 MiB.
  store_list(static_cast<std::int64_t>(kNowS), {{std::string(kJett), "Jett"}});
  for (bool chunked : {false, true}) {
    for (std::uint64_t size : {kMaxAgentImageBytes, kMaxAgentImageBytes + 1}) {
      fs::remove(agents_dir() / (std::string(kJett) + ".png"));
      FakeHttpResponse picture = FakeHttpResponse::text(fake_png(size), 200, "image/png");
      picture.chunked = chunked;
      fake.serve_media(media(kJett, "displayicon.png"), picture);
      EXPECT_EQ(ensure(std::string(kJett)).has_value(), size == kMaxAgentImageBytes) << size << " " << chunked;
    }
  }
}

TEST_F(AgentsTest, OnlyPngPicturesOfListedAgentsAreStored) {
  store_list(static_cast<std::int64_t>(kNowS), {{std::string(kJett), "Jett"}, {std::string(kReyna), "Reyna"}});
  fake.serve_agent_pictures(kSage);
  EXPECT_EQ(ensure(std::string(kSage)), std::nullopt) << "not in the list";
  EXPECT_EQ(fake.count(media(kSage, "")), 0u);
  EXPECT_EQ(list_requests(), 0u) << "a listed uuid missing does not download the list again";

  fake.serve_media(media(kReyna, "displayicon.png"), FakeHttpResponse::text("<html>", 200, "text/html"));
  EXPECT_EQ(ensure(std::string(kReyna)), std::nullopt) << "HTML";
  fake.serve_media(media(kReyna, "displayicon.png"), FakeHttpResponse::text(fake_png().substr(0, 7), 200, "image/png"));
  EXPECT_EQ(ensure(std::string(kReyna)), std::nullopt) << "seven bytes";
  fake.serve_media(media(kReyna, "displayicon.png"), FakeHttpResponse::text(fake_png(), 404, "image/png"));
  EXPECT_EQ(ensure(std::string(kReyna)), std::nullopt) << "404";
  EXPECT_FALSE(fs::exists(agents_dir() / (std::string(kReyna) + ".png")));

  // An upper-case uuid is stored and found under its lower-case form.
  std::string upper(kJett);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto stored = ensure(" " + upper + " ", AgentPicture::small);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->filename(), std::string(kJett) + "-mini.png");
  EXPECT_EQ(files::read_file(*stored).value(), fake_png());
  EXPECT_EQ(existing_agent_image(agents_dir(), upper, AgentPicture::small), stored);
  EXPECT_EQ(ensure(upper, AgentPicture::small), stored);
  EXPECT_EQ(fake.count(media(kJett, "minimapportrait.png")), 1u) << "a stored picture is not downloaded again";

  // A folder in a picture's place is no picture.
  fs::create_directories(agents_dir() / (std::string(kReyna) + ".png"));
  EXPECT_EQ(existing_agent_image(agents_dir(), kReyna, AgentPicture::icon), std::nullopt);
}

TEST_F(AgentsTest, TwoFirstRequestsForOnePictureDownloadItOnce) {
  // Neither the list nor the picture is stored yet; the picture answers slowly.
  FakeHttpResponse slow = FakeHttpResponse::text(fake_png(), 200, "image/png");
  slow.header_delay = std::chrono::milliseconds(100);
  fake.serve_media(media(kJett, "displayicon.png"), slow);
  auto first = std::async(std::launch::async, [&] { return ensure(std::string(kJett)); });
  auto second = std::async(std::launch::async, [&] { return ensure(std::string(kJett)); });
  EXPECT_TRUE(first.get().has_value());
  EXPECT_TRUE(second.get().has_value());
  EXPECT_EQ(fake.count(media(kJett, "displayicon.png")), 1u);
  EXPECT_EQ(list_requests(), 1u);
  EXPECT_EQ(builds.load(), 1) << "one client for both";
  for (const auto& entry : fs::directory_iterator(agents_dir())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(AgentsTest, TheAssetsClientIsBuiltOnceAndAFailureIsNotRetried) {
  int attempts = 0;
  trovalen::testing::LogCapture log;
  agents = std::make_shared<AgentsService>(
      AgentsSetup{.agents_dir = agents_dir(),
                  .clock = clock,
                  .blocking = runtime.blocking_pool(),
                  .build_client = [&]() -> std::expected<net::HttpClient, net::HttpError> {
                    ++attempts;
                    return std::unexpected(net::HttpError{net::HttpErrorKind::tls, "pas de TLS"});
                  }});
  std::barrier start(2);
  auto ask = [&] {
    start.arrive_and_wait();
    return agents->client();
  };
  auto a = std::async(std::launch::async, ask);
  auto b = std::async(std::launch::async, ask);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(agents->client(), nullptr);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(log.find(spdlog::level::warn, "client valorant-api.com : pas de TLS").size(), 1u);
}

// The agents command, over the service.
struct AgentsCommandTest : AgentsTest {
  json::Json list() {
    commands::CommandTable table;
    register_agents_command(table, agents);
    auto ctx = std::make_shared<commands::CommandContext>(
        commands::CommandContext{nullptr, runtime.executor(), runtime.blocking_pool()});
    auto answer = runtime.run_blocking(table.call(ctx, "overlays_valorant_agents", boost::json::object{}));
    if (!answer) return json::Json(answer.error());
    return *answer;
  }
};

TEST_F(AgentsCommandTest, EveryAgentWithItsAddressAndSmallPicture) {
  fake.serve_media(media(kReyna, "minimapportrait.png"), list_answer("{}", 404));
  const json::Json answer = list();
  ASSERT_TRUE(answer.is_array()) << json::to_compact(answer);
  const std::string jett_thumb = "data:image/png;base64," + encode_base64(fake_png());
  EXPECT_EQ(answer, agents_parsed(R"([{"uuid":")" + std::string(kJett) + R"(","name":"Jett","url":"/o/agent/)" +
                                  std::string(kJett) + R"(.png","thumb":")" + jett_thumb + R"("},{"uuid":")" +
                                  std::string(kReyna) + R"(","name":"Reyna","url":"/o/agent/)" + std::string(kReyna) +
                                  R"(.png","thumb":null}])"));
}

TEST_F(AgentsCommandTest, OfflineTheStoredListAndPicturesServe) {
  build(false);
  EXPECT_EQ(list(), json::Json(kAgentsUnavailableText));
  store_list(1'000, {{std::string(kJett), "Jett"}});
  ASSERT_TRUE(files::write_file(agents_dir() / (std::string(kJett) + "-mini.png"), fake_png()));
  const json::Json answer = list();
  ASSERT_TRUE(answer.is_array());
  EXPECT_EQ(answer.as_array().at(0).as_object().at("thumb"),
            json::Json("data:image/png;base64," + encode_base64(fake_png())));
  EXPECT_TRUE(fake.requests().empty());
}

// The route, on a real overlay server.
struct AgentRouteTest : AgentsTest {
  AgentRouteTest() {
    auto routes = std::make_shared<overlay::RouteRegistry>();
    register_agent_route(*routes, agents);
    server.emplace(routes);
  }
  // The route's file work runs on this fixture's blocking pool while its sessions belong to the
  // server's own runtime: the pool is joined first, so that no pool thread still finishing a
  // request's last step can touch the server's executor once the server is gone.
  ~AgentRouteTest() override { runtime.stop_and_join(); }
  overlay::testing::RawResponse get(std::string file) {
    return overlay::testing::http_get(*server, "/k/" + server->code() + "/o/agent/" + file);
  }
  std::optional<overlay::testing::TestServer> server;
};

TEST_F(AgentRouteTest, AnIconIsFetchedOnceThenServedFromDisk) {
  auto first = get(std::string(kJett) + ".png");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, fake_png());
  EXPECT_EQ(first.header("Content-Type"), "image/png");
  EXPECT_EQ(first.header("Cache-Control"), "private, max-age=86400");
  std::string upper(kJett);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto again = get(upper + ".png");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, fake_png());
  EXPECT_EQ(fake.count(media(kJett, "displayicon.png")), 1u);
}

TEST_F(AgentRouteTest, EveryRefusalIsTheSameNotFound) {
  store_list(static_cast<std::int64_t>(kNowS), {{std::string(kJett), "Jett"}});
  fake.serve_agent_pictures(kSage);
  for (std::string file : {std::string(kJett) + ".PNG", std::string(kJett) + "-mini.png", std::string(".png"),
                           std::string("---.png"), std::string(kJett), std::string(kSage) + ".png"}) {
    auto answer = get(file);
    EXPECT_EQ(answer.status, 404) << file;
    EXPECT_EQ(answer.body, "Introuvable.") << file;
    EXPECT_EQ(answer.header("Cache-Control"), "no-store") << file;
  }
  EXPECT_EQ(fake.count(media(kSage, "")), 0u);
}

TEST_F(AgentRouteTest, AStoredIconIsServedWithoutTheNetwork) {
  store_list(static_cast<std::int64_t>(kNowS), {{std::string(kJett), "Jett"}});
  ASSERT_TRUE(files::write_file(agents_dir() / (std::string(kJett) + ".png"), fake_png()));
  build(false);
  auto routes = std::make_shared<overlay::RouteRegistry>();
  register_agent_route(*routes, agents);
  server.emplace(routes);
  EXPECT_EQ(get(std::string(kJett) + ".png").body, fake_png());
  EXPECT_EQ(get(std::string(kReyna) + ".png").status, 404);
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace trovalen::valorant
