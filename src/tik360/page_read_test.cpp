#include "tik360/page_read.h"

#include "async/runtime.h"
#include "fakes/fake_cdp_peer.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "platform/processes.h"
#include "tik360/zeza_read.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace trovalen::tik360::page_read_tests {
namespace {

namespace bj = boost::json;
using Kind = Tik360Status::Kind;
using testing::FakeCdpPeer;

// One answer of a script run in the fake dashboard.
struct ScriptAnswer {
  enum class Type { value, exception, silent };
  Type type = Type::value;
  bj::value value;
  std::string exception;
  static ScriptAnswer of(bj::value value) { return {Type::value, std::move(value), {}}; }
  static ScriptAnswer thrown(std::string text) { return {Type::exception, nullptr, std::move(text)}; }
  static ScriptAnswer silent() { return {Type::silent, nullptr, {}}; }
};

bj::object viewer(int id, int value) {
  return bj::object{{"user_id", std::to_string(id)},
                    {"unique_id", fmt::format("v{}", id)},
                    {"nickname", fmt::format("Viewer {}", id)},
                    {"total_diamonds_donated", value},
                    {"total_likes_sent", value},
                    {"total_sessions_participated", 2}};
}

// A board page: `count` viewers from `first`, under the pagination of `total` and `limit`.
bj::value board_page(std::uint64_t total, std::uint64_t limit, int first, int count) {
  bj::array rows;
  for (int i = 0; i < count; ++i) rows.push_back(viewer(first + i, 10 + i));
  return bj::object{{"pagination", bj::object{{"total", total}, {"limit", limit}}}, {"data", std::move(rows)}};
}

// TIK360's dashboard page as its debugging channel shows it: each script is answered by its
// marker, the board pages by their key and number.
struct FakeDashboard {
  std::mutex mutex;
  int setup_false_answers = 0;  // before the client is found
  bool setup_never = false;
  ScriptAnswer setup_answer = ScriptAnswer::of(true);
  int login_passes = 0;  // probes that still show the login screen
  std::string route = "#/likers";
  std::map<std::string, bj::value> opened{{"donors-leaderboard", bj::object{{"found", true}}},
                                          {"likers-leaderboard", bj::object{{"found", true}}}};
  // key -> page -> answer; a page not listed answers an empty page of the first page's pagination.
  std::map<std::string, std::map<std::uint64_t, ScriptAnswer>> pages;
  std::map<std::string, std::map<std::uint64_t, int>> asked;
  ScriptAnswer gifts = ScriptAnswer::of(bj::object{
      {"found", true},
      {"scanned", 2},
      {"gifts", bj::array{bj::object{{"id", 5655},
                                     {"name", "Rose"},
                                     {"rows", bj::array{bj::object{{"user_id", "11"},
                                                                   {"unique_id", "a"},
                                                                   {"nickname", "A"},
                                                                   {"avatar", "https://p16-sign.tiktokcdn.com/a.webp"},
                                                                   {"count", 3},
                                                                   {"coins", 3}},
                                                        bj::object{{"user_id", "12"},
                                                                   {"nickname", "B"},
                                                                   {"avatar", "https://evil.example/b.png"},
                                                                   {"count", 1},
                                                                   {"coins", 1}}}}}}}});
  std::vector<std::string> restored;

  ScriptAnswer answer(const std::string& script) {
    const std::lock_guard hold(mutex);
    if (script.starts_with("/*trovalen:setup*/")) {
      if (setup_never) return ScriptAnswer::of(false);
      if (setup_false_answers > 0) {
        --setup_false_answers;
        return ScriptAnswer::of(false);
      }
      return setup_answer;
    }
    if (script.starts_with("/*trovalen:probe*/")) {
      const bool login = login_passes > 0;
      if (login_passes > 0) --login_passes;
      return ScriptAnswer::of(bj::object{{"hash", login ? std::string("#/login") : route}, {"login", login}});
    }
    if (script.starts_with("/*trovalen:restore*/")) {
      restored.push_back(script);
      return ScriptAnswer::of(true);
    }
    static const std::regex call_tail(R"re(\}\)\("([a-z-]+)", ?("[^"]*"|\d+)\)$)re");
    std::smatch match;
    if (script.starts_with("/*trovalen:open*/") && std::regex_search(script, match, call_tail)) {
      return ScriptAnswer::of(opened.at(match[1].str()));
    }
    if (script.starts_with("/*trovalen:page*/") && std::regex_search(script, match, call_tail)) {
      const std::string key = match[1].str();
      const std::uint64_t page = std::stoull(match[2].str());
      ++asked[key][page];
      const auto& board = pages[key];
      if (auto found = board.find(page); found != board.end()) return found->second;
      return ScriptAnswer::of(board_page(1, 1, 0, 0));
    }
    if (script.starts_with("/*trovalen:gifts*/")) return gifts;
    return ScriptAnswer::thrown("unknown script");
  }

