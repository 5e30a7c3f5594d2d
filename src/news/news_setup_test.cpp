// The news' start-up against a local TLS server standing for the maker's host: a build that names
// the news' address downloads them, one that names none reads and asks nothing and says so.
#include "news/news_setup.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "fakes/wait_until.h"
#include "news/news_feed.h"
#include "news/test_documents.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::news {
namespace {

namespace bj = boost::json;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;

// A build without the news' address used to ask a placeholder host at every start and log that it
// could not be resolved: it now answers that the announcements are not in this version, reads no
// cache and asks nothing. The start-up that names the address, made after it on the same single
// thread, shows the fake counts what reaches it.
TEST(NewsSetup, RegressionABuildWithoutTheNewsAddressAsksNothingAndSaysSo) {
  testing::FakeHttpServer server{{.tls = true, .extra_dns_names = {"trovalen.invalid"}}};
  server.route("GET", "/updates/news.json", [](const FakeHttpRequest&) {
    return FakeHttpResponse::text(news_document(bj::array{news_item("en-ligne")}), 200, "application/json");
  });
  async::Runtime runtime{{.io_threads = 1, .blocking_threads = 2}};
  testing::TempDir dir;
  testing::LogCapture logs;

  struct Case {
    const char* what;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"no address", ""},
      {"the maker's address", "https://trovalen.invalid/updates/news.json"},
  };
  struct Started {
    std::unique_ptr<RecordingUiEvents> ui = std::make_unique<RecordingUiEvents>();
    std::unique_ptr<testing::TestStartup> startup;
    std::shared_ptr<NewsStore> store;
  };
  std::vector<Started> started;
  for (const Case& row : cases) {
    const auto folder = dir / row.what;
    std::filesystem::create_directories(folder);
    // A cache an earlier build left: the build without the address does not show it.
    ASSERT_TRUE(files::write_file(folder / "news.json", news_document(bj::array{news_item("en-cache")})));
    Started s;
    s.startup = std::make_unique<testing::TestStartup>(folder, &runtime, s.ui.get());
    auto options = std::make_shared<NewsSetupOptions>();
    options->url = row.url;
    options->client = news_client_options();
    options->client.extra_root_pem_for_testing = server.root_pem();
    options->client.host_overrides.push_back(net::HostOverride{"trovalen.invalid", {"127.0.0.1"}, server.port()});
    s.startup->ctx.test_overrides.set<const NewsSetupOptions>(kNewsService, options);
    s.store = setup_news(s.startup->ctx);
    started.push_back(std::move(s));
  }
  auto get_news = [&](Started& s) {
    auto ctx = std::make_shared<commands::CommandContext>(
        commands::CommandContext{s.ui.get(), runtime.executor(), runtime.blocking_pool()});
    auto answer = runtime.run_blocking(s.startup->table.call(ctx, "get_news", bj::object{}));
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : bj::value();
  };

  Started& configured = started[1];
  ASSERT_TRUE(testing::wait_until([&] { return !configured.ui->named("news_updated").empty(); }));
  EXPECT_EQ(bj::serialize(get_news(configured).as_array().at(0).at("id")), R"("en-ligne")");

  Started& bare = started[0];
  EXPECT_EQ(get_news(bare), news_not_configured_answer());
  EXPECT_EQ(bj::serialize(news_not_configured_answer()), R"({"unavailable":"not_configured"})");
  EXPECT_TRUE(bare.store->items().empty()) << "the cache is not read";
  EXPECT_TRUE(bare.ui->events().empty());
  EXPECT_EQ(server.requests().size(), 1u) << "only the build that names the address asks";
  EXPECT_EQ(logs.find(spdlog::level::info, "nouveautés : indisponibles dans cette version").size(), 1u);
  EXPECT_TRUE(logs.find(spdlog::level::warn, "nouveautés non mises à jour").empty());
  for (Started& s : started) s.startup->ctx.token.cancel();
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::news
