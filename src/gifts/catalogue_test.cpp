#include "gifts/catalogue.h"

#include "async/runtime.h"
#include "fakes/fake_gift_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "gifts/internal/cache_save.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;
using testing::fake_image_bytes;
using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kRoseUrl = "https://p16-webcast.tiktokcdn.com/img/rose.png";

std::shared_ptr<GiftCatalogue> load(const std::optional<fs::path>& folder,
                                    std::string_view fallback = fallback_gifts_text()) {
  GiftCatalogueOptions options;
  options.fallback_text = fallback;
  return load_gift_catalogue(folder, nullptr, nullptr, nullptr, options);
}

GiftEntries entries_of(const GiftCatalogue& catalogue) { return catalogue.entries.snapshot(); }

std::expected<void, std::string> save(async::Runtime& runtime, GiftCatalogue& catalogue) {
  return runtime.run_blocking(save_gift_cache(catalogue));
}

// ---- merge --------------------------------------------------------------------------------

TEST(UpsertGift, HigherOrEqualRankLeadsLowerRankOnlyFillsGaps) {
  GiftEntries entries;
  EXPECT_TRUE(upsert_gift(entries, SeenGift{.name = "Rose", .id = 5655, .diamonds = 1, .streakable = true},
                          GiftSource::fallback));

  // A better source leads field by field, but an empty name or a zero price never wipes a value.
  EXPECT_TRUE(upsert_gift(entries,
                          SeenGift{.name = "   ",
                                   .image_url = kRoseUrl,
                                   .id = 5655,
                                   .effect_id = 9,
                                   .diamonds = 0,
                                   .streakable = false,
                                   .audio = true},
                          GiftSource::cache));
  GiftEntry e = entries.at(5655);
  EXPECT_EQ(e.name, "Rose");
  EXPECT_EQ(e.diamonds, 1u);
  EXPECT_FALSE(e.streakable) << "the streak flag is always replaced by a leading source";
  EXPECT_EQ(e.image_url, kRoseUrl);
  EXPECT_EQ(e.effect_id, 9u);
  EXPECT_TRUE(e.audio);
  EXPECT_EQ(e.source, GiftSource::cache);

  // A lower source fills gaps only, never lowers the rank or the audio flag, and never touches
  // the streak flag.
  EXPECT_FALSE(upsert_gift(entries, SeenGift{.name = "Autre", .id = 5655, .diamonds = 7, .streakable = true},
                           GiftSource::fallback));
  EXPECT_EQ(entries.at(5655), e);

  // The same data again changes nothing.
  EXPECT_FALSE(upsert_gift(
      entries,
      SeenGift{.name = "Rose", .image_url = kRoseUrl, .id = 5655, .effect_id = 9, .diamonds = 1, .streakable = false},
      GiftSource::cache));
  EXPECT_FALSE(upsert_gift(entries, SeenGift{.name = "x", .id = 0, .diamonds = 1}, GiftSource::zeza));
  EXPECT_EQ(entries.size(), 1u);
}

TEST(UpsertGift, AddressesAreVettedAndAChangeOnlyCountsRealChanges) {
  GiftEntries entries;
  upsert_gift(entries, SeenGift{.name = "Rose", .image_url = kRoseUrl, .id = 5655, .diamonds = 1}, GiftSource::zeza);
  EXPECT_FALSE(upsert_gift(entries,
                           SeenGift{.name = "Rose", .image_url = "https://1.2.3.4/rose.png", .id = 5655, .diamonds = 1},
                           GiftSource::zeza))
      << "a refused address is absent: nothing else changed";
  EXPECT_EQ(entries.at(5655).image_url, kRoseUrl);

  upsert_gift(entries,
              SeenGift{.name = "Lion", .image_url = "http://p16.tiktokcdn.com/l.png", .id = 6369, .diamonds = 1},
              GiftSource::zeza);
  EXPECT_FALSE(entries.at(6369).image_url);
}

TEST(UpsertGift, TheMapStopsAt2000DistinctIds) {
  GiftEntries entries;
  for (std::uint64_t id = 1; id <= 2000; ++id)
    ASSERT_TRUE(upsert_gift(entries, SeenGift{.name = "g", .id = id}, GiftSource::zeza));
  EXPECT_FALSE(upsert_gift(entries, SeenGift{.name = "g", .id = 2001}, GiftSource::zeza));
  EXPECT_EQ(entries.size(), 2000u);
  EXPECT_TRUE(upsert_gift(entries, SeenGift{.name = "renamed", .id = 2000}, GiftSource::zeza)) << "merging still works";
}

