#include "valorant/key_commands.h"

#include "async/runtime.h"
#include "base/files.h"
#include "commands/command_table.h"
#include "fakes/log_capture.h"
#include "platform/secret_store.h"
#include "valorant/stats_cache.h"
#include "valorant/valorant_fixture_for_test.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::valorant {
namespace {

namespace fs = std::filesystem;
using test_fixture::valorant_overlay;

// A secret store that refuses every change.
class RefusingSecrets final : public platform::SecretStore {
 public:
  std::expected<std::optional<std::string>, platform::PlatformError> get(std::string_view) override {
    return std::nullopt;
  }
  std::expected<void, platform::PlatformError> set(std::string_view, std::string_view) override { return refused(); }
  std::expected<void, platform::PlatformError> remove(std::string_view) override { return refused(); }

 private:
  static std::unexpected<platform::PlatformError> refused() {
    return std::unexpected(platform::PlatformError{platform::PlatformErrorKind::secret_service, "verrouillé", {}, 0});
  }
};

struct KeyCommandsTest : ::testing::Test {
  explicit KeyCommandsTest(std::shared_ptr<platform::SecretStore> store = nullptr)
      : fixture({valorant_overlay("a", "Pemblor", "EUW")}, std::nullopt),
        secrets(store ? std::move(store)
                      : std::make_shared<platform::FileSecretStore>(fixture.dir.path() / "vault" / "secrets.json")) {
    register_valorant_key_commands(
        table, KeyCommandDeps{fixture.stores->valorant, secrets, cache, fixture.overlays, fixture.dir.path()});
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  commands::CommandResult set(std::string key) {
    return runtime.run_blocking(table.call(ctx, "valorant_key_set", boost::json::object{{"key", std::move(key)}}));
  }
  bool status() {
    auto answer = runtime.run_blocking(table.call(ctx, "valorant_key_status", boost::json::object{}));
    return answer && answer->as_bool();
  }
  std::optional<std::string> in_memory() {
    auto key = fixture.stores->valorant->snapshot();
    return key ? std::optional(key->reveal()) : std::nullopt;
  }

  test_fixture::ValorantFixture fixture;
  std::shared_ptr<platform::SecretStore> secrets;
  std::shared_ptr<StatsCache> cache = std::make_shared<StatsCache>();
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  async::Runtime runtime;
};

TEST_F(KeyCommandsTest, OnlyKeysOfTheRightFormAreStored) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> stored;  // none: refused
  };
  const std::string twenty(20, 'k');
  const std::string hundred = "KRVD-" + std::string(95, 'x');
  const std::vector<Case> cases = {
      {"19 bytes", std::string(19, 'k'), std::nullopt},
      {"20 bytes", twenty, twenty},
      {"100 bytes", hundred, hundred},
      {"101 bytes", hundred + "x", std::nullopt},
      {"an inner space", "KRVD-0123456789 abcdef-0123", std::nullopt},
      {"a tab", "KRVD-0123456789\tabcdef-0123", std::nullopt},
      {"an accent", "KRVD-0123456789é-abcdef-0123", std::nullopt},
      {"a line break", "KRVD-0123456789abcdef\r\nX-Other: 1", std::nullopt},
      {"trimmed", " \t KRVD-0123456789abcdef-0123 \n", "KRVD-0123456789abcdef-0123"},
  };
  for (const Case& c : cases) {
    set("KRVD-the-key-before-each-case");
    auto answer = set(c.text);
    if (!c.stored) {
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error(), kKeyFormText) << c.name;
      EXPECT_EQ(in_memory(), "KRVD-the-key-before-each-case") << c.name;
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
    EXPECT_TRUE(answer->is_null()) << c.name;
    EXPECT_EQ(in_memory(), c.stored) << c.name;
    EXPECT_EQ(secrets->get(overlay_store::kValorantSecretName).value(), c.stored) << c.name;
  }
}

