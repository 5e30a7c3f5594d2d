#include "game_packs/collab_refresh.h"

#include "fakes/log_capture.h"
#include "fakes/wait_until.h"
#include "game_packs/packs_fixture_test.h"

#include <functional>
#include <vector>

namespace trovalen::game_packs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;
using packs_testing::PacksFixture;
using trovalen::testing::FakeHttpResponse;

object with_card(object entry, const std::string& card) {
  entry["carte_sha256"] = packages::sha256_hex(card);
  return entry;
}

class CollabRefresh : public PacksFixture {
 protected:
  void SetUp() override {
    installer = make_installer();
    svc.base_url = service.catalogue_url();
    svc.key_text = collab_second.public_key_text();
    svc.client = catalogue_service(installer->config()).client;
    service.configure_client(svc.client);
    svc.first_wait = 10ms;
    svc.interval = 1h;
    client = std::make_unique<net::HttpClient>(*net::HttpClient::create(svc.client));
    service.set_card("amis", card_amis);
    service.set_card("deux", card_deux);
  }

  std::string publish(std::uint64_t version, const array& games) {
    const std::string index = packs_testing::index_text(games, version);
    service.publish_catalogue(index, collab_second);
    return index;
  }

  array two_games() const {
    return array{with_card(packs_testing::collab_entry("amis"), card_amis),
                 with_card(packs_testing::collab_entry("deux"), card_deux)};
  }

  std::expected<bool, std::string> update() { return run(update_collab_catalogue(installer, svc, *client)); }
  std::size_t card_requests() const { return service.requests_to("/catalogue/cartes/").size(); }

  std::shared_ptr<GamePackInstaller> installer;
  CatalogueService svc;
  std::unique_ptr<net::HttpClient> client;
  fs::path folder = root / "catalogue";
  std::string card_amis = trovalen::testing::webp_card("amis");
  std::string card_deux = trovalen::testing::webp_card("deux");
};

TEST_F(CollabRefresh, InstallsThenStaysCurrent) {
  const std::string index = publish(3, two_games());
  auto outcome = update();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(*outcome);
  EXPECT_EQ(packs_testing::read_text(folder / "index.json"), index);
  EXPECT_EQ(packs_testing::read_text(folder / "cartes" / "amis.webp"), card_amis);
  EXPECT_FALSE(fs::exists(root / "catalogue.nouveau"));
  EXPECT_FALSE(fs::exists(root / "catalogue.ancien"));
  EXPECT_EQ(card_requests(), 2u);
  const auto courant = service.requests_to("/catalogue/courant.json");
  ASSERT_EQ(courant.size(), 1u);
  EXPECT_EQ(courant[0].header("Cache-Control"), "no-cache");
  EXPECT_EQ(courant[0].header("User-Agent"), "TrovalenZEZA-games");

  outcome = update();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(*outcome) << "the same number, everything in place";
  EXPECT_EQ(card_requests(), 2u);

  // A newer catalogue: cards already there with their digest are kept, not fetched again.
  publish(4, two_games());
  ASSERT_TRUE(update().value_or(false));
  EXPECT_EQ(card_requests(), 2u);

  // The index deleted by hand: installed again, the cards copied from the old folder.
  fs::remove(folder / "index.json");
  ASSERT_TRUE(update().value_or(false));
  EXPECT_EQ(card_requests(), 2u);
  EXPECT_TRUE(fs::exists(folder / "index.json"));
}

