#include "irl_display/catalog.h"

#include "async/runtime.h"
#include "base/json.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "irl_display/irl_display.h"
#include "irl_display/irl_display_commands.h"
#include "screens/screens_fixture_for_test.h"
#include "screens/store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace trovalen::irl_display {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::write_file;

std::vector<std::string> item_ids(const Catalog& c) {
  std::vector<std::string> ids;
  for (const auto& i : c.items) ids.push_back(i.id);
  return ids;
}

TEST(IrlCatalogFile, AnyFaultEmptiesItAndBadEntriesAreDropped) {
  struct Case {
    std::string_view what;
    std::string text;
    std::vector<std::string> items;
    std::size_t categories;
  };
  const std::string cat = R"("categories": [{"id": "fun", "name": "Fun"}])";
  const Case cases[] = {
      {"empty text", "", {}, 0},
      {"both lists absent", "{}", {}, 0},
      {"one item without a name empties all",
       "{" + cat + R"(, "items": [{"id": "a", "name": "A", "category": "fun"}, {"id": "b", "category": "fun"}]})",
       {},
       0},
      {"a byte-order mark", "\xEF\xBB\xBF{" + cat + "}", {}, 0},
      {"a repeated key", R"({"items": [], "items": []})", {}, 0},
      {"an exponent", "{" + cat + R"(, "items": [{"id": "a", "name": "A", "category": "fun", "size": 1e1}]})", {}, 0},
      {"a fraction",
       "{" + cat + R"(, "items": [{"id": "a", "name": "A", "category": "fun", "duration_s": 1.5}]})",
       {},
       0},
      {"a negative", "{" + cat + R"(, "items": [{"id": "a", "name": "A", "category": "fun", "size": -1}]})", {}, 0},
      {"past 32 bits",
       "{" + cat + R"(, "items": [{"id": "a", "name": "A", "category": "fun", "duration_s": 4294967296}]})",
       {},
       0},
      {"trailing text", "{" + cat + "} x", {}, 0},
      {"leading white space and other keys",
       " \t\r\n{" + cat +
           R"(, "x": 1, "items": [{"id": "a", "name": "A", "category": "fun", "more": null, "size": null, "kind": null}]})",
       {"a"},
       1},
      {"bad ids, blank names and unknown categories dropped, duplicates kept",
       R"({"categories": [{"id": "fun", "name": "Fun"}, {"id": "Fun2", "name": "X"}, {"id": "a_b", "name": "X"},
                          {"id": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "name": "X"}, {"id": "blank", "name": " \u00a0 "}],
           "items": [{"id": "a", "name": "A", "category": "fun"}, {"id": "b", "name": "B", "category": "Fun2"},
                     {"id": "c", "name": "C", "category": "blank"}, {"id": "d", "name": "D", "category": "none"},
                     {"id": "E", "name": "E", "category": "fun"}, {"id": "f", "name": "\t", "category": "fun"},
                     {"id": "a", "name": "A again", "category": "fun"},
                     {"id": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "name": "forty", "category": "fun"}]})",
       {"a", "a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
       1},
  };
  for (const Case& c : cases) {
    const Catalog catalog = parse_irl_catalog(c.text);
    EXPECT_EQ(item_ids(catalog), c.items) << c.what;
    EXPECT_EQ(catalog.categories.size(), c.categories) << c.what;
  }
}

TEST(IrlCatalogPlacement, SizeBoundsAndPlaces) {
  struct Case {
    std::optional<std::string> place;
    std::optional<std::uint32_t> size;
    screens::DisplayPlace want_place;
    std::uint32_t want_size;
  };
  const Case cases[] = {
      {std::nullopt, 3, screens::DisplayPlace::hasard, 5},
      {std::nullopt, 250, screens::DisplayPlace::hasard, 100},
      {std::nullopt, std::nullopt, screens::DisplayPlace::hasard, 15},
      {"plein-ecran", 20, screens::DisplayPlace::centre, 100},
      {"centre", 40, screens::DisplayPlace::centre, 40},
      {"Centre", 40, screens::DisplayPlace::hasard, 40},
  };
  for (const Case& c : cases) {
    CatalogItem item{.id = "a", .name = "A", .category = "c", .place = c.place, .size = c.size};
    auto [place, size] = irl_placement(item);
    EXPECT_EQ(place, c.want_place) << c.place.value_or("-");
    EXPECT_EQ(size, c.want_size) << c.place.value_or("-");
  }
}

