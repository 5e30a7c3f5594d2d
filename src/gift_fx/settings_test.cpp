// The gift animation settings: reading gift-fx.json (bounds, forms, a duplicate key), the
// file's layout, the change operations with their refusals (the 5,001st disabled gift), a folder
// that cannot be written, and the store-file contract (a backup written back at once).
#include "gift_fx/settings.h"

#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::gift_fx {
namespace {

namespace fs = std::filesystem;
const std::string kSound = "s-0123456789abcdef.mp3";

FxSettings read(std::string_view text) {
  auto parsed = parse_fx_settings(text);
  EXPECT_TRUE(parsed) << text;
  return normalize_fx_settings(parsed.value_or(FxSettings{}));
}

TEST(FxSettingsFile, DefaultsBoundsAndForms) {
  EXPECT_EQ(read("{}"), FxSettings{});
  EXPECT_EQ(read(R"({"extra":[1,{"x":2}]})"), FxSettings{});
  const FxSettings bounded =
      read(R"({"volume":250,"silent_volume":101,"min_coins":5000000,"queue_limit":200000,"disabled":[0,5,5,3]})");
  EXPECT_EQ(bounded.volume, 100u);
  EXPECT_EQ(bounded.silent_volume, 100u);
  EXPECT_EQ(bounded.min_coins, kMaxMinCoins);
  EXPECT_EQ(bounded.queue_limit, kMaxQueueLimit);
  EXPECT_EQ(bounded.disabled, (std::vector<std::uint64_t>{3, 5}));
  const struct {
    std::string json;
    std::optional<std::string> screen;
    std::optional<std::string> sound;
  } texts[] = {
      {R"({"screen":"0a1b2c3d","silent_sound":")" + kSound + R"("})", "0a1b2c3d", kSound},
      {R"({"screen":"0A1B2C3D","silent_sound":"s-0123456789ABCDEF.mp3"})", std::nullopt, std::nullopt},
      {R"({"screen":"abc","silent_sound":"s-0123456789abcdef.MP3"})", std::nullopt, std::nullopt},
  };
  for (const auto& t : texts) {
    const auto s = read(t.json);
    EXPECT_EQ(s.screen, t.screen) << t.json;
    EXPECT_EQ(s.silent_sound, t.sound) << t.json;
  }
  for (const char* unreadable :
       {R"({"volume":-5})", R"({"volume":50.5})", R"({"volume":"5"})", R"({"volume":4294967296})", R"({"enabled":1})",
        R"({"disabled":[-1]})", R"({"disabled":5})", R"({"screen":5})", R"({"volume":1,"volume":2})", "[]"}) {
    EXPECT_FALSE(parse_fx_settings(unreadable)) << unreadable;
  }
  std::vector<std::uint64_t> many;
  for (std::uint64_t id = 6000; id >= 1; --id) many.push_back(id);
  FxSettings big;
  big.disabled = many;
  const auto kept = normalize_fx_settings(big).disabled;
  ASSERT_EQ(kept.size(), kMaxDisabledGifts);
  EXPECT_EQ(kept.front(), 1u);
  EXPECT_EQ(kept.back(), 5000u);
}

TEST(FxSettingsFile, TheFileIsIndentedInTheKeysOrder) {
  FxSettings s;
  s.disabled = {3, 5};
  EXPECT_EQ(fx_settings_text(s), R"({
  "enabled": true,
  "disabled": [
    3,
    5
  ],
  "min_coins": 0,
  "sound": true,
  "volume": 80,
  "queue_limit": 0,
  "caption": false,
  "silent_sound": null,
  "silent_volume": 80,
  "screen": null,
  "predownload_all": false
})");
  EXPECT_NE(fx_settings_text(FxSettings{}).find(R"("disabled": [],)"), std::string::npos);
}

