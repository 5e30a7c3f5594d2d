#include "mods/mods_server.h"

#include "fakes/fake_mods_server.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpResponse;
using testing::FakeModsServer;
using testing::TempDir;
using namespace std::chrono_literals;

ModsServer server_for(const FakeModsServer& fake, std::uint16_t port) {
  ModsServer server;
  server.base = "https://mods.test//";
  server.signing_key = fake.signer().public_key_text();
  auto options = mods_client_options();
  options.extra_root_pem_for_testing = fake.root_pem();
  options.host_overrides = {{"mods.test", {"127.0.0.1"}, port}};
  server.client.emplace(*net::HttpClient::create(options));
  return server;
}

class ModsServerTest : public ::testing::Test {
 protected:
  ModsServerTest() {
    ModsStateOptions state;
    state.blocking = pool_.get_executor();
    mods_ = std::make_shared<ModsState>(std::move(state));
  }
  std::expected<DownloadedPackage, std::string> download(const std::string& game = "mygame") {
    percents_.clear();
    return download_mod_package(server_, game, temp_ / "paquet.zip",
                                [this](int percent) { percents_.push_back(percent); });
  }
  std::size_t download_requests() const {
    std::size_t count = 0;
    for (const auto& request : fake_.requests()) count += request.path != "/mods/versions";
    return count;
  }

  FakeModsServer fake_;
  ModsServer server_ = server_for(fake_, fake_.port());
  TempDir temp_;
  boost::asio::thread_pool pool_{1};
  std::shared_ptr<ModsState> mods_;
  std::vector<int> percents_;
};

