#include "minecraft/config.h"

#include "fakes/temp_dir.h"
#include "platform/secret_store.h"

#include <gtest/gtest.h>

namespace trovalen::minecraft {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(MinecraftConfig, ProblemsComeInTheirOrder) {
  MinecraftConfig config;
  config.player = "Steve_1";
  EXPECT_EQ(minecraft_config_problem(config), "Minecraft non configuré (mot de passe RCON manquant)");
  EXPECT_FALSE(minecraft_config_view(config).configured);

  MinecraftConfig tap = config;
  tap.method = ConnectionMethod::servertap;
  tap.port = 4567;
  auto view = minecraft_config_view(tap);
  EXPECT_TRUE(view.configured);
  EXPECT_EQ(view.problem, std::nullopt);

  for (std::string player : {"with-dash", "abcdefghijklmnopq", ""}) {
    MinecraftConfig c = tap;
    c.player = player;
    EXPECT_EQ(minecraft_config_problem(c), "Minecraft non configuré (pseudo Minecraft manquant)") << player;
  }
  MinecraftConfig no_port = tap;
  no_port.port = 0;
  no_port.player.reset();
  EXPECT_EQ(minecraft_config_problem(no_port), "Minecraft non configuré (port invalide)");
  MinecraftConfig bad_host = no_port;
  bad_host.host = "a..b";
  EXPECT_EQ(minecraft_config_problem(bad_host), "Minecraft non configuré (adresse du serveur invalide)");
  MinecraftConfig spaced_key = tap;
  spaced_key.secret = SecretText("a b");
  EXPECT_EQ(minecraft_config_problem(spaced_key),
            "Minecraft non configuré (clé ServerTap invalide : caractères ASCII visibles uniquement)");

  MinecraftConfig empty_secret = config;
  empty_secret.secret = SecretText("");
  EXPECT_FALSE(minecraft_config_view(empty_secret).secret_set);
  EXPECT_EQ(json::to_compact(to_json(minecraft_config_view(empty_secret))),
            R"({"method":"rcon","host":"127.0.0.1","port":25575,"player":"Steve_1","secret_set":false,)"
            R"j("configured":false,"problem":"Minecraft non configuré (mot de passe RCON manquant)","warning":null})j");
}

TEST(MinecraftConfig, ViewWarnsOfAnRconPasswordSentToAnotherComputer) {
  struct Case {
    ConnectionMethod method;
    std::string host;
    bool warned;
  };
  const std::vector<Case> cases = {
      {ConnectionMethod::rcon, "127.0.0.1", false},     {ConnectionMethod::rcon, "localhost", false},
      {ConnectionMethod::rcon, "[::1]", false},         {ConnectionMethod::rcon, "192.168.1.20", true},
      {ConnectionMethod::rcon, "mc.example.org", true}, {ConnectionMethod::servertap, "mc.example.org", false},
  };
  for (const auto& c : cases) {
    MinecraftConfig config;
    config.method = c.method;
    config.host = c.host;
    auto view = minecraft_config_view(config);
    EXPECT_EQ(view.warning.has_value(), c.warned) << c.host;
    EXPECT_EQ(to_json(view).at("warning"),
              c.warned ? json::Json("Attention : RCON envoie le mot de passe en clair vers un serveur distant.")
                       : json::Json(nullptr))
        << c.host;
  }
}

struct ConfigFixture {
  TempDir dir;
  std::shared_ptr<platform::FileSecretStore> secrets =
      std::make_shared<platform::FileSecretStore>(dir / "secrets" / "credentials");
  fs::path path() const { return dir / "minecraft.json"; }
  MinecraftConfigLoad load() { return load_minecraft_config(path(), secrets.get()); }
};

TEST(MinecraftConfigFile, MissingAndEmptyFilesGiveTheDefaults) {
  ConfigFixture f;
  auto missing = f.load();
  EXPECT_EQ(missing.config, MinecraftConfig{});
  EXPECT_EQ(missing.warning, std::nullopt);
  EXPECT_FALSE(fs::exists(f.path()));

  write_file(f.path(), "{}");
  auto empty = f.load();
  EXPECT_EQ(empty.config, MinecraftConfig{});
  EXPECT_EQ(empty.warning, std::nullopt);
}

TEST(MinecraftConfigFile, UnreadableFilesFallBackToTheirBackup) {
  for (std::string bad :
       {R"({"method": "RCON"})", R"({"port": 70000})", R"({"port": 1, "port": 2})", "[1]", "not json"}) {
    ConfigFixture f;
    write_file(f.path(), bad);
    write_file(f.dir / "minecraft.json.bak", R"({"method": "servertap", "host": "mc.local", "port": 4567})");
    auto loaded = f.load();
    EXPECT_EQ(loaded.config.method, ConnectionMethod::servertap) << bad;
    EXPECT_EQ(loaded.config.host, "mc.local");
    EXPECT_EQ(loaded.warning,
              "Le fichier minecraft.json était illisible : sa version précédente a été reprise (le "
              "fichier abîmé est mis de côté).");
    // The file is back in place, so the next start does not fall to the defaults.
    EXPECT_EQ(f.load().config.host, "mc.local");
  }
}

TEST(MinecraftConfigFile, SaveKeepsTheSecretOutOfTheFileAndLoadReadsItBack) {
  ConfigFixture f;
  MinecraftConfig config;
  config.method = ConnectionMethod::servertap;
  config.host = "https://mc.example.org";
  config.port = 4567;
  config.player = "Alex";
  config.secret = SecretText("key-123");
  ASSERT_TRUE(save_minecraft_config(f.path(), config, f.secrets.get()));
  EXPECT_EQ(read_file(f.path()),
            "{\n  \"method\": \"servertap\",\n  \"host\": \"https://mc.example.org\",\n  \"port\": 4567,\n"
            "  \"player\": \"Alex\"\n}");
  EXPECT_EQ(f.load().config, config);

  config.secret.reset();
  ASSERT_TRUE(save_minecraft_config(f.path(), config, f.secrets.get()));
  EXPECT_EQ(f.secrets->get(kMinecraftSecretName).value(), std::nullopt);
}

TEST(MinecraftConfigFile, SecretOfAnOlderFileMovesToTheSecretStoreAndLeavesNoCopyBehind) {
  ConfigFixture f;
  const std::string secret = "old-rcon-SECRET";
  write_file(f.path(), R"({"method": "rcon", "host": "10.0.0.2", "port": 25575, "player": "Steve", "secret": ")" +
                           secret + R"("})");
  auto loaded = f.load();
  ASSERT_TRUE(loaded.config.secret);
  EXPECT_EQ(loaded.config.secret->reveal(), secret);
  EXPECT_EQ(loaded.config.host, "10.0.0.2");
  EXPECT_EQ(f.secrets->get(kMinecraftSecretName).value(), secret);
  for (const auto& entry : fs::directory_iterator(f.dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_file(entry.path()).find(secret), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(read_file(f.path()).find("secret"), std::string::npos);
  // Next start: from the secret store.
  EXPECT_EQ(f.load().config.secret->reveal(), secret);
}

}  // namespace
}  // namespace trovalen::minecraft