  FakeCdpPeer::Answer peer_answer() {
    return [this](const bj::object& request) -> std::vector<std::string> {
      const bj::value* id = request.if_contains("id");
      if (!id) return {};
      std::string script;
      const bj::value* params = request.if_contains("params");
      const bj::value* expression =
          params && params->is_object() ? params->get_object().if_contains("expression") : nullptr;
      if (expression && expression->is_string()) script = std::string(expression->get_string());
      const ScriptAnswer answered = answer(script);
      bj::object reply{{"id", *id}};
      switch (answered.type) {
        case ScriptAnswer::Type::silent: return {};
        case ScriptAnswer::Type::value:
          reply["result"] = bj::object{{"result", bj::object{{"type", "object"}, {"value", answered.value}}}};
          break;
        case ScriptAnswer::Type::exception:
          reply["result"] = bj::object{
              {"result", bj::object{{"type", "object"}}},
              {"exceptionDetails",
               bj::object{{"text", "Uncaught"}, {"exception", bj::object{{"description", answered.exception}}}}}};
          break;
      }
      return {bj::serialize(reply)};
    };
  }
};

PagePacing fast_pacing() {
  PagePacing pacing;
  pacing.target_poll = std::chrono::milliseconds(5);
  pacing.client_pause = std::chrono::milliseconds(5);
  pacing.login_pause_cap = std::chrono::milliseconds(5);
  pacing.retry_step = std::chrono::milliseconds(1);
  pacing.empty_wait_cap = std::chrono::milliseconds(5);
  return pacing;
}

struct PageReadTest : ::testing::Test {
  async::Runtime runtime;
  FakeDashboard dashboard;
  FakeCdpPeer peer{dashboard.peer_answer()};
  std::shared_ptr<ReadJournal> journal = std::make_shared<ReadJournal>();
  async::CancellationToken token;
  std::mutex progress_mutex;
  std::vector<ReadProgress> progress;
  std::string cancel_on;  // a progress text that cancels the read
  PageReadSettings settings;

  PageReadTest() {
    settings.port = peer.port();
    settings.attached = true;
    settings.timings.page_wait = std::chrono::seconds(0);
    settings.timings.client_wait = std::chrono::seconds(0);
    settings.timings.ready_wait = std::chrono::seconds(0);
    settings.timings.script_wait = std::chrono::seconds(20);
    serve_targets({{"page", "http://127.0.0.1:5173/#/home?session=secret", peer.address("home")}});
    dashboard.pages["donors-leaderboard"][1] = ScriptAnswer::of(board_page(3, 50, 1, 3));
    dashboard.pages["likers-leaderboard"][1] = ScriptAnswer::of(board_page(2, 50, 2, 2));
  }
  ~PageReadTest() override { runtime.stop_and_join(); }

  void serve_targets(const std::vector<std::array<std::string, 3>>& targets) {
    bj::array list;
    for (const auto& [type, url, address] : targets) {
      list.push_back(bj::object{{"type", type}, {"url", url}, {"webSocketDebuggerUrl", address}});
    }
    peer.serve_json("/json/list", bj::serialize(list));
  }

  std::expected<PageRead, Tik360Status> read() {
    ProgressSink sink = [this](const ReadProgress& step) {
      const std::lock_guard hold(progress_mutex);
      progress.push_back(step);
      if (!cancel_on.empty() && step.text == cancel_on) token.cancel();
    };
    return runtime.run_blocking(
        read_tik360_page(runtime.blocking_pool(), settings, sink, token, journal, fast_pacing()));
  }