TEST(CleanGiftName, ControlsRemovedTrimmedAndCutAt64Characters) {
  EXPECT_EQ(clean_gift_name("  Ro\tse\n "), "Rose");
  EXPECT_EQ(clean_gift_name("a\u0085b\x7f"
                            "c"),
            "abc");
  std::string long_name(70, 'z');
  EXPECT_EQ(clean_gift_name("\t" + long_name.substr(0, 30) + "\n" + long_name.substr(30)), std::string(64, 'z'));
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "é";
  EXPECT_EQ(clean_gift_name(accents).size(), 64u * 2) << "characters, not bytes";
}

TEST(GiftAliases, SameNameAndPriceMakeOneGift) {
  GiftEntries entries;
  upsert_gift(entries, SeenGift{.name = "TikTok Universe", .id = 990072, .diamonds = 44999}, GiftSource::fallback);
  upsert_gift(entries, SeenGift{.name = " tiktok UNIVERSE ", .id = 990101, .diamonds = 44999}, GiftSource::fallback);
  upsert_gift(entries, SeenGift{.name = "Free", .id = 990001, .diamonds = 0}, GiftSource::fallback);
  upsert_gift(entries, SeenGift{.name = "", .id = 990002, .diamonds = 5}, GiftSource::fallback);
  GiftAliasIndex aliases;
  aliases.update(entries);
  EXPECT_EQ(aliases.find(990072), (GiftAlias{"tiktok universe", 44999}));
  EXPECT_EQ(aliases.find(990101), aliases.find(990072));
  EXPECT_TRUE(aliases.same_gift(990072, 990101));
  EXPECT_FALSE(aliases.find(990001));
  EXPECT_FALSE(aliases.find(990002));
  EXPECT_FALSE(aliases.same_gift(990001, 990002));
  EXPECT_FALSE(GiftAliasIndex().find(990072)) << "each catalogue has its own index";
  EXPECT_EQ(aliases.ids_of(GiftAlias{"tiktok universe", 44999}), (std::vector<std::uint64_t>{990072, 990101}));
  EXPECT_TRUE(aliases.ids_of(GiftAlias{"free", 0}).empty());

  entries.at(990101).diamonds = 1;
  aliases.update(entries);
  EXPECT_FALSE(aliases.same_gift(990072, 990101));
  // Read the other way, the index follows too.
  EXPECT_EQ(aliases.ids_of(GiftAlias{"tiktok universe", 44999}), (std::vector<std::uint64_t>{990072}));
  EXPECT_EQ(aliases.ids_of(GiftAlias{"tiktok universe", 1}), (std::vector<std::uint64_t>{990101}));
  entries.at(990101).name = "";
  aliases.update(entries);
  EXPECT_TRUE(aliases.ids_of(GiftAlias{"tiktok universe", 1}).empty());
}

// ---- load -----------------------------------------------------------------------------------

TEST(LoadCatalogue, WithoutAFolderOrACacheOnlyTheBuiltInListIsThere) {
  for (bool with_folder : {false, true}) {
    TempDir dir;
    auto catalogue = with_folder ? load(dir / "gifts") : load(std::nullopt);
    GiftEntries entries = entries_of(*catalogue);
    ASSERT_EQ(entries.size(), 5u);
    for (const auto& [id, entry] : entries) {
      EXPECT_EQ(entry.source, GiftSource::fallback);
      EXPECT_FALSE(entry.image);
    }
    EXPECT_EQ(catalogue->updated_at_ms.snapshot(), std::nullopt);
    EXPECT_EQ(catalogue->aliases.find(9072), (GiftAlias{"tiktok universe", 44999}));
    EXPECT_FALSE(fs::exists(dir / "gifts")) << "the load creates nothing";
  }
}

TEST(LoadCatalogue, AnUnreadableBuiltInListIsLoggedAndLeftOut) {
  LogCapture logs;
  auto catalogue = load(std::nullopt, "{ broken");
  EXPECT_TRUE(entries_of(*catalogue).empty());
  EXPECT_EQ(logs.find(spdlog::level::err, "liste de cadeaux intégrée illisible : ").size(), 1u);
}

