#include "gifts/gift_files.h"

#include "fakes/fake_gift_server.h"
#include "fakes/temp_dir.h"
#include "gifts/internal/fallback_gifts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;
using testing::fake_image_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageKinds, SniffedFromTheFirstBytesOnly) {
  struct Case {
    std::string bytes;
    std::optional<ImageKind> kind;
  };
  const Case cases[] = {
      {"\xFF\xD8", std::nullopt},
      {"\xFF\xD8\xFF", ImageKind::jpeg},
      {"GIF8", std::nullopt},
      {"GIF89a and anything", ImageKind::gif},
      {"GIF87a", ImageKind::gif},
      {std::string("\x89PNG\r\n\x1a", 7), std::nullopt},
      {std::string("\x89PNG\r\n\x1a\n", 8), ImageKind::png},
      {std::string("RIFF\x01\x02\x03\x04WEBP", 12), ImageKind::webp},
      {std::string("RIFF\x01\x02\x03\x04WEB", 11), std::nullopt},
      {"<svg xmlns=...>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sniff_image_kind(c.bytes), c.kind) << c.bytes;
}

TEST(ImageKinds, DataUrlsUseStandardPaddedBase64) {
  EXPECT_EQ(image_data_url(ImageKind::png, "abc"), "data:image/png;base64,YWJj");
  EXPECT_EQ(image_data_url(ImageKind::webp, "ab"), "data:image/webp;base64,YWI=");
  EXPECT_EQ(image_data_url(ImageKind::jpeg, std::string("\xFB\xFF", 2)), "data:image/jpeg;base64,+/8=");
  EXPECT_EQ(image_data_url(ImageKind::gif, ""), "data:image/gif;base64,");
}

TEST(ImageFiles, OnlyTheGiftsOwnFileNameIsAccepted) {
  const fs::path folder = "/g";
  auto ok = gift_image_path(folder, 5655, "5655.webp");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->first, fs::path("/g/images/5655.webp"));
  EXPECT_EQ(ok->second, ImageKind::webp);
  EXPECT_EQ(gift_image_path(folder, 5655, "5655.jpg")->second, ImageKind::jpeg);
  for (const char* bad :
       {"05655.png", "5655.PNG", "5655.jpeg", "5655", "5655.png.tmp", "5656.png", "../5655.png", ""}) {
    EXPECT_FALSE(gift_image_path(folder, 5655, bad)) << bad;
  }
}

TEST(ImageFiles, WriteReplacesTheOtherKindsAndRemoveIgnoresForeignNames) {
  TempDir dir;
  write_file(dir / "images" / "5655.png", "old png");
  write_file(dir / "images" / "5655.gif", "old gif");
  write_file(dir / "images" / "other.png", "not ours");

  auto written = write_gift_image(dir.path(), 5655, ImageKind::webp, fake_image_bytes("webp"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, "5655.webp");
  EXPECT_EQ(read_file(dir / "images" / "5655.webp"), fake_image_bytes("webp"));
  EXPECT_EQ(names_in(dir / "images"), (std::vector<std::string>{"5655.webp", "other.png"}));

  remove_gift_image(dir.path(), 5655, "other.png");
  remove_gift_image(dir.path(), 5655, "05655.webp");
  EXPECT_EQ(names_in(dir / "images").size(), 2u);
  remove_gift_image(dir.path(), 5655, "5655.webp");
  remove_gift_image(dir.path(), 5655, "5655.webp");  // missing: ignored
  EXPECT_EQ(names_in(dir / "images"), (std::vector<std::string>{"other.png"}));
}

TEST(CacheFile, WrittenFormIsPrettyWithOptionalKeysOnlyWhenPresent) {
  CacheFile one;
  one.gifts.push_back(CachedGift{.id = 5655, .name = "Rose", .diamonds = 1, .streakable = true, .confirmed = true});
  EXPECT_EQ(cache_file_text(one),
            "{\n"
            "  \"version\": 1,\n"
            "  \"gifts\": [\n"
            "    {\n"
            "      \"id\": 5655,\n"
            "      \"name\": \"Rose\",\n"
            "      \"diamonds\": 1,\n"
            "      \"streakable\": true,\n"
            "      \"confirmed\": true,\n"
            "      \"last_seen\": 0\n"
            "    }\n"
            "  ]\n"
            "}");

  CacheFile empty;
  empty.updated_at_ms = 1'700'000'000'123;
  EXPECT_EQ(cache_file_text(empty), "{\n  \"version\": 1,\n  \"updated_at_ms\": 1700000000123,\n  \"gifts\": []\n}");

  CacheFile full;
  full.updated_at_ms = 5;
  full.gifts.push_back(CachedGift{.id = 18446744073709551615ull,
                                  .name = "Lion \"roi\"",
                                  .diamonds = 4294967295u,
                                  .streakable = false,
                                  .confirmed = false,
                                  .image_url = "https://p16.tiktokcdn.com/l.png",
                                  .image_file = "18446744073709551615.png",
                                  .last_seen = -3,
                                  .effect_id = 77,
                                  .audio = true});
  auto back = parse_cache_file(cache_file_text(full));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);
}

TEST(CacheFile, ReadingRulesForKeysNullsPositionsAndRanges) {
  auto defaults =
      parse_cache_file(R"({"version":1,"gifts":[{"id":1,"name":"a","diamonds":2,"extra":{"x":[1]}}],"more":0})");
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ(defaults->gifts.at(0), (CachedGift{.id = 1, .name = "a", .diamonds = 2}));
  EXPECT_EQ(defaults->updated_at_ms, std::nullopt);

  auto positional = parse_cache_file(R"([1, null, [[7, "b", 3, true, true, null, "7.png", 9]]])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->gifts.at(0), (CachedGift{.id = 7,
                                                 .name = "b",
                                                 .diamonds = 3,
                                                 .streakable = true,
                                                 .confirmed = true,
                                                 .image_file = "7.png",
                                                 .last_seen = 9}));

  auto nulls = parse_cache_file(
      R"({"version":1,"updated_at_ms":null,"gifts":[{"id":1,"name":"a","diamonds":2,"image_url":null,"image_file":null}]})");
  ASSERT_TRUE(nulls) << nulls.error();

  for (const char* bad : {
           R"({"version":1,"gifts":[{"name":"a","diamonds":2}]})",  // id missing
           R"({"version":1,"gifts":[{"id":1,"diamonds":2}]})",      // name missing
           R"({"version":1,"gifts":[{"id":1,"name":"a"}]})",        // diamonds missing
           R"({"version":1})",                                      // gifts missing
           R"({"gifts":[]})",                                       // version missing
           R"({"version":1,"gifts":[{"id":1,"name":"a","diamonds":2,"streakable":null}]})",
           R"({"version":1,"gifts":[{"id":1,"name":"a","diamonds":4294967296}]})",
           R"({"version":1,"gifts":[{"id":-1,"name":"a","diamonds":2}]})",
           R"({"version":1,"gifts":[{"id":1,"id":2,"name":"a","diamonds":2}]})",  // repeated key
           R"({"version":1,"gifts":[]} x)",                                       // trailing text
           R"([1, null, [[7, "b"]]])",                                            // required field missing by position
           R"([1, null, [], 4])",                                                 // too many values
       }) {
    EXPECT_FALSE(parse_cache_file(bad)) << bad;
  }
}

