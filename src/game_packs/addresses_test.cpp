#include "game_packs/addresses.h"

#include <gtest/gtest.h>

namespace trovalen::game_packs {
namespace {

TEST(Addresses, PublicHttpsUrl) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://jeux.exemple.fr/paquet.zip", true},
      {"HTTPS://Jeux.Exemple.FR/paquet.zip", true},
      {"https://jeux.exemple.fr:443/paquet.zip", true},
      {"https://jeux.exemple.fr./paquet.zip", true},
      {"http://jeux.exemple.fr/paquet.zip", false},
      {"https://jeux.exemple.fr:8443/paquet.zip", false},
      {"https://moi@jeux.exemple.fr/paquet.zip", false},
      {"https://moi:pass@jeux.exemple.fr/paquet.zip", false},
      {"https://jeux.exemple.fr/paquet.zip?x=1", false},
      {"https://jeux.exemple.fr/paquet.zip#x", false},
      {"https://localhost/paquet.zip", false},
      {"https://LOCALHOST./paquet.zip", false},
      {"https://a.localhost/paquet.zip", false},
      {"https://intranet/paquet.zip", false},
      {"https://127.0.0.1/paquet.zip", false},
      {"https://127.1/paquet.zip", false},
      {"https://0x7f.0.0.1/paquet.zip", false},
      {"https://2130706433/paquet.zip", false},
      {"https://0177.0.0.1/paquet.zip", false},
      {"https://jeux.0x10/paquet.zip", false},
      {"https://[::1]/paquet.zip", false},
      {"https://%6cocalhost/paquet.zip", false},
      {"https://jeux.exemple.fr\\@autre.fr/", false},
      {"https://jeux.exemple.fr/ paquet.zip", false},
      {"pas une adresse", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_https_url(c.url), c.accepted) << c.url;
}

TEST(Addresses, GamePackServiceAddress) {
  const std::string base = "https://paquets.trovalen.test/games/";
  EXPECT_TRUE(is_game_pack_address(base, "https://paquets.trovalen.test/games/abc/current.json"));
  EXPECT_TRUE(is_game_pack_address(base, "https://paquets.trovalen.test:443/games/abc/current.json"));
  EXPECT_FALSE(is_game_pack_address(base, "https://paquets.trovalen.test:8443/games/abc/current.json"));
  EXPECT_FALSE(is_game_pack_address(base, "https://moi@paquets.trovalen.test/games/abc/current.json"));
  EXPECT_FALSE(is_game_pack_address(base, "http://paquets.trovalen.test/games/abc/current.json"));
  EXPECT_FALSE(is_game_pack_address(base, "https://autre.trovalen.test/games/abc/current.json"));
  EXPECT_EQ(file_url(base, {"a b", "data", "pack.zip"}), "https://paquets.trovalen.test/games/a%20b/data/pack.zip");
  EXPECT_EQ(file_url(base, {"a/b", "100%"}), "https://paquets.trovalen.test/games/a%2Fb/100%25");
  EXPECT_EQ(resolve_address("https://catalogue.trovalen.test/catalogue/", "cartes/abc.webp").value(),
            "https://catalogue.trovalen.test/catalogue/cartes/abc.webp");
}

TEST(Addresses, PeersOfTheLocalNetworkAreRefusedAtConnection) {
  const auto check = public_peer_check(false);
  const auto tests = public_peer_check(true);
  const struct {
    const char* address;
    bool refused;
  } cases[] = {
      {"127.0.0.1", true},        {"127.8.9.1", true},   {"0.0.0.0", true},
      {"10.1.2.3", true},         {"172.16.0.1", true},  {"172.31.255.1", true},
      {"172.32.0.1", false},      {"192.168.1.1", true}, {"169.254.1.1", true},
      {"8.8.8.8", false},         {"::1", true},         {"::", true},
      {"fe80::1", true},          {"fd12::1", true},     {"::ffff:10.0.0.1", true},
      {"2001:4860::8888", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.address).has_value(), c.refused) << c.address;
  EXPECT_FALSE(tests("127.0.0.1")) << "the tests' loopback mode";
  EXPECT_FALSE(tests("::1"));
  EXPECT_TRUE(tests("10.1.2.3"));
}

}  // namespace
}  // namespace trovalen::game_packs