TEST_F(ModsServerTest, TheVersionsReplyIsKeptUpTo64KiB) {
  fake_.set_versions({{"mygame", "1.4.0"}});
  auto versions = fetch_mod_versions(server_, mods_.get());
  ASSERT_TRUE(versions) << versions.error();
  EXPECT_EQ(mods_->latest_mod_version("mygame"), "1.4.0");
  EXPECT_EQ(fake_.requests().back().target, "/mods/versions");

  const std::string head = R"({"versions":{"mygame":"2.0"},"pad":")";
  const auto sized = [&](std::size_t total) {
    return FakeHttpResponse::text(head + std::string(total - head.size() - 2, 'x') + "\"}", 200, "application/json");
  };
  struct Case {
    FakeHttpResponse reply;
    std::optional<std::string> error;
  };
  FakeHttpResponse chunked = sized(65'537);
  chunked.chunked = true;
  const Case cases[] = {
      {sized(65'536), std::nullopt},
      {sized(65'537), "réponse des versions trop grosse"},
      {chunked, "réponse des versions trop grosse"},
      {FakeHttpResponse::text("{}", 200), "réponse des versions illisible"},
      {FakeHttpResponse::text(R"({"versions":[]})", 200), "réponse des versions illisible"},
      {FakeHttpResponse::text("busy", 503), "versions des mods indisponibles (statut 503)"},
  };
  for (const Case& c : cases) {
    fake_.answer("/mods/versions", c.reply);
    auto fetched = fetch_mod_versions(server_, mods_.get());
    ASSERT_EQ(fetched.has_value(), !c.error) << c.reply.body.size();
    if (c.error) {
      EXPECT_EQ(fetched.error(), *c.error) << c.reply.body.size();
    }
  }
  // A failed refresh keeps what was held.
  EXPECT_EQ(mods_->latest_mod_version("mygame"), "2.0");
}

TEST(VersionsReply, EntriesThatBreakARuleAreLeftOut) {
  const auto read = parse_versions_reply(
      R"({"versions":{"a":"1.0","b":2,"c":1.5,"d":null,"e":true,"f":"  v3 ","g":"has space","h":"","bad id":"1",)"
      R"("i":["1"],"a":"1.1"},"other":1})");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::map<std::string, std::string>{{"a", "1.1"}, {"b", "2"}, {"c", "1.5"}, {"f", "v3"}}));
  for (const char* refused : {R"({"versions":{},"versions":{}})", R"({"versions":null})", R"({"versions":[]})", R"({})",
                              R"({"versions":{}} x)", "[]"}) {
    const auto failed = parse_versions_reply(refused);
    ASSERT_FALSE(failed) << refused;
    EXPECT_EQ(failed.error(), "réponse des versions illisible");
  }
}

TEST_F(ModsServerTest, APackageIsStreamedToTheFileWithItsSignatureAndPercentages) {
  fake_.publish("mygame", "1.0", std::string(100'000, 'p'));
  auto downloaded = download();
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(downloaded->size, 100'000u);
  ASSERT_TRUE(downloaded->signature);
  EXPECT_FALSE(downloaded->signature->empty());
  EXPECT_EQ(testing::read_file(temp_ / "paquet.zip"), std::string(100'000, 'p'));
  ASSERT_FALSE(percents_.empty());
  EXPECT_EQ(percents_.back(), 100);
  EXPECT_TRUE(std::ranges::is_sorted(percents_));
  EXPECT_EQ(std::ranges::adjacent_find(percents_), percents_.end());
  EXPECT_EQ(fake_.requests().back().target, "/mods/download/mygame");

  // Without an announced length there is no percentage.
  FakeHttpResponse chunked = FakeHttpResponse::text(std::string(50'000, 'c'));
  chunked.chunked = true;
  fake_.answer("/mods/download/mygame", chunked);
  downloaded = download();
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(downloaded->size, 50'000u);
  EXPECT_FALSE(downloaded->signature);
  EXPECT_TRUE(percents_.empty());
}

TEST_F(ModsServerTest, RedirectsAreFollowedWithinTheOriginOrToHttpsOnly) {
  fake_.publish("mygame", "1.0", "package");
  fake_.answer("/mods/download/mygame", FakeHttpResponse::redirect(302, "../r1"));
  for (int i = 1; i <= 4; ++i) {
    fake_.answer("/mods/r" + std::to_string(i), FakeHttpResponse::redirect(301, "r" + std::to_string(i + 1)));
  }
  fake_.answer("/mods/r5", FakeHttpResponse::text("five redirects"));
  auto downloaded = download();
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(testing::read_file(temp_ / "paquet.zip"), "five redirects");

  struct Case {
    std::string name;
    std::string path;  // the reply that redirects badly
    FakeHttpResponse reply;
    std::string error;
    std::size_t requests;
  };
  FakeHttpResponse no_location = FakeHttpResponse::text("", 302);
  const Case cases[] = {
      {"a sixth redirect", "/mods/r5", FakeHttpResponse::redirect(302, "/elsewhere"),
       "Téléchargement impossible (trop de redirections).", 6},
      {"plain http elsewhere", "/mods/r2", FakeHttpResponse::redirect(302, "http://cdn.example.org/p.zip"),
       "Téléchargement refusé (redirection non sécurisée).", 3},
      {"no Location", "/mods/r2", no_location, "Téléchargement impossible (redirection invalide).", 3},
      {"a control character", "/mods/r2", FakeHttpResponse::redirect(302, "/a\x01z"),
       "Téléchargement impossible (redirection invalide).", 3},
  };
  for (const Case& c : cases) {
    fake_.answer("/mods/r2", FakeHttpResponse::redirect(301, "r3"));
    fake_.answer("/mods/r5", FakeHttpResponse::text("five redirects"));
    fake_.answer(c.path, c.reply);
    const std::size_t before = download_requests();
    downloaded = download();
    ASSERT_FALSE(downloaded) << c.name;
    EXPECT_EQ(downloaded.error(), c.error) << c.name;
    EXPECT_EQ(download_requests() - before, c.requests) << c.name;
  }
}

TEST_F(ModsServerTest, ARefusedOrBrokenDownloadSaysWhy) {
  FakeHttpResponse short_body = FakeHttpResponse::text(std::string(1'000, 's'));
  short_body.cut_after_body_bytes = 999;
  struct Case {
    FakeHttpResponse reply;
    std::string error;
  };
  const Case cases[] = {
      {FakeHttpResponse::text("", 404), "Ce mod n'est pas disponible au téléchargement pour le moment (statut 404)."},
      {FakeHttpResponse::text("", 429), "Trop de téléchargements : réessaie dans quelques minutes."},
      {FakeHttpResponse::text("", 500), "Téléchargement impossible (statut 500)."},
      {FakeHttpResponse::text("", 200), "Le serveur a envoyé un paquet vide."},
      {short_body, "Téléchargement interrompu : réessaie."},
  };
  for (const Case& c : cases) {
    fake_.answer("/mods/download/mygame", c.reply);
    auto downloaded = download();
    ASSERT_FALSE(downloaded) << c.error;
    EXPECT_EQ(downloaded.error(), c.error);
  }
}

TEST_F(ModsServerTest, ABadGameIdIsRefusedBeforeAnyRequest) {
  for (const std::string& game :
       {std::string(), std::string(65, 'a'), std::string("a.b"), std::string("a b"), std::string("../x")}) {
    auto downloaded = download(game);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error(), "Mod inconnu : « " + game + " ».");
  }
  EXPECT_TRUE(fake_.requests().empty());
}

// Once connected the client never gave up: a server that held its headers, stopped part way or
// trickled its versions reply kept the request (and the one install slot) for good.
TEST_F(ModsServerTest, RegressionASilentServerEndsTheRequestWithinItsBounds) {
  using Stall = FakeModsServer::Stall;
  // Bounds that a server answering on this machine meets even when the machine is loaded: a
  // versions request here takes about 90 ms, and up to 780 ms with the test's core shared by six
  // busy programs (it went past an idle bound of 500 ms, and the check of the answering server
  // below failed).
  server_.timings = {.idle = 1500ms, .versions_total = 3000ms};
  fake_.publish("mygame", "1.0", std::string(100'000, 'p'));
  // Each piece comes well before the idle bound, the whole reply (6 s) well after the versions'.
  FakeHttpResponse trickle = FakeHttpResponse::text(
      R"({"versions":{"mygame":"1.0"},"pad":")" + std::string(570, 'x') + "\"}", 200, "application/json");
  trickle.piece_bytes = 10;
  trickle.piece_delay = 100ms;
  struct Case {
    std::string name;
    std::string path;
    std::optional<Stall> how;
    std::optional<FakeHttpResponse> reply;
  };
  const Case cases[] = {
      {"download headers held", "/mods/download/mygame", Stall::headers, std::nullopt},
      {"download stopped after 10 bytes", "/mods/download/mygame", Stall::after_ten_bytes, std::nullopt},
      {"versions headers held", "/mods/versions", Stall::headers, std::nullopt},
      {"versions stopped after 10 bytes", "/mods/versions", Stall::after_ten_bytes, std::nullopt},
      {"versions trickled", "/mods/versions", std::nullopt, trickle},
  };
  for (const Case& c : cases) {
    fake_.clear_answers();
    if (c.reply) fake_.answer(c.path, *c.reply);
    if (c.how) fake_.stall(c.path, *c.how);
    std::string error;
    if (c.path == "/mods/versions") {
      auto versions = fetch_mod_versions(server_, mods_.get());
      ASSERT_FALSE(versions) << c.name;
      error = versions.error();
    } else {
      auto downloaded = download();
      ASSERT_FALSE(downloaded) << c.name;
      error = downloaded.error();
    }
    EXPECT_EQ(error, "Le serveur des mods ne répond pas : réessaie plus tard.") << c.name;
  }
  // The same bounds leave a server that answers alone.
  fake_.clear_answers();
  const auto versions = fetch_mod_versions(server_, mods_.get());
  ASSERT_TRUE(versions) << versions.error();
  const auto downloaded = download();
  ASSERT_TRUE(downloaded) << downloaded.error();
}

TEST_F(ModsServerTest, ARaisedCancelFlagStopsARequestTheServerHolds) {
  using Stall = FakeModsServer::Stall;
  for (const std::string path : {"/mods/download/mygame", "/mods/versions"}) {
    fake_.clear_answers();
    fake_.publish("mygame", "1.0", "package");
    fake_.stall(path, Stall::headers);
    const std::size_t before = fake_.requests().size();
    net::CancelFlag cancel;
    std::thread raiser([&] {
      (void)testing::wait_until([&] { return fake_.requests().size() > before; });
      cancel.cancel();
    });
    std::string error;
    if (path == "/mods/versions") {
      auto versions = fetch_mod_versions(server_, nullptr, &cancel);
      error = versions ? std::string() : versions.error();
    } else {
      auto downloaded = download_mod_package(
          server_, "mygame", temp_ / "paquet.zip", [](int) {}, &cancel);
      error = downloaded ? std::string() : downloaded.error();
    }
    raiser.join();
    EXPECT_EQ(error, kModsRequestCancelled) << path;
  }
}

TEST_F(ModsServerTest, AnUnreachableServerIsNamedAsSuch) {
  server_ = server_for(fake_, testing::closed_loopback_port());
  auto downloaded = download();
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(), "Serveur des mods injoignable : vérifie ta connexion Internet.");
  auto versions = fetch_mod_versions(server_, nullptr);
  ASSERT_FALSE(versions);
  EXPECT_EQ(versions.error(), "Serveur des mods injoignable : vérifie ta connexion Internet.");
}

}  // namespace
}  // namespace trovalen::mods