  bool journal_has(std::string_view text) const {
    const auto lines = journal->lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  }
  std::string journal_text() const {
    std::string out;
    for (const std::string& line : journal->lines()) out += line + "\n";
    return out;
  }
  std::vector<std::string> restored() {
    const std::lock_guard hold(dashboard.mutex);
    return dashboard.restored;
  }
};

TEST(LeaderboardPageCheck, AnnouncementsListsAndProblems) {
  struct Case {
    std::string_view name;
    std::string_view response;
    std::string_view problem;  // empty: usable
    std::uint64_t pages = 0;
    std::string_view list;
  };
  const Case cases[] = {
      {"120 over 50 a page", R"({"pagination":{"total":120,"limit":50},"data":[{"user_id":"1"}]})", "", 3, "data"},
      {"total as a text of digits", R"({"pagination":{"total":" 120 ","limit":50},"data":[]})", "", 3, "data"},
      // Read with a point on any desktop: a French one's numbers read "12.5" as 12 (3 pages).
      {"limit as a text with a point", R"({"pagination":{"total":"25","limit":"12.5"},"data":[]})", "", 2, "data"},
      {"total as a text with a sign", R"({"pagination":{"total":"+40","limit":"2e1"},"data":[]})", "", 2, "data"},
      {"limit as a text with a comma", R"({"pagination":{"total":25,"limit":"12,5"},"data":[]})",
       "réponse sans pagination (clés : data, pagination)"},
      {"pagination at the top", R"({"total":40,"limit":20,"rows":[{"user_id":"1"}]})", "", 2, "rows"},
      {"total 0 counts one page", R"({"total":0,"limit":20,"rows":[]})", "", 1, "rows"},
      {"limit below one", R"({"pagination":{"total":10,"limit":0.5},"data":[]})", "pagination vide"},
      {"negative total", R"({"pagination":{"total":-1,"limit":5},"data":[]})",
       "réponse sans pagination (clés : data, pagination)"},
      {"total not a number", R"({"pagination":{"total":"beaucoup","limit":5},"data":[]})",
       "réponse sans pagination (clés : data, pagination)"},
      {"total a text of infinity", R"({"pagination":{"total":"inf","limit":5},"data":[]})",
       "réponse sans pagination (clés : data, pagination)"},
      {"empty pagination record", R"({"pagination":{},"total":5,"limit":5,"data":[]})",
       "réponse sans pagination (clés : data, limit, pagination, total)"},
      {"one page too many", R"({"total":1000001,"limit":50,"data":[]})", "20001 pages annoncées"},
      {"exactly the most pages", R"({"total":1000000,"limit":50,"data":[]})", "", 20000, "data"},
      {"no list", R"({"total":5,"limit":5,"count":3})", "réponse sans liste (clés : count, limit, total)"},
      {"not an object", R"([1,2])", "réponse inattendue : [1,2]"},
      {"viewers before numbers", R"({"total":1,"limit":1,"a":[1,2],"b":[{"user_id":"7"}]})", "", 1, "b"},
      {"first by name among viewer lists", R"({"total":1,"limit":1,"z":[{"user_id":"1"}],"m":[{"user_id":"2"}]})", "",
       1, "m"},
      {"objects without ids before numbers", R"({"total":1,"limit":1,"a":[3],"b":[{"name":"x"}]})", "", 1, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = check_leaderboard_page(bj::parse(c.response));
    if (c.problem.empty()) {
      ASSERT_TRUE(page) << page.error();
      EXPECT_EQ(page->pages, c.pages);
      EXPECT_EQ(page->list, c.list);
    } else {
      ASSERT_FALSE(page);
      EXPECT_EQ(page.error(), c.problem);
    }
  }
}

TEST(LeaderboardPageCheck, RowsAndKeysOfTheList) {
  const auto page = check_leaderboard_page(bj::parse(
      R"({"pagination":{"total":"2","limit":50.9},"data":[{"user_id":7,"nickname":"Zoé","total_diamonds_donated":12.0},{"user_id":"8"}],"meta":{}})"));
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->total, 2u);
  EXPECT_EQ(page->limit, 50u);
  EXPECT_EQ(page->response_keys, (std::vector<std::string>{"data", "meta", "pagination"}));
  EXPECT_EQ(page->row_keys, (std::vector<std::string>{"user_id", "nickname", "total_diamonds_donated"}));
  ASSERT_EQ(page->rows.size(), 2u);
  EXPECT_EQ(page->rows[0].user_id, "7");
  EXPECT_EQ(page->rows[0].points, "12");
}