TEST(CacheFile, AFailedRenameLeavesNoTemporaryFileBehind) {
  TempDir dir;
  write_file(dir / "gifts.json" / "blocker", "a folder where the file should go");
  CachedGift gift{.id = 1, .name = "a", .diamonds = 1};
  auto written = write_gift_cache_file(dir.path(), std::span<const CachedGift>(&gift, 1), std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("gifts.json"), std::string::npos) << written.error();
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"gifts.json"}));

  TempDir fresh;
  ASSERT_TRUE(write_gift_cache_file(fresh / "deep" / "gifts", std::span<const CachedGift>(&gift, 1), 42));
  auto back = parse_cache_file(read_file(fresh / "deep" / "gifts" / "gifts.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->updated_at_ms, 42);
  EXPECT_EQ(back->gifts, std::vector<CachedGift>{gift});
}

TEST(FallbackList, ShippedListParsesInFileOrder) {
  auto list = parse_fallback_gifts();
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 5u);
  EXPECT_EQ(list->front().gift, (SeenGift{.name = "Ailes d'ange", .id = 15578, .diamonds = 1, .streakable = true}));
  EXPECT_EQ((*list)[1].gift.name, "Rose");
  EXPECT_EQ((*list)[1].gift.id, 5655u);
  EXPECT_EQ((*list)[2].gift, (SeenGift{.name = "Lion", .id = 6369, .diamonds = 29999, .streakable = true}));
  EXPECT_EQ((*list)[3].gift.id, 9072u);
  EXPECT_EQ((*list)[4].gift.id, 9101u);
  for (const auto& entry : *list) {
    EXPECT_EQ(entry.gift.name == "TikTok Universe", entry.gift.diamonds == 44999);
    EXPECT_FALSE(entry.image);
    EXPECT_FALSE(entry.gift.image_url);
  }
  EXPECT_NE(fallback_gifts_text().find("\"precision\": \"approximatif\""), std::string_view::npos);
}

TEST(FallbackList, RulesOfTheFormat) {
  auto ok = parse_fallback_gifts_text(R"({"note":"x","gifts":[{"id":1,"name":" a ","diamonds":2,"other":true},)"
                                      R"([3,"b",4,true,"data:image/gif;base64,",null]]})");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].gift, (SeenGift{.name = " a ", .id = 1, .diamonds = 2}));
  EXPECT_EQ((*ok)[1].image, "data:image/gif;base64,");
  EXPECT_TRUE((*ok)[1].gift.streakable);

  struct Bad {
    const char* text;
    const char* error;  // exact text, or empty when only a failure matters
  };
  for (const Bad& bad : {
           Bad{R"({"gifts":[{"id":0,"name":"a","diamonds":1}]})", "fallback: id 0 nul ou en double"},
           Bad{R"({"gifts":[{"id":7,"name":"a","diamonds":1},{"id":7,"name":"b","diamonds":1}]})",
               "fallback: id 7 nul ou en double"},
           Bad{R"({"gifts":[{"id":8,"name":"a","diamonds":1,"image":"data:image/svg+xml;base64,AA"}]})",
               "fallback 8: image non reconnue"},
           Bad{R"({"gifts":[{"id":9,"name":"a","diamonds":1,"image":"data:image/png;base64"}]})",
               "fallback 9: image non reconnue"},
           Bad{R"({"gifts":[{"id":1,"name":"a","diamonds":1}]} trailing)", ""},
           Bad{R"({"other":[]})", ""},
           Bad{R"({"gifts":[],"gifts":[]})", ""},
           Bad{R"({"gifts":[{"id":1,"name":"a"}]})", ""},
           Bad{R"({"gifts":[[1,"a"]]})", ""},
           Bad{R"({"gifts":[{"id":1,"name":null,"diamonds":1}]})", ""},
       }) {
    auto parsed = parse_fallback_gifts_text(bad.text);
    ASSERT_FALSE(parsed) << bad.text;
    if (*bad.error) {
      EXPECT_EQ(parsed.error(), bad.error);
    }
  }
}

}  // namespace
}  // namespace trovalen::gifts