TEST_F(KeyCommandsTest, AnEmptyKeyRemovesIt) {
  EXPECT_FALSE(status());
  ASSERT_TRUE(set("KRVD-0123456789abcdef-0123").has_value());
  EXPECT_TRUE(status());
  for (std::string empty : {"", "   "}) {
    ASSERT_TRUE(set("KRVD-0123456789abcdef-0123").has_value());
    ASSERT_TRUE(set(empty).has_value());
    EXPECT_FALSE(status());
    EXPECT_EQ(in_memory(), std::nullopt);
    EXPECT_EQ(secrets->get(overlay_store::kValorantSecretName).value(), std::nullopt);
  }
}

TEST_F(KeyCommandsTest, ASetKeyIsReadAtTheNextStartAndTheOldFileGoes) {
  const fs::path file = fixture.dir.path() / "valorant-key.json";
  ASSERT_TRUE(files::write_file(file, R"({"key":"KRVD-an-older-key-in-the-clear"})").has_value());
  ASSERT_TRUE(files::write_file(fs::path(file.string() + ".bak"), R"({"key":"KRVD-an-older-key-in-the-clear"})"));
  trovalen::testing::LogCapture log;
  ASSERT_TRUE(set("KRVD-0123456789abcdef-0123").has_value());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(fs::path(file.string() + ".bak")));

  // A new start reads it from the secret store.
  auto reopened = std::make_shared<platform::FileSecretStore>(fixture.dir.path() / "vault" / "secrets.json");
  const overlay_store::ValorantKeyLoad load = overlay_store::load_valorant_key(fixture.dir.path(), reopened.get());
  ASSERT_TRUE(load.key.has_value());
  EXPECT_EQ(load.key->reveal(), "KRVD-0123456789abcdef-0123");
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find("KRVD-0123456789abcdef-0123"), std::string::npos) << line.message;
  }
}

TEST_F(KeyCommandsTest, ANewKeyRefetchesEveryOverlayAndTellsThePages) {
  const AccountKey account{"pemblor", "euw", {}};
  fixture.set_key("KRVD-0123456789abcdef-0123");
  auto jobs = cache->plan(wanted_accounts(*fixture.stores->instances->snapshot()), test_fixture::kT0,
                          *fixture.stores->valorant);
  ASSERT_EQ(jobs.size(), 1u);
  cache->store(jobs[0], StatsFailure{StatsProblem::bad_key, std::nullopt}, test_fixture::kT0);
  const std::uint64_t before = fixture.overlays->changed.version();
  ASSERT_TRUE(set("KRVD-the-new-key-0123456789").has_value());
  EXPECT_GT(fixture.overlays->changed.version(), before);
  const StatsEntry entry = cache->lookup(account).value();
  EXPECT_EQ(entry.next_due_ms, 0u);
  EXPECT_EQ(entry.status, kNoProblem);
  EXPECT_EQ(entry.failures, 0u);
  auto again = cache->plan(wanted_accounts(*fixture.stores->instances->snapshot()), test_fixture::kT0 + 1,
                           *fixture.stores->valorant);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].api_key.reveal(), "KRVD-the-new-key-0123456789");
}

struct RefusedKeyTest : KeyCommandsTest {
  RefusedKeyTest() : KeyCommandsTest(std::make_shared<RefusingSecrets>()) {}
};

TEST_F(RefusedKeyTest, AStoreThatRefusesLeavesEverythingAsItWas) {
  fixture.set_key("KRVD-the-key-kept-in-memory");
  const std::uint64_t before = fixture.overlays->changed.version();
  auto answer = set("KRVD-0123456789abcdef-0123");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Clé non enregistrée : trousseau du système indisponible : verrouillé");
  EXPECT_EQ(in_memory(), "KRVD-the-key-kept-in-memory");
  EXPECT_EQ(fixture.overlays->changed.version(), before);
  EXPECT_FALSE(set("").has_value()) << "a removal the store refuses fails too";
  EXPECT_EQ(in_memory(), "KRVD-the-key-kept-in-memory");
}

}  // namespace
}  // namespace trovalen::valorant