TEST(PageChoice, SecondaryWindowsAreSkipped) {
  const std::uint16_t port = 9400;
  const auto target = [&](std::string_view route, std::string_view id) {
    return bj::object{{"type", "page"},
                      {"url", fmt::format("http://127.0.0.1:5173/#/{}", route)},
                      {"webSocketDebuggerUrl", fmt::format("ws://127.0.0.1:{}/devtools/page/{}", port, id)}};
  };
  struct Case {
    std::string_view name;
    bj::array targets;
    std::optional<std::string_view> chosen;
  };
  const Case cases[] = {
      {"an overlay then the home, in another case", {target("overlay/likes", "o"), target("Home", "h")}, "h"},
      {"a settings page of the broadcast software", {target("settings/obs", "s"), target("jobs", "j")}, "j"},
      {"a route merely containing a word", {target("jobs", "j"), target("home", "h")}, "j"},
      {"every page excluded", {target("splash", "s"), target("widget/x", "w")}, "s"},
      {"no page at all", {bj::object{{"type", "service_worker"}, {"url", "http://127.0.0.1:1/#/x"}}}, std::nullopt},
      {"a page of another port",
       {bj::object{{"type", "page"},
                   {"url", "http://127.0.0.1:1/#/home"},
                   {"webSocketDebuggerUrl", "ws://127.0.0.1:1/devtools/page/x"}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = chosen_page_address(bj::value(c.targets), port);
    if (!c.chosen) {
      EXPECT_FALSE(chosen);
    } else {
      ASSERT_TRUE(chosen);
      EXPECT_EQ(*chosen, fmt::format("ws://127.0.0.1:{}/devtools/page/{}", port, *c.chosen));
    }
  }
}

TEST(RestoreRoute, OnlyPlainHashRoutes) {
  struct Case {
    std::string_view route;
    std::string_view restored;
  };
  const std::string long_route = "#/" + std::string(99, 'a');
  const Case cases[] = {
      {"#/likers", "#/likers"},
      {"#/it's", "#/home"},
      {"#/a\"b", "#/home"},
      {"#/<img>", "#/home"},
      {"#/a\\b", "#/home"},
      {"#/a\nb", "#/home"},
      {"likers", "#/home"},
      {"", "#/home"},
      {long_route, "#/home"},
      {std::string_view(long_route).substr(0, 100), std::string_view(long_route).substr(0, 100)},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_restore_route(c.route), c.restored) << c.route;
  EXPECT_EQ(restore_script("#/likers"), R"(/*trovalen:restore*/location.hash = "#/likers"; true)");
}

TEST_F(PageReadTest, FullReadGivesEveryBoardAndPutsThePageBack) {
  dashboard.pages["donors-leaderboard"][1] = ScriptAnswer::of(board_page(120, 50, 1, 50));
  dashboard.pages["donors-leaderboard"][2] = ScriptAnswer::of(board_page(120, 50, 51, 50));
  dashboard.pages["donors-leaderboard"][3] = ScriptAnswer::of(board_page(120, 50, 101, 20));
  const auto result = read();
  ASSERT_TRUE(result) << status_diagnostic(result.error()) << "\n" << journal_text();
  EXPECT_EQ(result->points.size(), 120u);
  EXPECT_EQ(result->points.front().user_id, "1");
  EXPECT_EQ(result->taps.size(), 2u);
  ASSERT_EQ(result->gifts.rows.size(), 2u);
  EXPECT_EQ(result->gifts.rows[0].avatar, "https://p16-sign.tiktokcdn.com/a.webp");
  // An image address outside TikTok's own never reaches the boards' pages.
  EXPECT_FALSE(result->gifts.rows[1].avatar);
  EXPECT_TRUE(journal_has("Points : 120 lignes lues sur 120 annoncées (3 pages, dont 0 vides)")) << journal_text();
  EXPECT_TRUE(journal_has("Classement cadeaux : 2 cadeaux parcourus, 1 avec des donateurs, 2 lignes retenues"));
  EXPECT_TRUE(journal_has("client react-query trouvé (essai 1)"));
  // The page's address is journaled without its query (it may carry the dashboard's session).
  EXPECT_FALSE(journal_text().find("secret") != std::string::npos) << journal_text();
  EXPECT_TRUE(journal_has("page choisie : " + peer.address("home")));
  // Attached: back on the route the streamer was looking at.
  EXPECT_EQ(restored(), (std::vector<std::string>{restore_script("#/likers")}));
  bool saw_last_page = false;
  for (const ReadProgress& step : progress) {
    if (step.text == "Points : page 3/3") {
      saw_last_page = step.board == Tik360Board::points && step.page == 3 && step.pages == 3;
    }
  }
  EXPECT_TRUE(saw_last_page);
}

TEST_F(PageReadTest, LaunchedReadGoesHomeAndGiftsOnlyReadsTheGifts) {
  settings.attached = false;
  settings.gifts_only = true;
  const auto result = read();
  ASSERT_TRUE(result) << status_diagnostic(result.error());
  EXPECT_TRUE(result->points.empty());
  EXPECT_EQ(result->gifts.rows.size(), 2u);
  EXPECT_EQ(result->gifts.scanned, 2u);
  EXPECT_EQ(dashboard.asked.count("donors-leaderboard"), 0u);
  EXPECT_EQ(restored(), (std::vector<std::string>{restore_script("#/home")}));
}

TEST_F(PageReadTest, ClientSearchOutcomes) {
  struct Case {
    std::string_view name;
    ScriptAnswer setup;
    std::string_view journal;
  };
  const Case cases[] = {
      {"a text is not true", ScriptAnswer::of("true"), "client react-query introuvable après 1 essais"},
      {"a number is not true", ScriptAnswer::of(1), "client react-query introuvable après 1 essais"},
      {"an exception is journaled", ScriptAnswer::thrown("TypeError: boom"),
       "recherche du client : exception TypeError: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard hold(dashboard.mutex);
      dashboard.setup_answer = c.setup;
      dashboard.restored.clear();
    }
    journal = std::make_shared<ReadJournal>();
    const auto result = read();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::no_client);
    EXPECT_TRUE(journal_has(c.journal)) << journal_text();
    EXPECT_TRUE(journal_has("état de la page : ")) << journal_text();
    EXPECT_EQ(restored().size(), 1u);
  }
}

TEST_F(PageReadTest, ClientFoundOnALaterAttempt) {
  settings.timings.client_wait = std::chrono::seconds(30);
  dashboard.setup_false_answers = 3;
  const auto result = read();
  ASSERT_TRUE(result) << status_diagnostic(result.error());
  EXPECT_TRUE(journal_has("client react-query trouvé (essai 4)")) << journal_text();
}

TEST_F(PageReadTest, LoginScreenThatStaysFailsAndStillRestores) {
  dashboard.login_passes = 1000;
  const auto result = read();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::not_logged_in);
  EXPECT_TRUE(journal_has("toujours sur l'écran de connexion après 0 s")) << journal_text();
  EXPECT_EQ(restored().size(), 1u);
}

TEST_F(PageReadTest, CancelAtEachWaitEndsCancelledAndRestores) {
  settings.timings.ready_wait = std::chrono::seconds(60);
  settings.timings.client_wait = std::chrono::seconds(60);
  struct Case {
    std::string_view name;
    std::string cancel_on;
    bool login;
    bool client_missing;
    std::string_view pending_pages;
  };
  const Case cases[] = {
      {"searching the client", "Recherche du classement dans TIK360…", false, true, ""},
      {"on the login screen", "TIK360 n'est pas encore connecté à ton compte…", true, false, ""},
      {"opening the points list", "Points : ouverture de la liste…", false, false, ""},
      {"pages 2 to 9 in flight", "Points : page 1/9", false, false, "donors-leaderboard"},
      {"reading the gifts", "Classement cadeaux : lecture de chaque cadeau…", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard hold(dashboard.mutex);
      dashboard.restored.clear();
      dashboard.login_passes = c.login ? 1000 : 0;
      dashboard.setup_never = c.client_missing;
      dashboard.pages["donors-leaderboard"].clear();
      dashboard.pages["donors-leaderboard"][1] = ScriptAnswer::of(board_page(9, 1, 1, 1));
      for (std::uint64_t page = 2; page <= 9 && !c.pending_pages.empty(); ++page) {
        dashboard.pages["donors-leaderboard"][page] = ScriptAnswer::silent();
      }
      dashboard.gifts = ScriptAnswer::silent();
    }
    token = async::CancellationToken();
    cancel_on = c.cancel_on;
    const auto result = read();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::cancelled) << status_diagnostic(result.error());
    EXPECT_EQ(restored().size(), 1u);
  }
}

TEST_F(PageReadTest, GiftFailureKeepsThePointsUnlessOnlyGiftsAreRead) {
  struct Case {
    std::string_view name;
    ScriptAnswer gifts;
    Tik360Status status;
  };
  const Case cases[] = {
      {"no donor", ScriptAnswer::of(bj::object{{"found", true}, {"scanned", 45}, {"gifts", bj::array{}}}),
       Tik360Status{Kind::empty, {}, Tik360Board::gifts}},
      {"gift list missing", ScriptAnswer::of(bj::object{{"found", false}, {"scanned", 0}, {"gifts", bj::array{}}}),
       Tik360Status{Kind::no_query, {}, Tik360Board::gifts}},
      {"widget socket unreachable", ScriptAnswer::thrown("Error: TROVALEN_NO_CHANNEL"),
       Tik360Status{Kind::bad_page, "canal local de TIK360 injoignable", Tik360Board::gifts}},
      {"client lost", ScriptAnswer::thrown("Error: TROVALEN_NO_CLIENT"), Tik360Status::of(Kind::no_client)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard hold(dashboard.mutex);
      dashboard.gifts = c.gifts;
    }
    journal = std::make_shared<ReadJournal>();
    settings.gifts_only = false;
    const auto full = read();
    ASSERT_TRUE(full) << status_diagnostic(full.error());
    EXPECT_EQ(full->points.size(), 3u);
    EXPECT_TRUE(full->gifts.rows.empty());
    EXPECT_TRUE(journal_has("classement cadeaux non lu (les points restent) : " + status_message(c.status)))
        << journal_text();
    settings.gifts_only = true;
    const auto gifts = read();
    ASSERT_FALSE(gifts);
    EXPECT_EQ(gifts.error(), c.status);
  }
}

TEST_F(PageReadTest, BoardFailures) {
  struct Case {
    std::string_view name;
    std::map<std::uint64_t, ScriptAnswer> pages;
    Tik360Status status;
    int page_two_asked;
    std::string_view journal;
  };
  const Case cases[] = {
      {"no query on page 2 stops at once",
       {{1, ScriptAnswer::of(board_page(4, 2, 1, 2))}, {2, ScriptAnswer::thrown("Error: TROVALEN_NO_QUERY")}},
       Tik360Status{Kind::no_query, {}, Tik360Board::points},
       1,
       ""},
      {"an unusable page is tried three times",
       {{1, ScriptAnswer::of(board_page(4, 2, 1, 2))}, {2, ScriptAnswer::of(bj::object{{"oops", 1}})}},
       Tik360Status{Kind::bad_page, "réponse sans pagination (clés : oops)", Tik360Board::points},
       3,
       "Points page 2 : échec après 3 essais"},
      {"a script error is tried three times",
       {{1, ScriptAnswer::of(board_page(4, 2, 1, 2))}, {2, ScriptAnswer::thrown("TypeError: x\r\nat y")}},
       Tik360Status{Kind::bad_page, "TypeError: x", Tik360Board::points},
       3,
       "Points page 2 : échec après 3 essais"},
      {"an empty first page until the wait is over",
       {{1, ScriptAnswer::of(board_page(0, 50, 1, 0))}},
       Tik360Status{Kind::empty, {}, Tik360Board::points},
       0,
       "Points : toujours vide après 0 s : abandon"},
      {"rows but a total of 0",
       {{1, ScriptAnswer::of(board_page(0, 50, 1, 3))}},
       Tik360Status{Kind::empty, {}, Tik360Board::points},
       0,
       "Points : toujours vide après 0 s : abandon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard hold(dashboard.mutex);
      dashboard.pages["donors-leaderboard"] = c.pages;
      dashboard.asked.clear();
    }
    journal = std::make_shared<ReadJournal>();
    const auto result = read();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.status) << status_diagnostic(result.error());
    EXPECT_EQ(dashboard.asked["donors-leaderboard"][2], c.page_two_asked);
    EXPECT_EQ(dashboard.asked.count("likers-leaderboard"), 0u);
    if (!c.journal.empty()) {
      EXPECT_TRUE(journal_has(c.journal)) << journal_text();
    }
  }
}