// A catalogue folder with a sticker, a video with its file, a video without, one whose file is
// a folder, a capital "Sticker" without a file, and two previews around the size limit.
struct CatalogFolder {
  trovalen::testing::TempDir dir;
  fs::path folder = dir.path() / "resources" / "irl";
  CatalogFolder() {
    fs::create_directories(folder / "dossier.webm");
    write_file(folder / "catalog.json", R"({
      "categories": [{"id": "fun", "name": "Fun"}, {"id": "vide", "name": "Vide"}],
      "items": [
        {"id": "coeurs", "name": "Cœurs", "category": "fun", "kind": "sticker"},
        {"id": "confetti", "name": " Confettis ", "category": "fun", "place": "plein-ecran", "duration_s": 4,
         "hue_random": true},
        {"id": "absent", "name": "Absent", "category": "fun"},
        {"id": "dossier", "name": "Dossier", "category": "fun"},
        {"id": "majuscule", "name": "Majuscule", "category": "fun", "kind": "Sticker"},
        {"id": "grand", "name": "Grand", "category": "fun", "kind": "sticker"}
      ]})");
    write_file(folder / "confetti.webm", "\x1a\x45\xdf\xa3 tiny");
    write_file(folder / "coeurs.webp", std::string(kMaxPreviewBytes, 'p'));
    write_file(folder / "grand.webp", std::string(kMaxPreviewBytes + 1, 'g'));
  }
};

TEST(IrlCatalogAnswer, ListsAvailableAnimationsWithPreviewsUpToTheLimits) {
  CatalogFolder f;
  const boost::json::value answer = irl_catalog_answer(f.folder);
  const auto& items = answer.at("items").as_array();
  std::vector<std::string> ids;
  for (const auto& i : items) ids.emplace_back(i.at("id").as_string());
  EXPECT_EQ(ids, (std::vector<std::string>{"coeurs", "confetti", "grand"}));
  EXPECT_EQ(answer.at("categories").as_array().size(), 2u) << "a category without animation stays";
  const std::string preview(items[0].at("preview").as_string());
  EXPECT_TRUE(preview.starts_with("data:image/webp;base64,cHBw"));
  EXPECT_EQ(preview.size(), std::string_view("data:image/webp;base64,").size() + (kMaxPreviewBytes / 3 * 4) + 4);
  EXPECT_EQ(items[1].at("preview").as_string(), "") << "no preview file";
  EXPECT_EQ(items[2].at("preview").as_string(), "") << "one byte over 400 KiB";
  EXPECT_EQ(json::to_compact(items[1]),
            R"({"id":"confetti","name":" Confettis ","category":"fun","duration_s":4,"preview":""})");

  EXPECT_EQ(irl_video_names(load_irl_catalog(f.folder)),
            (std::set<std::string>{"Confettis", "Absent", "Dossier", "Majuscule"}));
}

TEST(IrlCatalogAnswer, PreviewsStopAtTheAnswersBudget) {
  trovalen::testing::TempDir dir;
  std::string items;
  for (int i = 0; i < 4; ++i) {
    if (i) items += ",";
    items += fmt::format(R"({{"id": "s{}", "name": "S", "category": "c", "kind": "sticker"}})", i);
    write_file(dir.path() / fmt::format("s{}.webp", i), std::string(300, 'x'));
  }
  write_file(dir.path() / "catalog.json", R"({"categories": [{"id": "c", "name": "C"}], "items": [)" + items + "]}");
  // Room for two data addresses of 300 bytes each (423 characters), not three.
  const boost::json::value answer = irl_catalog_answer(dir.path(), 900);
  std::vector<bool> with_preview;
  for (const auto& i : answer.at("items").as_array()) with_preview.push_back(!i.at("preview").as_string().empty());
  EXPECT_EQ(with_preview, (std::vector<bool>{true, true, false, false}));
}