TEST(FxSettingsFile, WrongValuesKeepTheirTextsAndTheFilesOrder) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"enabled":1})", "enabled : il faut vrai ou faux"},
      {R"({"predownload_all":null})", "predownload_all : il faut vrai ou faux"},
      {R"({"volume":-5})", "volume : entier positif attendu"},
      {R"({"queue_limit":4294967296})", "queue_limit : entier positif attendu"},
      {R"({"min_coins":"5"})", "min_coins : entier positif attendu"},
      {R"({"screen":5})", "screen : texte attendu"},
      {R"({"disabled":5})", "disabled : liste attendue"},
      {R"({"disabled":[3,-1]})", "disabled : identifiant invalide"},
      {"[]", "objet attendu"},
      // Two wrong values: the first in the file is named.
      {R"({"screen":5,"enabled":1})", "screen : texte attendu"},
      {R"({"disabled":[1.5],"volume":"x"})", "disabled : identifiant invalide"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_fx_settings(c.json);
    ASSERT_FALSE(parsed) << c.json;
    EXPECT_EQ(parsed.error(), c.error) << c.json;
  }
}

TEST(FxSettingsFile, EveryMemberReadsBackAsWritten) {
  FxSettings s;
  s.enabled = false;
  s.disabled = {7, 4'000'000'000'000};
  s.min_coins = 30;
  s.sound = false;
  s.volume = 15;
  s.queue_limit = 9;
  s.caption = true;
  s.silent_sound = kSound;
  s.silent_volume = 60;
  s.screen = "0a1b2c3d";
  s.predownload_all = true;
  const std::string text = fx_settings_text(s);
  auto back = parse_fx_settings(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s) << text;
}

struct StoreFixture {
  trovalen::testing::TempDir dir;
  std::shared_ptr<FxSettingsStore> store = load();
  std::shared_ptr<FxSettingsStore> load() {
    std::optional<std::string> warning;
    auto loaded = FxSettingsStore::load(
        dir / "gift-fx.json", [](std::string_view name) { return name == kSound; }, warning);
    EXPECT_FALSE(warning);
    return loaded;
  }
};

TEST(FxSettingsChanges, EachChangeIsSavedThenCountedAndSurvivesARestart) {
  StoreFixture f;
  int hooks = 0;
  f.store->on_changed([&] { ++hooks; });
  EXPECT_EQ(f.store->set_gift_enabled(0, false).error(), "Cadeau inconnu.");
  ASSERT_TRUE(f.store->set_gift_enabled(9, false));
  ASSERT_TRUE(f.store->set_gift_enabled(9, false));  // already off: saved and counted all the same
  EXPECT_EQ(f.store->changes(), 2u);
  EXPECT_EQ(hooks, 2);
  ASSERT_TRUE(f.store->set_all_gifts_enabled(false, {7, 3, 7}));
  EXPECT_EQ(f.store->snapshot()->disabled, (std::vector<std::uint64_t>{3, 7}));
  EXPECT_EQ(f.store->set_global_settings({.silent_sound = "s-ffffffffffffffff.mp3"}).error(),
            "Ce son n'est plus dans la bibliothèque.");
  EXPECT_EQ(f.store->set_global_settings({.silent_sound = ""}).error(), "Ce son n'est plus dans la bibliothèque.");
  auto global = f.store->set_global_settings({.volume = 150, .caption = true, .silent_sound = kSound});
  ASSERT_TRUE(global);
  EXPECT_EQ(global->volume, 100u);
  EXPECT_EQ(global->disabled, (std::vector<std::uint64_t>{3, 7}));
  ASSERT_TRUE(f.store->set_animation_screen("0a1b2c3d"));
  ASSERT_TRUE(f.store->set_predownload_all(true));
  const FxSettings before = *f.store->snapshot();
  EXPECT_EQ(*f.load()->snapshot(), before);
  ASSERT_TRUE(f.store->set_all_gifts_enabled(true, {}));
  EXPECT_TRUE(f.store->snapshot()->disabled.empty());
  EXPECT_EQ(fx_settings_view(before).at("predownload"), true);
  EXPECT_FALSE(fx_settings_view(before).contains("disabled"));
}