TEST_F(PageReadTest, EmptyLaterPageIsCountedAndTheReadGoesOn) {
  dashboard.pages["donors-leaderboard"][1] = ScriptAnswer::of(board_page(6, 2, 1, 2));
  dashboard.pages["donors-leaderboard"][2] = ScriptAnswer::of(board_page(6, 2, 3, 0));
  dashboard.pages["donors-leaderboard"][3] = ScriptAnswer::of(board_page(6, 2, 5, 2));
  const auto result = read();
  ASSERT_TRUE(result) << status_diagnostic(result.error());
  EXPECT_EQ(result->points.size(), 4u);
  EXPECT_TRUE(journal_has("Points : 4 lignes lues sur 6 annoncées (3 pages, dont 1 vides)")) << journal_text();
}

TEST_F(PageReadTest, NoPageUntilTheWaitEnds) {
  struct Case {
    std::string_view name;
    std::optional<std::string> list;
    std::string_view journal;
  };
  const Case cases[] = {
      {"no target list", std::nullopt, ""},
      {"an empty list", "[]", "0 cible(s) : "},
      {"an object", R"({"error":"nope"})", R"(réponse inattendue {"error":"nope"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.list) {
      peer.serve_json("/json/list", *c.list);
    } else {
      peer.serve_json("/json/list", "not json");
    }
    journal = std::make_shared<ReadJournal>();
    const auto result = read();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::port_silent);
    EXPECT_TRUE(journal_has(fmt::format("port {} : aucune page TIK360 après 0 s", peer.port()))) << journal_text();
    if (!c.journal.empty()) {
      EXPECT_TRUE(journal_has(c.journal)) << journal_text();
    }
  }
}