// The catalogue's commands over a store with one screen.
struct CatalogCommandRig {
  async::Runtime runtime;
  screens::testing::StoreFixture store{{screens::testing::screen_of("0000000a", {})}, &runtime};
  CatalogFolder f;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  explicit CatalogCommandRig(bool with_resources = true) {
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    auto irl = std::make_shared<IrlDisplay>(IrlDisplayOptions{.screens = store.store});
    register_irl_display_commands(
        table, irl,
        with_resources ? std::expected<fs::path, std::string>(f.dir.path() / "resources")
                       : std::unexpected(std::string("dossier des ressources introuvable (/opt/trovalen/resources)")),
        store.store);
  }
  commands::CommandResult call(std::string_view name, std::string_view args = "{}") {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
  screens::Screen screen() const { return *store.store->find("0000000a"); }
};

TEST(IrlCatalogCommands, AddAnimationsToAScreenOrRefuseThem) {
  CatalogCommandRig rig;
  auto video = rig.call("screens_add_irl", R"({"screen": "0000000a", "anim": "confetti"})");
  ASSERT_TRUE(video) << video.error();
  const screens::Item added = rig.screen().items.back();
  EXPECT_EQ(added.name, "Confettis") << "the catalogue's name, as the store keeps names";
  EXPECT_EQ(added.kind, screens::MediaKind::video);
  EXPECT_EQ(added.display.place, screens::DisplayPlace::centre);
  EXPECT_EQ(added.display.size, 100u);
  EXPECT_TRUE(added.display.hue_random);

  ASSERT_TRUE(rig.call("screens_add_irl", R"({"screen": "0000000a", "anim": "coeurs"})"));
  EXPECT_EQ(rig.screen().items.back().kind, screens::MediaKind::sticker);
  EXPECT_EQ(rig.screen().items.size(), 2u);

  for (std::string_view anim : {"Confetti", "absent", "dossier", "majuscule", "inconnue", ""}) {
    auto refused = rig.call("screens_add_irl", fmt::format(R"({{"screen": "0000000a", "anim": "{}"}})", anim));
    ASSERT_FALSE(refused) << anim;
    EXPECT_EQ(refused.error(), "Cette animation n'est pas disponible.") << anim;
  }
  auto no_screen = rig.call("screens_add_irl", R"({"screen": "0000000b", "anim": "coeurs"})");
  ASSERT_FALSE(no_screen);
  EXPECT_EQ(no_screen.error(), "Écran introuvable.");
  EXPECT_EQ(rig.screen().items.size(), 2u);
}

TEST(IrlCatalogCommands, ListingWithoutFileOrResources) {
  CatalogCommandRig rig;
  fs::remove(rig.f.folder / "catalog.json");
  auto empty = rig.call("irl_catalog");
  ASSERT_TRUE(empty);
  EXPECT_EQ(json::to_compact(*empty), R"({"categories":[],"items":[]})");

  CatalogCommandRig none(false);
  for (std::string_view name : {"irl_catalog", "screens_add_irl"}) {
    auto refused = none.call(name, R"({"screen": "0000000a", "anim": "coeurs"})");
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(),
              "Animations IRL introuvables : dossier des ressources introuvable (/opt/trovalen/resources).");
  }
}

// The catalogue that the build puts beside the program: every entry it writes survives the reader,
// every video is there and is a WebM file, and every preview is small enough to be shown.
TEST(ShippedIrlCatalog, EveryAnimationTheBuildMakesIsListedWithItsVideoAndPreview) {
#ifndef TROVALEN_BUILT_RESOURCES
  GTEST_SKIP() << "this build makes no IRL animations (ffmpeg missing)";
#else
  const fs::path folder = *irl_catalog_dir(fs::path(TROVALEN_BUILT_RESOURCES));
  const auto written = json::parse_strict(trovalen::testing::read_file(folder / "catalog.json"));
  ASSERT_TRUE(written);
  const Catalog catalog = load_irl_catalog(folder);
  EXPECT_EQ(catalog.items.size(), written->at("items").as_array().size()) << "no entry is dropped";
  EXPECT_EQ(catalog.categories.size(), written->at("categories").as_array().size());
  EXPECT_GE(catalog.categories.size(), 3u);
  EXPECT_GE(catalog.items.size(), 6u);
  EXPECT_LE(catalog.items.size(), 10u);
  std::set<std::string> ids;
  for (const CatalogItem& item : catalog.items) {
    SCOPED_TRACE(item.id);
    EXPECT_TRUE(ids.insert(item.id).second) << "one id, one animation";
    EXPECT_FALSE(item.sticker());
    EXPECT_TRUE(irl_anim_available(folder, item));
    EXPECT_GT(item.duration_s, 0u);
    const std::string video = trovalen::testing::read_file(folder / (item.id + ".webm"));
    ASSERT_GT(video.size(), 1000u);
    EXPECT_EQ(video.substr(0, 4), "\x1A\x45\xDF\xA3") << "an EBML file";
    EXPECT_NE(video.substr(0, 64).find("webm"), std::string::npos) << "of the WebM kind";
    EXPECT_GT(fs::file_size(folder / (item.id + ".webp")), 0u);
    EXPECT_LE(fs::file_size(folder / (item.id + ".webp")), kMaxPreviewBytes);
  }
  for (const Category& category : catalog.categories) {
    EXPECT_TRUE(std::any_of(catalog.items.begin(), catalog.items.end(),
                            [&](const CatalogItem& item) { return item.category == category.id; }))
        << category.id << " has animations";
  }
  const auto answer = irl_catalog_answer(folder);
  const auto& listed = answer.at("items").as_array();
  ASSERT_EQ(listed.size(), catalog.items.size()) << "every animation is available";
  for (const auto& item : listed) {
    EXPECT_TRUE(item.at("preview").as_string().starts_with("data:image/webp;base64,")) << item.at("id");
  }
#endif
}

}  // namespace
}  // namespace trovalen::irl_display