TEST(FxSettingsChanges, TheFiveThousandAndFirstDisabledGiftIsRefusedNotDropped) {
  StoreFixture f;
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = 1; id <= kMaxDisabledGifts; ++id) ids.push_back(id * 10);
  ASSERT_TRUE(f.store->set_all_gifts_enabled(false, ids));
  for (std::uint64_t extra : {5u, 50'001u}) {
    EXPECT_EQ(f.store->set_gift_enabled(extra, false).error(), "Trop de cadeaux désactivés (5 000 au plus).");
  }
  EXPECT_EQ(f.store->snapshot()->disabled, ids);
  EXPECT_TRUE(f.store->set_gift_enabled(10, false));  // one already off is no new one
  EXPECT_TRUE(f.store->set_gift_enabled(10, true));
  EXPECT_TRUE(f.store->set_gift_enabled(5, false));
}

TEST(FxSettingsChanges, AFileThatCannotBeWrittenRefusesEveryChange) {
  StoreFixture f;
  ASSERT_TRUE(f.store->set_gift_enabled(4, false));
  // A folder in the way of the temporary file fails the write, for every user.
  std::filesystem::create_directory(f.dir / "gift-fx.json.tmp");
  std::filesystem::create_directory(f.dir / "gift-fx.json.tmp" / "x");
  const auto result = f.store->set_gift_enabled(5, false);
  const auto global = f.store->set_predownload_all(true);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Réglages des animations non enregistrés : ")) << result.error();
  EXPECT_FALSE(global);
  EXPECT_EQ(f.store->snapshot()->disabled, (std::vector<std::uint64_t>{4}));
  EXPECT_FALSE(f.store->snapshot()->predownload_all);
  EXPECT_EQ(f.store->changes(), 1u);
}

TEST(FxSettingsFile, ADamagedFileGivesItsBackupBackWithTheStartUpWarning) {
  trovalen::testing::TempDir dir;
  trovalen::testing::write_file(dir / "gift-fx.json", R"({"volume": 1, "volume": 2})");
  trovalen::testing::write_file(dir / "gift-fx.json.bak", R"({"min_coins": 42})");
  std::optional<std::string> warning;
  const auto store = FxSettingsStore::load(dir / "gift-fx.json", {}, warning);
  EXPECT_EQ(store->snapshot()->min_coins, 42u);
  EXPECT_EQ(warning,
            "Le fichier gift-fx.json était illisible : sa version précédente a été reprise (le fichier "
            "abîmé est mis de côté).");
  // Written back at once: the next start reads it from the file itself, without a warning.
  std::optional<std::string> again;
  EXPECT_EQ(FxSettingsStore::load(dir / "gift-fx.json", {}, again)->snapshot()->min_coins, 42u);
  EXPECT_FALSE(again);
}

namespace store_contract_test {

struct GiftFxSettingsFile {
  using Store = std::shared_ptr<FxSettingsStore>;
  static fs::path file_name() { return "gift-fx.json"; }
  static std::string sample_text() { return R"({"min_coins": 77, "disabled": [4]})"; }
  static Store load(const fs::path& folder) {
    std::optional<std::string> warning;
    return FxSettingsStore::load(folder / file_name(), {}, warning);
  }
  static bool holds_defaults(const Store& store) { return *store->snapshot() == FxSettings{}; }
  static bool holds_sample(const Store& store) {
    return store->snapshot()->min_coins == 77 && store->snapshot()->disabled == std::vector<std::uint64_t>{4};
  }
  static void change_and_save(Store& store) { (void)store->set_gift_enabled(99, false); }
};

}  // namespace store_contract_test
}  // namespace
}  // namespace trovalen::gift_fx

TROVALEN_STORE_FILE_CONTRACT(GiftFxSettings, trovalen::gift_fx::store_contract_test::GiftFxSettingsFile);