TEST_F(PageReadTest, TargetSummaryIsWrittenOnceWhileUnchanged) {
  settings.timings.page_wait = std::chrono::seconds(1);
  std::vector<std::array<std::string, 3>> targets;
  for (int i = 0; i < 12; ++i) targets.push_back({"other", fmt::format("http://127.0.0.1:1/x{}?k=v", i), ""});
  serve_targets(targets);
  const auto result = read();
  ASSERT_FALSE(result);
  const auto lines = journal->lines();
  const auto summaries =
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("pages CDP"); });
  EXPECT_EQ(summaries, 1) << journal_text();
  EXPECT_TRUE(journal_has("12 cible(s) : [other] http://127.0.0.1:1/x0 · ")) << journal_text();
  EXPECT_TRUE(journal_has("[other] http://127.0.0.1:1/x9")) << journal_text();
  EXPECT_FALSE(journal_has("x10")) << journal_text();
  EXPECT_FALSE(journal_has("k=v")) << journal_text();
}

// The whole reader over the driver: the TIK360 already open in reading mode is this process's own
// stand-in, whose port it owns, so the read attaches to it and leaves it open.
TEST_F(PageReadTest, ReaderAttachesToTheOpenTik360AndReadsItsBoards) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  auto env = std::make_shared<DriverEnvironment>();
  env->scan = [port = peer.port(), self] { return RunningTik360{true, port, {self}}; };
  env->port_owner = [self](std::uint16_t) { return std::optional<std::uint32_t>(self); };
  env->find_install = [] {
    ADD_FAILURE() << "nothing should be launched";
    return std::expected<std::filesystem::path, Tik360Status>(std::unexpected(Tik360Status::of(Kind::launch)));
  };
  const ZezaReader reader = tik360_zeza_reader(env, fast_pacing());
  // Attach mode's own limits: a first page that stays empty is waited for up to 20 s, so it is
  // not left empty here.
  const auto result = runtime.run_blocking(reader(
      ZezaReadMode::boards, runtime.blocking_pool(), [](const ReadProgress&) {}, token, journal));
  ASSERT_TRUE(result) << status_diagnostic(result.error()) << "\n" << journal_text();
  EXPECT_EQ(result->points.size(), 3u);
  EXPECT_EQ(result->taps.size(), 2u);
  EXPECT_TRUE(journal_has(fmt::format("mode attacher : connexion au TIK360 déjà ouvert (port {})", peer.port())));

  // A listener that is not TIK360's is never handed the read.
  env->port_owner = [](std::uint16_t) { return std::optional<std::uint32_t>(1); };
  const auto refused = runtime.run_blocking(tik360_zeza_reader(env, fast_pacing())(
      ZezaReadMode::gifts, runtime.blocking_pool(), [](const ReadProgress&) {}, token, journal));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::running);
}