TEST(LoadCatalogue, LeftoverTemporaryFilesAreDeletedAndOthersKept) {
  TempDir dir;
  const fs::path g = dir / "gifts";
  for (const char* name : {"gifts.json.1234.tmp", "gifts.json.tmp", "gifts.json.tmp.bak", "other.tmp"})
    write_file(g / name, "x");
  write_file(g / "images" / "5655.png.abcd.tmp", "x");
  fs::create_directories(g / "images" / "x.tmp");
  LogCapture logs;
  load(g);
  EXPECT_FALSE(fs::exists(g / "gifts.json.1234.tmp"));
  EXPECT_FALSE(fs::exists(g / "gifts.json.tmp"));
  EXPECT_FALSE(fs::exists(g / "images" / "5655.png.abcd.tmp"));
  EXPECT_TRUE(fs::exists(g / "gifts.json.tmp.bak"));
  EXPECT_TRUE(fs::exists(g / "other.tmp"));
  EXPECT_TRUE(fs::is_directory(g / "images" / "x.tmp"));
  EXPECT_EQ(
      logs.find(spdlog::level::info, "cache des cadeaux : 3 fichier(s) temporaire(s) orphelin(s) supprimé(s)").size(),
      1u);
}

TEST(LoadCatalogue, CachedGiftsMergeByRankWithTheirStoredPictures) {
  TempDir dir;
  const fs::path g = dir / "gifts";
  write_file(g / "images" / "5655.png", fake_image_bytes("png", 524'288));
  write_file(g / "images" / "6369.png", fake_image_bytes("jpeg"));          // wrong content for its name
  write_file(g / "images" / "9072.png", fake_image_bytes("png", 524'289));  // too large
  write_file(g / "images" / "15578.gif", fake_image_bytes("gif"));
  write_file(g / "gifts.json", R"({"version":1,"updated_at_ms":1700000000000,"gifts":[
    {"id":5655,"name":"Rose du cache","diamonds":0,"streakable":false,"confirmed":false,"image_file":"5655.png","last_seen":10},
    {"id":6369,"name":"   ","diamonds":30000,"streakable":false,"confirmed":true,"image_file":"6369.png","last_seen":5},
    {"id":9072,"name":"Univers","diamonds":44999,"confirmed":true,"image_file":"9072.png"},
    {"id":15578,"name":"Ailes","diamonds":1,"confirmed":true,"image_file":"15578.jpeg"},
    {"id":777,"name":"Nouveau","diamonds":3,"confirmed":true,"image_url":"https://p16-webcast.tiktokcdn.com/777.png"},
    {"id":777,"name":"Nouveau bis","diamonds":3,"confirmed":false,"last_seen":99},
    {"id":0,"name":"zéro","diamonds":3,"confirmed":true}
  ]})");
  auto catalogue = load(g);
  GiftEntries e = entries_of(*catalogue);
  EXPECT_EQ(catalogue->updated_at_ms.snapshot(), 1'700'000'000'000);
  EXPECT_EQ(e.size(), 6u);

  EXPECT_EQ(e.at(5655).source, GiftSource::fallback) << "not confirmed";
  EXPECT_EQ(e.at(5655).name, "Rose du cache");
  EXPECT_EQ(e.at(5655).diamonds, 1u) << "a cached price of 0 keeps the built-in one";
  EXPECT_FALSE(e.at(5655).streakable) << "the cached flag replaces the built-in one";
  EXPECT_EQ(e.at(5655).image_bytes, 524'288u);
  EXPECT_EQ(e.at(5655).image_file, "5655.png");
  EXPECT_TRUE(e.at(5655).image->starts_with("data:image/png;base64,"));
  EXPECT_EQ(e.at(5655).last_seen, 10);

  EXPECT_EQ(e.at(6369).source, GiftSource::cache);
  EXPECT_EQ(e.at(6369).name, "Lion") << "a blank cached name keeps the built-in one";
  EXPECT_EQ(e.at(6369).diamonds, 30000u);
  EXPECT_FALSE(e.at(6369).image) << "JPEG bytes under a .png name";
  EXPECT_FALSE(e.at(9072).image) << "524,289 bytes";
  EXPECT_FALSE(e.at(15578).image) << ".jpeg is not a name the catalogue writes";
  EXPECT_TRUE(fs::exists(g / "images" / "6369.png")) << "refused pictures stay on disk";

  EXPECT_EQ(e.at(777).name, "Nouveau") << "the unconfirmed repeat only fills gaps";
  EXPECT_EQ(e.at(777).source, GiftSource::cache);
  EXPECT_EQ(e.at(777).last_seen, 99);
  EXPECT_EQ(e.at(777).image_url, "https://p16-webcast.tiktokcdn.com/777.png");
}

TEST(LoadCatalogue, ADamagedCacheIsSetAsideReplacingAnOlderOne) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {Case{R"({"version":2,"gifts":[]})", "version de cache inconnue 2"}, Case{"{ not json", ""},
                        Case{"\xff\xfe{}", ""}, Case{R"({"version":1,"gifts":[{"id":1,"name":"a"}]})", "diamonds"}}) {
    TempDir dir;
    const fs::path g = dir / "gifts";
    write_file(g / "gifts.json", c.text);
    write_file(g / "gifts.json.bad", "older");
    LogCapture logs;
    auto catalogue = load(g);
    EXPECT_EQ(entries_of(*catalogue).size(), 5u);
    EXPECT_FALSE(fs::exists(g / "gifts.json"));
    EXPECT_EQ(read_file(g / "gifts.json.bad"), c.text);
    auto warned = logs.find(spdlog::level::warn, "cache des cadeaux illisible (" + g.string() + "), mis de côté : ");
    ASSERT_EQ(warned.size(), 1u) << c.text;
    EXPECT_NE(warned[0].message.find(c.error), std::string::npos) << warned[0].message;
    EXPECT_EQ(warned[0].target, "trovalen_app::gifts");
  }
}

// A partial cache (the process stopped between writes) keeps what parses: nothing is lost from
// the file that was there, since a temporary file never replaces it half-written.
TEST(LoadCatalogue, ACacheWhoseWriteWasInterruptedLoadsThePreviousFile) {
  TempDir dir;
  const fs::path g = dir / "gifts";
  write_file(g / "gifts.json", R"({"version":1,"gifts":[{"id":42,"name":"Gardé","diamonds":5,"confirmed":true}]})");
  write_file(g / "gifts.json.0b0a54a8-5d4c-4b9e-9f3e-0123456789ab.tmp", R"({"version":1,"gifts":[{"id":42,"na)");
  auto catalogue = load(g);
  EXPECT_EQ(entries_of(*catalogue).at(42).name, "Gardé");
  EXPECT_EQ(entries_of(*catalogue).at(42).source, GiftSource::cache);
  EXPECT_EQ(std::distance(fs::directory_iterator(g), fs::directory_iterator()), 1);
}

// A cache that cannot be read (not only one that does not parse) is moved aside before anything
// can be saved over it, and the log says so.
TEST(LoadCatalogue, ACacheThatCannotBeReadIsSetAsideFirst) {
  async::Runtime runtime;
  TempDir dir;
  const fs::path g = dir / "gifts";
  write_file(g / "gifts.json" / "inside", "a folder cannot be read as the cache");
  LogCapture logs;
  auto catalogue = load(g);
  EXPECT_EQ(logs.find(spdlog::level::warn, "cache des cadeaux illisible (" + g.string() + "), mis de côté : ").size(),
            1u);
  EXPECT_EQ(read_file(g / "gifts.json.bad" / "inside"), "a folder cannot be read as the cache");
  ASSERT_TRUE(save(runtime, *catalogue));
  EXPECT_TRUE(parse_cache_file(read_file(g / "gifts.json")));
}

// An unreadable cache that cannot be moved aside must never be overwritten by a save, or the
// streamer's confirmed gifts would be lost; the log must not claim it was set aside.
TEST(LoadCatalogue, UnreadableCacheThatCannotBeMovedIsNeverOverwritten) {
  async::Runtime runtime;
  TempDir dir;
  const fs::path g = dir / "gifts";
  const std::string original = R"({"version":1,"gifts":[{"id":42,"name":"Précieux","diamonds":5,"confirmed":true},)";
  write_file(g / "gifts.json", original);
  write_file(g / "gifts.json.bad" / "keep", "a folder the rename cannot replace");
  LogCapture logs;
  auto catalogue = load(g);
  EXPECT_EQ(entries_of(*catalogue).size(), 5u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "gifts.json illisible non mis de côté : ").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "laissé en place").size(), 1u);
  EXPECT_TRUE(logs.find(spdlog::level::warn, "), mis de côté : ").empty());
  catalogue->entries.with([](GiftEntries& e) { e.at(5655).source = GiftSource::zeza; });

  auto refused = save(runtime, *catalogue);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Cache des cadeaux non enregistré : gifts.json illisible laissé en place"))
      << refused.error();
  EXPECT_EQ(read_file(g / "gifts.json"), original);

  // Once it can be moved, the next save moves it aside first, then writes.
  fs::remove_all(g / "gifts.json.bad");
  auto saved = save(runtime, *catalogue);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(g / "gifts.json.bad"), original);
  auto written = parse_cache_file(read_file(g / "gifts.json"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->gifts.at(0).id, 5655u);
}

