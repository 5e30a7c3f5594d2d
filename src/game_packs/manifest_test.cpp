#include "game_packs/manifest.h"

#include "game_packs/packs_fixture_test.h"

#include <boost/json/serialize.hpp>

namespace trovalen::game_packs {
namespace {

using packs_testing::PacksFixture;
using trovalen::testing::FakeHttpResponse;

const std::string kDigest(64, 'a');

boost::json::object good() {
  return {{"game", "abc"}, {"version", 7},      {"file", "abc-v7.zip"},
          {"size", 100},   {"sha256", kDigest}, {"signature", "c2ln"}};
}

std::string with(std::initializer_list<std::pair<std::string, boost::json::value>> changes) {
  boost::json::object manifest = good();
  for (const auto& [key, value] : changes) manifest[key] = value;
  return boost::json::serialize(manifest);
}

std::string reason_of(const std::expected<PackManifest, std::string>& read) {
  return read ? std::string("accepté") : read.error();
}

TEST(RemoteJson, Rules) {
  auto padded = [](std::size_t total) {
    std::string text = boost::json::serialize(good());
    text += std::string(total - text.size(), ' ');
    return text;
  };
  const std::string refused = "version en ligne illisible ";
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {padded(16'384), "accepté"},
      {padded(16'385), refused + "(trop gros)"},
      {R"({"game":"abc","version":7,"version":7,"file":"abc-v7.zip","size":100,"sha256":")" + kDigest +
           R"(","signature":"c2ln"})",
       refused + "(JSON)"},
      {with({{"inconnue", 1}}), "accepté"},
      {with({{"signature_jeux", nullptr}}), refused + "(JSON)"},
      {with({{"unpacked_bytes", nullptr}}), refused + "(JSON)"},
      {with({{"version", "7"}}), refused + "(JSON)"},
      {with({{"size", 100.0}}), refused + "(JSON)"},
      {with({{"size", -1}}), refused + "(JSON)"},
      {"", refused + "(JSON)"},
      {"[]", refused + "(JSON)"},
      {with({{"game", "ABC"}}), refused + "(autre jeu)"},
      {with({{"game", "autre"}, {"version", 0}}), refused + "(autre jeu)"},
      {with({{"version", 0}}), refused + "(version)"},
      {with({{"version", 10000}}), refused + "(version)"},
      {with({{"version", 1}, {"file", "abc-v1.zip"}}), "accepté"},
      {with({{"version", 9999}, {"file", "abc-v9999.zip"}}), "accepté"},
      {with({{"file", "abc-v07.zip"}}), refused + "(nom du fichier)"},
      {with({{"file", "abc-V7.zip"}}), refused + "(nom du fichier)"},
      {with({{"file", "ABC-v7.zip"}}), refused + "(nom du fichier)"},
      {with({{"file", "abc-v7.ZIP"}}), refused + "(nom du fichier)"},
      {with({{"size", 0}}), refused + "(taille)"},
      {with({{"size", 3'221'225'472ull}}), "accepté"},
      {with({{"size", 3'221'225'473ull}}), refused + "(taille)"},
      {with({{"unpacked_bytes", 8'589'934'592ull}}), "accepté"},
      {with({{"unpacked_bytes", 8'589'934'593ull}}), refused + "(taille)"},
      {with({{"sha256", boost::json::value("A" + kDigest.substr(1))}}), refused + "(sha256)"},
      {with({{"sha256", boost::json::value(kDigest.substr(1))}}), refused + "(sha256)"},
      {with({{"sha256", boost::json::value(kDigest + "a")}}), refused + "(sha256)"},
      {with({{"signature", "  "}, {"signature_jeux", " \n"}}), refused + "(signature)"},
      {with({{"signature", boost::json::value(std::string(4096, 's'))}}), "accepté"},
      {with({{"signature", boost::json::value(std::string(4097, 's'))}}), refused + "(signature)"},
  };
  for (const auto& c : cases) EXPECT_EQ(reason_of(parse_remote_json("abc", c.text)), c.reason) << c.text.substr(0, 200);
}

TEST(RemoteJson, SignatureChoiceAndDefaults) {
  auto read = parse_remote_json("abc", with({{"signature", " \n premier \r\n"}, {"signature_jeux", "  "}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->signature, "premier");
  EXPECT_EQ(read->unpacked_bytes, 0u);
  EXPECT_FALSE(read->download_url);
  read = parse_remote_json("abc", with({{"signature_jeux", "\tsecond "}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->signature, "second");
}

class FetchManifest : public PacksFixture {};

TEST_F(FetchManifest, AnswersOfTheService) {
  auto installer = make_installer();
  service.publish("abc", 3, packs_testing::pack_archive(), pack_signer);
  auto read = run(fetch_pack_manifest(installer, "abc"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->version, 3u);
  const auto requests = service.requests_to("/games/abc/current.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
  EXPECT_EQ(requests[0].header("User-Agent"), "TrovalenZEZA-games");

  const struct {
    FakeHttpResponse answer;
    std::string text;
  } cases[] = {
      {FakeHttpResponse::text("", 404), "ce jeu n'est pas encore publié"},
      {FakeHttpResponse::text("", 503), "serveur indisponible (HTTP 503)"},
      {FakeHttpResponse::text("", 204), "serveur indisponible (HTTP 204)"},
      {FakeHttpResponse::redirect(301, "/ailleurs"), "ce jeu n'est pas encore publié"},
      {FakeHttpResponse::redirect(302, "http://jeux.collab.test/current.json"), "erreur réseau"},
      {FakeHttpResponse::redirect(302, "https://127.0.0.1/current.json"), "erreur réseau"},
      {FakeHttpResponse::text("", 200), "version en ligne illisible (JSON)"},
      {FakeHttpResponse::text(std::string(20'000, ' '), 200), "version en ligne illisible (trop gros)"},
  };
  for (const auto& c : cases) {
    service.set_manifest_response("abc", c.answer);
    read = run(fetch_pack_manifest(installer, "abc"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.text);
  }
}

TEST_F(FetchManifest, UnreachableServiceAndCollaboratorTable) {
  auto c = config();
  c.client.host_overrides.clear();
  c.client.host_overrides.push_back(
      {std::string(trovalen::testing::kFakePackHost), {"127.0.0.1"}, trovalen::testing::closed_loopback_port()});
  auto installer = make_installer(c);
  auto read = run(fetch_pack_manifest(installer, "abc"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "serveur injoignable (Internet ?)");

  // A registered collaborator's manifest comes from the table, with no request at all.
  PackManifest collab;
  collab.version = 2;
  collab.download_url = "https://jeux.collab.test/x.zip";
  installer->collab().replace({"amis"}, {{"amis", collab}});
  read = run(fetch_pack_manifest(installer, "amis"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->download_url, collab.download_url);
}

TEST_F(FetchManifest, RegressionCollaboratorEntryCannotTakeAFixedPack) {
  auto installer = make_installer();
  service.publish("ia-detourage", 5, packs_testing::pack_archive(), pack_signer);
  PackManifest hijack;
  hijack.version = 9;
  hijack.download_url = "https://jeux.collab.test/modele.zip";
  installer->collab().replace({"ia-detourage"}, {{"ia-detourage", hijack}});
  EXPECT_FALSE(installer->collab().is_collaborator_game("ia-detourage"));
  const auto read = run(fetch_pack_manifest(installer, "ia-detourage"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->version, 5u) << "the maker's own manifest";
  EXPECT_FALSE(read->download_url);
}

}  // namespace
}  // namespace trovalen::game_packs