// The whole live read of a TIK360 it launches: the stand-in program started in reading mode on a
// free port, its dashboard read, then closed; a read cancelled midway closes it too.
TEST(LaunchedTik360Read, ReadsThenClosesItAndACancelledReadClosesItToo) {
  async::Runtime runtime;
  testing::TempDir dir;
  const auto log = dir.path() / "tik360.log";
  ::setenv("TROVALEN_FAKE_TIK360_LOG", log.c_str(), 1);
  auto env = std::make_shared<DriverEnvironment>();
  env->scan = [] { return RunningTik360{}; };
  env->find_install = [] { return std::expected<std::filesystem::path, Tik360Status>(TROVALEN_FAKE_TIK360); };
  env->port_owner = [](std::uint16_t port) { return platform::tcp_listener_process(port); };
  env->runner = platform::make_system_process_runner();
  env->usual_port = *free_local_port();
  env->timings.early_exit_watch = std::chrono::milliseconds(200);
  env->timings.early_exit_check = std::chrono::milliseconds(10);
  env->timings.rescan_pause = std::chrono::milliseconds(10);
  env->timings.exit_check = std::chrono::milliseconds(10);
  env->timings.launch_login_grace = std::chrono::seconds(0);
  const ZezaReader reader = tik360_zeza_reader(env, fast_pacing());
  // The pids the stand-in wrote at each start.
  const auto started = [&] {
    std::vector<pid_t> pids;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("start ")) pids.push_back(static_cast<pid_t>(std::stol(line.substr(line.rfind(' ') + 1))));
    }
    return pids;
  };
  const auto gone = [](pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; };

  auto journal = std::make_shared<ReadJournal>();
  const auto read = runtime.run_blocking(reader(
      ZezaReadMode::boards, runtime.blocking_pool(), [](const ReadProgress&) {}, async::CancellationToken(), journal));
  ASSERT_TRUE(read) << status_diagnostic(read.error());
  EXPECT_EQ(read->points.size(), 2u);
  EXPECT_EQ(read->taps.size(), 1u);
  EXPECT_EQ(read->gifts.rows.size(), 1u);
  ASSERT_EQ(started().size(), 1u);
  EXPECT_TRUE(testing::wait_until([&] { return gone(started()[0]); }));

  for (const std::string step : {"Recherche du classement dans TIK360…", "Points : ouverture de la liste…",
                                 "Classement cadeaux : lecture de chaque cadeau…"}) {
    SCOPED_TRACE(step);
    async::CancellationToken token;
    const ProgressSink cancel_at = [token, step](const ReadProgress& progress) {
      if (progress.text == step) token.cancel();
    };
    const auto cancelled = runtime.run_blocking(
        reader(ZezaReadMode::boards, runtime.blocking_pool(), cancel_at, token, std::make_shared<ReadJournal>()));
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, Kind::cancelled);
    const auto pids = started();
    ASSERT_FALSE(pids.empty());
    EXPECT_TRUE(testing::wait_until([&] { return gone(pids.back()); }));
    if (!gone(pids.back())) ::kill(pids.back(), SIGKILL);
  }
  ::unsetenv("TROVALEN_FAKE_TIK360_LOG");
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::tik360::page_read_tests