// ---- save -----------------------------------------------------------------------------------

GiftEntry seen_entry(std::uint64_t id, std::int64_t last_seen, std::uint64_t image_bytes = 0) {
  GiftEntry e;
  e.id = id;
  e.name = "g" + std::to_string(id);
  e.diamonds = 1;
  e.last_seen = last_seen;
  e.source = GiftSource::zeza;
  if (image_bytes > 0) {
    e.image = "data:image/png;base64,";
    e.image_file = std::to_string(id) + ".png";
    e.image_bytes = image_bytes;
  }
  return e;
}

TEST(SaveCache, BuiltInEntriesWithoutPicturesAreNotWritten) {
  async::Runtime runtime;
  TempDir dir;
  auto catalogue = load(dir / "gifts");
  catalogue->updated_at_ms.replace(77);
  ASSERT_TRUE(save(runtime, *catalogue));
  EXPECT_EQ(read_file(dir / "gifts" / "gifts.json"),
            "{\n  \"version\": 1,\n  \"updated_at_ms\": 77,\n  \"gifts\": []\n}");

  auto no_folder = load(std::nullopt);
  EXPECT_TRUE(save(runtime, *no_folder));
}

TEST(SaveCache, KeepsTheMostRecent2000GiftsAndDropsTheLargestIdOnTies) {
  async::Runtime runtime;
  TempDir dir;
  auto catalogue = load(dir / "gifts", R"({"gifts":[]})");
  catalogue->entries.with([](GiftEntries& entries) {
    for (std::uint64_t id = 1; id <= 1999; ++id) entries.emplace(id, seen_entry(id, 100));
    entries.emplace(5000, seen_entry(5000, 50));
    entries.emplace(5001, seen_entry(5001, 50));  // 2,001 gifts: this one (same time, larger id) goes
  });
  ASSERT_TRUE(save(runtime, *catalogue));
  auto file = parse_cache_file(read_file(dir / "gifts" / "gifts.json"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->gifts.size(), 2000u);
  EXPECT_EQ(file->gifts.back().id, 5000u);
  EXPECT_TRUE(std::is_sorted(file->gifts.begin(), file->gifts.end(), [](auto& a, auto& b) { return a.id < b.id; }));
  EXPECT_TRUE(file->gifts.front().confirmed);
  EXPECT_EQ(entries_of(*catalogue).size(), 2001u) << "left-out gifts stay in memory";
}

TEST(SaveCache, PicturesBeyond40MiBAreLeftOutAndDeletedButStayInMemory) {
  async::Runtime runtime;
  TempDir dir;
  const fs::path g = dir / "gifts";
  auto catalogue = load(g, R"({"gifts":[]})");
  for (std::uint64_t id : {1, 2, 3, 4}) write_file(g / "images" / (std::to_string(id) + ".png"), "p");
  catalogue->entries.with([](GiftEntries& entries) {
    entries.emplace(1, seen_entry(1, 400, 41'943'000));
    entries.emplace(2, seen_entry(2, 300, 100));  // would pass 40 MiB: left out
    entries.emplace(3, seen_entry(3, 200, 40));   // still fits
    entries.emplace(4, seen_entry(4, 100));       // no picture: fits
    GiftEntry fallback_with_picture = seen_entry(5, 0, 10);
    fallback_with_picture.source = GiftSource::fallback;
    entries.emplace(5, fallback_with_picture);
  });
  ASSERT_TRUE(save(runtime, *catalogue));
  auto file = parse_cache_file(read_file(g / "gifts.json"));
  ASSERT_TRUE(file);
  std::vector<std::uint64_t> ids;
  for (auto& gift : file->gifts) ids.push_back(gift.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_FALSE(fs::exists(g / "images" / "2.png"));
  EXPECT_TRUE(fs::exists(g / "images" / "3.png"));
  GiftEntries after = entries_of(*catalogue);
  EXPECT_FALSE(after.at(2).image_file);
  EXPECT_EQ(after.at(2).image_bytes, 0u);
  EXPECT_TRUE(after.at(2).image) << "the picture is still shown until the next start";
  EXPECT_EQ(after.at(5).image_file, std::nullopt)
      << "an unconfirmed gift with a picture is saved only within the limit";
}

TEST(SaveCache, AWriteFailureIsReportedAndLogged) {
  async::Runtime runtime;
  TempDir dir;
  write_file(dir / "gifts", "a file where the folder should be");
  auto catalogue = load(dir / "gifts");
  catalogue->entries.with([](GiftEntries& entries) { entries.emplace(1, seen_entry(1, 1)); });
  LogCapture logs;
  auto saved = save(runtime, *catalogue);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Cache des cadeaux non enregistré : ")) << saved.error();
  EXPECT_TRUE(saved.error().ends_with(".")) << saved.error();
  EXPECT_EQ(logs.find(spdlog::level::warn, "cache des cadeaux non enregistré : ").size(), 1u);
}

}  // namespace
}  // namespace trovalen::gifts
