// The dashboard's upload of finished lives: the document (golden, keys in byte order, no viewer's
// name or key), the digest that decides a new upload, the build and environment settings, the
// refused addresses and tokens, the index of accepted lives, and the passes against a local fake
// of the dashboard (statuses, a redirect not followed, a stall cut at exit, one id in two files).
#include "news/cockpit.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "net/http_clients.h"

#include <gtest/gtest.h>

#include <atomic>

namespace trovalen::news {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using history::ZezaRecord;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;

ZezaRecord finished(std::string id, std::int64_t last_ms = 1'796'122'800'000) {
  ZezaRecord r;
  r.id = std::move(id);
  r.username = "streamer";
  r.started_ms = 1'796'119'200'000;
  r.last_ms = last_ms;
  r.ended_ms = last_ms;
  r.totals = {.diamonds = 120, .likes = 900, .follows = 4, .gifts = 12, .peak_viewers = 55, .connected_ms = 3'600'000};
  return r;
}

TEST(CockpitBody, TheDocumentHoldsTheLiveInKeyOrderWithItsDonorsAsAmountsOnly) {
  ZezaRecord r = finished("1796119200000-0a1b2c3d");
  r.boost_ms = std::nullopt;
  r.views = 340;
  r.impressions = 9999;
  r.scenes.push_back({.scene_id = std::nullopt, .scene_name = "Sans scène", .game = std::nullopt, .totals = {}});
  r.days["2026-12-01"] = r.totals;
  r.donors["7"] = {
      .nick = "<img src=x onerror=alert(1)>", .avatar = "https://p16.tiktokcdn.com/a.jpg", .diamonds = 50, .gifts = 2};
  r.donors["8"] = {.nick = "Léa", .avatar = std::nullopt, .diamonds = 50, .gifts = 1};
  r.donors["9"] = {.nick = "Max", .avatar = std::nullopt, .diamonds = 0, .gifts = 0};
  r.donors["10"] = {.nick = "Zoé", .avatar = std::nullopt, .diamonds = 20, .gifts = 1};
  r.timeline.push_back({.at_ms = 1'796'119'200'000, .viewers = std::nullopt, .diamonds = 5});
  const std::string text =
      ingest_body_text(build_ingest_body({"0123456789abcdef0123456789abcdef", std::nullopt}, "1.0.94", r));
  EXPECT_EQ(text,
            R"({"app_version":"1.0.94","fingerprint":null,"machine_id":"0123456789abcdef0123456789abcdef","zeza":{)"
            R"("boost_ms":null,"days":{"2026-12-01":{"connected_ms":3600000,"diamonds":120,"follows":4,"gifts":12,)"
            R"("likes":900,"peak_viewers":55}},"donor_amounts":[50,50,20],"donors_count":4,)"
            R"("ended_ms":1796122800000,"id":"1796119200000-0a1b2c3d","last_ms":1796122800000,)"
            R"("scenes":[{"game":null,"scene_id":null,"scene_name":"Sans scène","totals":{"connected_ms":0,)"
            R"("diamonds":0,"follows":0,"gifts":0,"likes":0,"peak_viewers":0}}],"seen_viewers":null,)"
            R"("started_ms":1796119200000,"timeline":[{"at_ms":1796119200000,"comments":0,"diamonds":5,)"
            R"("follows":0,"gifts":0,"joins":0,"likes":0,"shares":0,"viewers":null}],"totals":{)"
            R"("connected_ms":3600000,"diamonds":120,"follows":4,"gifts":12,"likes":900,"peak_viewers":55},)"
            R"("username":"streamer","views":340}})");
  for (const char* kept_home : {"Léa", "onerror", "tiktokcdn", "9999"}) {
    EXPECT_EQ(text.find(kept_home), std::string::npos) << kept_home;
  }
}

TEST(CockpitBody, TheDigestChangesWithTheFiguresItCoversOnly) {
  const ZezaRecord base = finished("1796119200000-0a1b2c3d");
  const std::uint64_t digest = zeza_change_digest(base);
  const struct {
    const char* change;
    std::function<void(ZezaRecord&)> apply;
    bool sends_again;
  } cases[] = {
      {"views", [](ZezaRecord& r) { r.views = 10; }, false},
      {"impressions", [](ZezaRecord& r) { r.impressions = 10; }, false},
      {"seen viewers", [](ZezaRecord& r) { r.seen_viewers = 10; }, false},
      {"a donor's nick", [](ZezaRecord& r) { r.username = "autre"; }, false},
      {"last activity", [](ZezaRecord& r) { r.last_ms += 1; }, true},
      {"a total", [](ZezaRecord& r) { r.totals.likes += 1; }, true},
      {"a donor",
       [](ZezaRecord& r) { r.donors["1"] = {.nick = "A", .avatar = std::nullopt, .diamonds = 0, .gifts = 0}; }, true},
      {"a minute", [](ZezaRecord& r) { r.timeline.push_back({}); }, true},
      {"the boost", [](ZezaRecord& r) { r.boost_ms = 0; }, true},
  };
  for (const auto& c : cases) {
    ZezaRecord r = base;
    c.apply(r);
    EXPECT_EQ(zeza_change_digest(r) != digest, c.sends_again) << c.change;
  }
}

TEST(CockpitSettings, UploadsRunOnlyInABuildThatNamesTheAddress) {
  const struct {
    const char* build;
    const char* url;
    const char* token;
    std::optional<std::pair<std::string, std::string>> target;
  } cases[] = {
      {"", nullptr, nullptr, std::nullopt},
      {"", "https://tableau.example/ingest/zeza", "jeton", std::nullopt},
      {"TODO", nullptr, nullptr, std::nullopt},
      {"TODO-plus-tard", "https://tableau.example/ingest/zeza", nullptr, std::nullopt},
      {"https://a.example/ingest/zeza", nullptr, nullptr, std::pair{"https://a.example/ingest/zeza", ""}},
      {"https://a.example/ingest/zeza", "", "", std::pair{"https://a.example/ingest/zeza", ""}},
      {"https://a.example/ingest/zeza", " https://b.example/ingest/zeza ", "jeton",
       std::pair{" https://b.example/ingest/zeza ", "jeton"}},
      {"https://a.example/ingest/zeza", "TODO", "jeton", std::nullopt},
      {"https://a.example/ingest/zeza", "todo://x", nullptr, std::pair{"todo://x", ""}},
      {"https://a.example/ingest/zeza", "\xff\xfe", "\xc3", std::pair{"https://a.example/ingest/zeza", ""}},
  };
  for (const auto& c : cases) {
    auto target = cockpit_target(c.build, c.url, c.token);
    ASSERT_EQ(target.has_value(), c.target.has_value()) << c.build << " / " << (c.url ? c.url : "(none)");
    if (target) {
      EXPECT_EQ(std::pair(target->url, target->token), *c.target) << c.build;
    }
  }
}

TEST(CockpitSettings, PlainHttpOffLoopbackAndATokenWithControlCharactersAreRefused) {
  const struct {
    CockpitTarget target;
    bool refused;
  } cases[] = {
      {{"https://tableau.example/ingest/zeza", "jeton"}, false},
      {{"http://127.0.0.1:8080/ingest/zeza", ""}, false},
      {{"http://tableau.example/ingest/zeza", ""}, true},
      {{"http://127.0.0.1.example/ingest/zeza", ""}, true},
      {{"ftp://tableau.example/", ""}, true},
      {{"https://tableau.example/ingest/zeza", "jeton\r\nX-Autre: 1"}, true},
      {{"https://tableau.example/ingest/zeza", "jeton\n"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cockpit_target_refusal(c.target).has_value(), c.refused) << c.target.url;
  }
}

TEST(CockpitIndex, DigestsKeepAll64BitsAMemberTwiceIsRefusedAndALiveTwiceKeepsTheLater) {
  const SentIndex index{{"a", 18'446'744'073'709'551'615ull}, {"b", 9'007'199'254'740'993ull}};
  EXPECT_EQ(parse_sent_index(sent_index_text(index)), index);
  EXPECT_EQ(parse_sent_index(R"({"sent":{"a":1,"a":2}})"), (SentIndex{{"a", 2}}));
  EXPECT_FALSE(parse_sent_index(R"({"sent":{},"sent":{}})"));
  EXPECT_FALSE(parse_sent_index(R"({"sent":{"a":-1}})"));
  EXPECT_FALSE(parse_sent_index(R"({"sent":[]})"));
  EXPECT_EQ(parse_sent_index(R"({"autre":1})"), SentIndex{});
}

// A local dashboard, the lives folder and one run's settings.
struct CockpitFixture {
  testing::FakeHttpServer dashboard;
  testing::TempDir dir;
  async::Runtime runtime;
  CockpitRun run;
  CockpitFixture(std::string token = "") {
    run.target = {dashboard.url("/ingest/zeza"), std::move(token)};
    run.lives = dir / "history" / "lives";
    run.identity = {"0123456789abcdef0123456789abcdef", std::nullopt};
    run.client = cockpit_client_options(run.target);
    fs::create_directories(run.lives);
  }
  ~CockpitFixture() { runtime.stop_and_join(); }
  void write(const ZezaRecord& r, std::string file = "") {
    ASSERT_TRUE(files::write_file(run.lives / (file.empty() ? r.id + ".json" : file), history::write_zeza_record(r)));
  }
  void answer(int status) {
    dashboard.route("POST", "/ingest/zeza",
                    [status](const FakeHttpRequest&) { return FakeHttpResponse::text("", status); });
  }
  void pass() {
    auto client = net::HttpClient::create(run.client);
    ASSERT_TRUE(client);
    runtime.run_blocking(upload_pass(run, *client, runtime.blocking_pool(), async::CancellationToken()));
  }
  std::vector<std::string> sent_ids() const {
    std::vector<std::string> ids;
    for (const FakeHttpRequest& r : dashboard.requests()) {
      ids.push_back(std::string(json::parse_strict(r.body)->at("zeza").at("id").as_string()));
    }
    return ids;
  }
};

TEST(CockpitUpload, EachFinishedLiveGoesOnceAndAgainWhenItsFiguresChange) {
  CockpitFixture f;
  f.answer(204);
  f.write(finished("1796119200000-0a1b2c3d"));
  ZezaRecord running = finished("1796200000000-0a1b2c3e");
  running.ended_ms.reset();
  f.write(running);
  // One live in two files (a copy kept by hand): only the one with the latest activity goes.
  f.write(finished("1796300000000-0a1b2c3f", 1'796'303'600'000), "copie.json");
  f.write(finished("1796300000000-0a1b2c3f", 1'796'307'200'000));
  ASSERT_TRUE(files::write_file(f.run.lives / "notes.JSON", history::write_zeza_record(finished("majuscules"))));
  f.pass();
  EXPECT_EQ(f.sent_ids(), (std::vector<std::string>{"1796119200000-0a1b2c3d", "1796300000000-0a1b2c3f"}));
  const auto requests = f.dashboard.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].header("User-Agent"), std::string(net::kMakerUserAgent));
  EXPECT_FALSE(requests[1].header("X-Ingest-Token")) << "no token, no header";
  EXPECT_EQ(json::parse_strict(requests[1].body)->at("zeza").at("last_ms").to_number<std::int64_t>(),
            1'796'307'200'000);
  const SentIndex index = load_sent_index(f.run.lives);
  EXPECT_EQ(index.size(), 2u);

  f.pass();
  EXPECT_EQ(f.dashboard.requests().size(), 2u) << "nothing new";
  ZezaRecord changed = finished("1796119200000-0a1b2c3d");
  changed.totals.diamonds += 1;
  f.write(changed);
  running.ended_ms = running.last_ms;
  f.write(running);
  f.pass();
  EXPECT_EQ(f.sent_ids().size(), 4u);
  EXPECT_EQ(load_sent_index(f.run.lives).at("1796119200000-0a1b2c3d"), zeza_change_digest(changed));
}

TEST(CockpitUpload, ARefusedOrRedirectedUploadKeepsTheIndexAndTheTokenGoesInItsHeader) {
  for (int status : {401, 500, 302, 304}) {
    SCOPED_TRACE(status);
    CockpitFixture f("jeton-secret");
    f.dashboard.route("POST", "/ailleurs", [](const FakeHttpRequest&) { return FakeHttpResponse::text("", 200); });
    f.dashboard.route("POST", "/ingest/zeza", [status, &f](const FakeHttpRequest&) {
      return status == 302 ? FakeHttpResponse::redirect(302, f.dashboard.url("/ailleurs"))
                           : FakeHttpResponse::text("", status);
    });
    f.write(finished("1796119200000-0a1b2c3d"));
    f.write(finished("1796200000000-0a1b2c3e"));
    f.pass();
    f.pass();
    const auto requests = f.dashboard.requests();
    ASSERT_EQ(requests.size(), 4u) << "every pending live, every pass";
    for (const FakeHttpRequest& r : requests) {
      EXPECT_EQ(r.path, "/ingest/zeza");
      EXPECT_EQ(r.header("X-Ingest-Token"), "jeton-secret");
    }
    EXPECT_FALSE(fs::exists(f.run.lives / kSentIndexFile));
  }
}

TEST(CockpitUpload, AStalledUploadIsCutAtExitAndAnUnreachableDashboardEndsThePass) {
  CockpitFixture f;
  f.dashboard.route("POST", "/ingest/zeza", [](const FakeHttpRequest&) {
    FakeHttpResponse r = FakeHttpResponse::text("", 200);
    r.header_delay = 60s;
    return r;
  });
  f.write(finished("1796119200000-0a1b2c3d"));
  async::CancellationToken token;
  std::atomic<bool> ended{false};
  f.runtime.spawn([](CockpitRun run, asio::any_io_executor pool, async::CancellationToken t,
                     std::atomic<bool>& done) -> asio::awaitable<void> {
    co_await cockpit_upload_task(std::move(run), std::move(pool), std::move(t));
    done = true;
  }(f.run, f.runtime.blocking_pool(), token, ended));
  ASSERT_TRUE(f.dashboard.wait_for_requests(1, 10s));
  token.cancel();
  EXPECT_TRUE(testing::wait_until([&] { return ended.load(); }, 20s));
  EXPECT_FALSE(fs::exists(f.run.lives / kSentIndexFile));

  // Nothing listens: the first live's failure ends the pass (the others wait for the next one).
  CockpitFixture g;
  g.run.target.url = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/ingest/zeza";
  g.write(finished("1796119200000-0a1b2c3d"));
  g.write(finished("1796200000000-0a1b2c3e"));
  g.pass();
  EXPECT_FALSE(fs::exists(g.run.lives / kSentIndexFile));
}

TEST(CockpitIdentity, TheInstallKeepsOneRandomIdentifier) {
  testing::TempDir dir;
  auto first = install_identity(dir.path());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->machine_id.size(), 32u);
  EXPECT_FALSE(first->fingerprint);
  EXPECT_EQ(install_identity(dir.path())->machine_id, first->machine_id);
  testing::TempDir other;
  EXPECT_NE(install_identity(other.path())->machine_id, first->machine_id);
}

}  // namespace

// The index keeps the contract of the store files.
struct SentIndexStoreFile {
  struct Store {
    fs::path folder;
    SentIndex index;
  };
  static fs::path file_name() { return fs::path(kSentIndexFile); }
  static std::string sample_text() { return R"({"sent":{"1796119200000-0a1b2c3d":18446744073709551615}})"; }
  static Store load(const fs::path& folder) { return {folder, load_sent_index(folder)}; }
  static bool holds_defaults(const Store& s) { return s.index.empty(); }
  static bool holds_sample(const Store& s) {
    return s.index == SentIndex{{"1796119200000-0a1b2c3d", 18446744073709551615ull}};
  }
  static void change_and_save(Store& s) {
    s.index["autre"] = 1;
    (void)jsonfile::save_json_file(s.folder / kSentIndexFile, sent_index_text(s.index));
  }
};

}  // namespace trovalen::news

TROVALEN_STORE_FILE_CONTRACT(SentIndex, trovalen::news::SentIndexStoreFile);
