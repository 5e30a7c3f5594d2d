#include "server_link/server_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace trovalen {
namespace {

constexpr std::string_view kBadAddress = "Adresse du serveur invalide (exemple : 127.0.0.1)";
constexpr std::string_view kRconWithScheme = "Adresse RCON invalide : indiquez seulement l'hôte (exemple : 127.0.0.1)";
constexpr std::string_view kBadKey =
    "Clé ServerTap invalide : caractères ASCII visibles uniquement (pas d'espace ni d'accent)";

TEST(ServerLink, LoopbackServersAreThoseOfThisComputerOnly) {
  for (const char* host : {"127.0.0.1", "127.5.0.9", "localhost", "LocalHost.", "[::1]", "::1", "[::ffff:127.0.0.2]",
                           "http://127.0.0.1", "HTTPS://localhost"}) {
    EXPECT_TRUE(is_loopback_server(host)) << host;
  }
  for (const char* host : {"192.168.1.10", "10.0.0.1", "mc.example.org", "localhost.example.org", "[::2]",
                           "[::ffff:10.0.0.1]", "128.0.0.1", "http://mc.example.org", ""}) {
    EXPECT_FALSE(is_loopback_server(host)) << host;
  }
}

TEST(ServerLink, ConnectionMethodIsReadLeniently) {
  EXPECT_EQ(parse_connection_method(" ServerTap ").value(), ConnectionMethod::servertap);
  EXPECT_EQ(parse_connection_method("RCON").value(), ConnectionMethod::rcon);
  EXPECT_EQ(parse_connection_method("http").error(), "Méthode de connexion inconnue (rcon ou servertap)");
  EXPECT_EQ(method_name(ConnectionMethod::servertap), "servertap");
  EXPECT_EQ(method_name(ConnectionMethod::rcon), "rcon");
}

TEST(ServerLink, ServerAddresses) {
  using M = ConnectionMethod;
  struct Case {
    M method;
    std::string text;
    std::expected<std::string, std::string_view> expected;
  };
  const std::vector<Case> cases = {
      {M::rcon, "http://127.0.0.1", std::unexpected(kRconWithScheme)},
      {M::rcon, "HTTPS://h", std::unexpected(kRconWithScheme)},
      {M::servertap, "  HTTPS://Mc.Example.org//  ", "https://Mc.Example.org"},
      {M::servertap, "http://127.0.0.1/", "http://127.0.0.1"},
      {M::rcon, "[::1]", "[::1]"},
      {M::servertap, "[::1]", "[::1]"},
      {M::rcon, "host.", "host."},
      {M::rcon, std::string(253, 'a'), std::string(253, 'a')},
      {M::servertap, "", std::unexpected(kBadAddress)},
      {M::servertap, "-host", std::unexpected(kBadAddress)},
      {M::servertap, "host-", std::unexpected(kBadAddress)},
      {M::servertap, ".host", std::unexpected(kBadAddress)},
      {M::servertap, "a..b", std::unexpected(kBadAddress)},
      {M::servertap, "host:25575", std::unexpected(kBadAddress)},
      {M::rcon, "bad host", std::unexpected(kBadAddress)},
      {M::servertap, "[::1", std::unexpected(kBadAddress)},
      {M::servertap, "[nothing]", std::unexpected(kBadAddress)},
      {M::servertap, "[fe80::1%eth0]", std::unexpected(kBadAddress)},
      {M::servertap, std::string(254, 'a'), std::unexpected(kBadAddress)},
      {M::servertap, "http://", std::unexpected(kBadAddress)},
      {M::rcon, "hôte", std::unexpected(kBadAddress)},
  };
  for (const Case& c : cases) {
    auto got = check_server_address(c.method, c.text);
    if (c.expected) {
      EXPECT_EQ(got.value_or("<refusé>"), *c.expected) << c.text;
    } else {
      EXPECT_EQ(got ? std::string("<accepté>") : got.error(), c.expected.error()) << c.text;
    }
  }
}

TEST(ServerLink, Secrets) {
  using M = ConnectionMethod;
  std::string two_byte;
  for (int i = 0; i < 300; ++i) two_byte += "é";
  struct Case {
    M method;
    std::optional<std::string> text;
    std::expected<std::optional<std::string>, std::string_view> expected;
  };
  const std::vector<Case> cases = {
      {M::rcon, std::nullopt, std::nullopt},
      {M::rcon, "", std::nullopt},
      {M::servertap, "   ", std::nullopt},
      {M::rcon, " pass word ", " pass word "},
      {M::servertap, " key ", "key"},
      {M::rcon, std::string(512, 'a'), std::string(512, 'a')},
      {M::rcon, std::string(513, 'a'), std::unexpected("Secret trop long (512 caractères max)")},
      {M::rcon, two_byte, std::unexpected("Secret trop long (512 caractères max)")},
      {M::rcon, "a\tb", std::unexpected("Secret invalide (caractère de contrôle)")},
      {M::rcon, "a\nb", std::unexpected("Secret invalide (caractère de contrôle)")},
      {M::rcon, "a\x7F", std::unexpected("Secret invalide (caractère de contrôle)")},
      {M::rcon, "a\xC2\x85", std::unexpected("Secret invalide (caractère de contrôle)")},
      {M::rcon, "mot de passé", "mot de passé"},
      {M::servertap, "clé", std::unexpected(kBadKey)},
      {M::servertap, "a b", std::unexpected(kBadKey)},
  };
  for (const Case& c : cases) {
    auto got = check_secret(c.method, c.text);
    const std::string shown = c.text.value_or("<aucun>");
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << shown << " : " << got.error();
      EXPECT_EQ(*got, *c.expected) << shown;
    } else {
      EXPECT_EQ(got ? std::string("<accepté>") : got.error(), c.expected.error()) << shown;
    }
  }
}

}  // namespace
}  // namespace trovalen