TEST_F(CollabRefresh, RegressionAFailedCardIsFetchedAgainAtTheSameNumber) {
  trovalen::testing::LogCapture logs;
  service.remove_card("deux");
  publish(3, two_games());
  ASSERT_TRUE(update().value_or(false));
  EXPECT_FALSE(fs::exists(folder / "cartes" / "deux.webp"));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : carte de deux non téléchargée (HTTP 404)").size(),
            1u);

  service.set_card("deux", card_deux);
  auto outcome = update();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(*outcome) << "the same number, but a card was missing";
  EXPECT_EQ(packs_testing::read_text(folder / "cartes" / "deux.webp"), card_deux);

  // A card whose bytes do not match its digest is left out with a warning.
  service.set_card("amis", trovalen::testing::webp_card("autre"));
  fs::remove(folder / "cartes" / "amis.webp");
  ASSERT_TRUE(update().value_or(false));
  EXPECT_FALSE(fs::exists(folder / "cartes" / "amis.webp"));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : carte de amis différente de son empreinte — ignorée")
                .size(),
            1u);
}

TEST_F(CollabRefresh, RefusalsLeaveTheInstalledCatalogue) {
  const std::string installed = publish(5, two_games());
  ASSERT_TRUE(update().value_or(false));
  const std::string index3 = packs_testing::index_text(two_games(), 3);
  const std::string index6 = packs_testing::index_text(two_games(), 6);
  auto courant = [](const std::string& index, const std::string& signature) {
    return FakeHttpResponse::text(boost::json::serialize(object{{"index", index}, {"signature", signature}}));
  };
  auto sign = [&](const trovalen::testing::MinisignSigner& by, const std::string& index, std::string_view comment,
                  trovalen::testing::MinisignKind kind = trovalen::testing::MinisignKind::kPrehashed) {
    return trovalen::testing::base64_encode(by.sign(index, comment, kind));
  };
  const struct {
    const char* what;
    FakeHttpResponse answer;
    std::string text;
  } cases[] = {
      {"older", courant(index3, sign(collab_second, index3, "file:index.json")),
       "catalogue en ligne n°3 plus ancien que celui installé (n°5) : ignoré"},
      {"another key", courant(index6, sign(collab_first, index6, "file:index.json")),
       "signature du catalogue invalide : refusé"},
      {"legacy",
       courant(index6, sign(collab_second, index6, "file:index.json", trovalen::testing::MinisignKind::kLegacy)),
       "signature du catalogue invalide : refusé"},
      {"other bytes", courant(index6, sign(collab_second, index3, "file:index.json")),
       "signature du catalogue invalide : refusé"},
      {"another file", courant(index6, sign(collab_second, index6, "file:index.json ")),
       "signature d'un autre fichier : refusée"},
      {"another prefix", courant(index6, sign(collab_second, index6, "fichier:index.json")),
       "signature d'un autre fichier : refusée"},
      {"not Base64", courant(index6, "pas une signature"), "signature illisible"},
      {"index as an object", FakeHttpResponse::text(R"({"index":{},"signature":"x"})"), "catalogue illisible"},
      {"a key twice", FakeHttpResponse::text(R"({"index":"a","index":"b","signature":"x"})"), "catalogue illisible"},
      {"not found", FakeHttpResponse::text("", 404), "HTTP 404"},
      {"too big", FakeHttpResponse::text(std::string(kCourantMaxBytes + 1, ' ')), "réponse trop grosse"},
      {"another format",
       courant(R"({"format":2,"version":9,"jeux":[]})",
               sign(collab_second, R"({"format":2,"version":9,"jeux":[]})", "file:index.json")),
       "format 2 inconnu (app trop ancienne ?)"},
  };
  for (const auto& c : cases) {
    service.set_courant_response(c.answer);
    const auto outcome = update();
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.error(), c.text) << c.what;
    EXPECT_EQ(packs_testing::read_text(folder / "index.json"), installed) << c.what;
  }
  // Accepted forms: the trusted comment's field among others, an extra key, the two-string array.
  const std::string signature = sign(collab_second, index6, "timestamp:1\tfile:index.json\tautre");
  service.set_courant_response(
      FakeHttpResponse::text(boost::json::serialize(object{{"index", index6}, {"signature", signature}, {"x", 1}})));
  EXPECT_TRUE(update().value_or(false));
  const std::string index7 = packs_testing::index_text(two_games(), 7);
  service.set_courant_response(
      FakeHttpResponse::text(boost::json::serialize(array{index7, sign(collab_second, index7, "file:index.json")})));
  EXPECT_TRUE(update().value_or(false));
  service.set_courant_response(FakeHttpResponse::text(std::string(kCourantMaxBytes, ' ')));
  EXPECT_EQ(update().error(), "catalogue illisible") << "exactly the limit is read";
}

