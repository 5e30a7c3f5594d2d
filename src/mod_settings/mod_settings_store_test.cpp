#include "mod_settings/mod_settings_store.h"

#include "base/jsonfile.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::mod_settings {
namespace {

using testing::TempDir;

TEST(ModSettingsStore, LoadingFollowsTheStoresRecoveryRules) {
  struct Case {
    std::string_view name;
    std::optional<std::string> file;
    std::optional<std::string> backup;
    std::string_view games;  // the loaded map, as compact JSON
    bool notice;
  };
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt, "{}", false},
      {"empty object", " {} \n", std::nullopt, "{}", false},
      {"values", R"({"demo":{"b":2,"a":"x"}})", std::nullopt, R"({"demo":{"a":"x","b":2}})", false},
      {"a game that is not an object, with a backup", R"({"demo":3})", R"({"demo":{"a":true}})",
       R"({"demo":{"a":true}})", true},
      {"not an object, no backup", "[1]", std::nullopt, "{}", true},
      {"not JSON, no backup", "{", std::nullopt, "{}", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto path = dir / "mod_settings.json";
    if (c.file) testing::write_file(path, *c.file);
    if (c.backup) testing::write_file(jsonfile::json_backup_path(path), *c.backup);
    ModSettingsLoad loaded = load_mod_settings(path);
    Json games = json::to_json(loaded.store->remembered_for("demo"));
    std::string shown =
        loaded.store->remembered_for("demo").empty() ? "{}" : R"({"demo":)" + json::to_compact(games) + "}";
    EXPECT_EQ(shown, c.games) << c.name;
    EXPECT_EQ(loaded.notice.has_value(), c.notice) << c.name;
    if (c.backup) {
      EXPECT_NE(loaded.notice->find("mod_settings.json"), std::string::npos) << *loaded.notice;
      // The backup's values are written back: the damaged file was set aside.
      EXPECT_EQ(testing::read_file(path), "{\n  \"demo\": {\n    \"a\": true\n  }\n}");
    }
    if (!c.file) {
      EXPECT_FALSE(std::filesystem::exists(path)) << "nothing written for a missing file";
    }
  }
}

TEST(ModSettingsStore, RememberRewritesTheWholeFileAndReportsAFailedWrite) {
  TempDir dir;
  auto path = dir / "mod_settings.json";
  ModSettingsStore store(path, {});
  ASSERT_TRUE(store.remember("zz", "b", Json(1)));
  ASSERT_TRUE(store.remember("aa", "k", Json("v")));
  ASSERT_TRUE(store.remember("zz", "b", Json(2.5)));
  EXPECT_EQ(json::to_compact(json::parse_strict(testing::read_file(path)).value()),
            R"({"aa":{"k":"v"},"zz":{"b":2.5}})");

  // A folder where the file should be: no file can replace it.
  std::filesystem::create_directories(dir / "blocked" / "mod_settings.json" / "inside");
  ModSettingsStore unwritable(dir / "blocked" / "mod_settings.json", {});
  auto kept = unwritable.remember("g", "k", Json(true));
  ASSERT_FALSE(kept);
  EXPECT_FALSE(kept.error().empty());
  EXPECT_EQ(unwritable.remembered_for("g").at("k"), Json(true)) << "kept in memory for this run";
}

}  // namespace
}  // namespace trovalen::mod_settings