TEST_F(CollabRefresh, TheSwapWaitsForNoPackInstall) {
  publish(1, two_games());
  auto guard = installer->begin_install("ia-detourage");
  ASSERT_TRUE(guard);
  const auto outcome = update();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), std::string(kBusyText));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CollabRefresh, TaskRegistersTheGamesAndEndsOnCancel) {
  auto registry = std::make_shared<CollabRegistry>();
  registry->router = std::make_shared<orchestrator::GameRouter>();
  registry->store = std::make_shared<catalog::CatalogStore>();
  std::atomic<int> changes{0};
  registry->on_change = [&changes] { ++changes; };
  publish(1, two_games());
  async::CancellationToken cancel;
  auto done = std::make_shared<std::atomic<bool>>(false);
  runtime.spawn([](CatalogueRegistration r, CatalogueService s, async::CancellationToken c,
                   std::shared_ptr<std::atomic<bool>> finished) -> boost::asio::awaitable<void> {
    co_await collab_catalogue_task(std::move(r), std::move(s), std::move(c));
    finished->store(true);
  }({installer, registry, {}}, svc, cancel, done));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return changes.load() == 1; }));
  EXPECT_TRUE(registry->store->catalog_game_entry("amis"));
  EXPECT_TRUE(registry->router->lookup_game_transport("deux"));
  EXPECT_TRUE(installer->collab().is_collaborator_game("amis"));
  cancel.cancel();
  EXPECT_TRUE(trovalen::testing::wait_until([&] { return done->load(); }));
}

// A build without the catalogue's address or its key used to ask a placeholder host 20 s after
// every start and log that the server was unreachable: the task now ends at once with one line
// saying the catalogue is not in this version, and asks nothing.
TEST_F(CollabRefresh, RegressionATaskWithoutTheServiceOrItsKeyAsksNothingAndEnds) {
  publish(1, two_games());
  struct Case {
    const char* what;
    std::function<void(CatalogueService&)> adjust;
  };
  const std::vector<Case> cases = {
      {"no address", [](CatalogueService& s) { s.base_url.clear(); }},
      {"no key", [](CatalogueService& s) { s.key_text.clear(); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    CatalogueService bare = svc;
    row.adjust(bare);
    bare.first_wait = 0ms;
    EXPECT_FALSE(catalogue_configured(bare));
    trovalen::testing::LogCapture logs;
    async::CancellationToken cancel;
    auto done = std::make_shared<std::atomic<bool>>(false);
    runtime.spawn([](CatalogueRegistration r, CatalogueService s, async::CancellationToken c,
                     std::shared_ptr<std::atomic<bool>> finished) -> boost::asio::awaitable<void> {
      co_await collab_catalogue_task(std::move(r), std::move(s), std::move(c));
      finished->store(true);
    }({installer, std::make_shared<CollabRegistry>(), {}}, bare, cancel, done));
    const bool ended = trovalen::testing::wait_until([&] { return done->load(); });
    cancel.cancel();
    ASSERT_TRUE(ended) << "the task ends by itself";
    ASSERT_TRUE(trovalen::testing::wait_until([&] { return done->load(); }));
    EXPECT_EQ(logs.find(spdlog::level::info, "jeux collaborateurs : catalogue indisponible dans cette version").size(),
              1u);
    EXPECT_TRUE(logs.find(spdlog::level::info, "catalogue non mis à jour").empty());
  }
  EXPECT_TRUE(service.requests_to("/catalogue/").empty()) << "nothing asked of the service";
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(catalogue_configured(svc));
}

}  // namespace
}  // namespace trovalen::game_packs
