// news.json's rules: what refuses a document whole, what drops one item, the cleaning of the
// texts, the order and the cap, and the cache read at start and written after a change.
#include "news/news_file.h"

#include "base/files.h"
#include "base/json.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "news/test_documents.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::news {
namespace {

namespace bj = boost::json;

std::vector<std::string> ids(const std::vector<NewsItem>& items) {
  std::vector<std::string> out;
  for (const NewsItem& i : items) out.push_back(i.id);
  return out;
}

TEST(NewsParse, ADocumentIsRefusedWholeForItsSizeItsJsonItsVersionOrItsList) {
  EXPECT_TRUE(parse_news(news_document_of_size(kNewsMaxBytes))) << "exactly the limit";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {news_document_of_size(kNewsMaxBytes + 1), "fichier trop volumineux"},
      {"{\"version\": 1, \"items\": [", "fichier illisible (JSON invalide)"},
      {R"({"version": 2, "items": []})", "version du fichier non prise en charge"},
      {R"({"version": "1", "items": []})", "version du fichier non prise en charge"},
      {R"({"version": 1.0, "items": []})", "version du fichier non prise en charge"},
      {R"({"items": []})", "version du fichier non prise en charge"},
      {"[]", "version du fichier non prise en charge"},
      {R"({"version": 1, "items": {}})", "liste « items » absente"},
      {R"({"version": 1})", "liste « items » absente"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_news(c.text);
    ASSERT_FALSE(parsed) << c.text.substr(0, 60);
    EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 60);
  }
  auto empty = parse_news(
      "\xEF\xBB\xBF"
      R"({"version": 1, "items": []})");
  ASSERT_TRUE(empty) << "a byte-order mark is skipped";
  EXPECT_TRUE(empty->empty());
}

TEST(NewsParse, AnItemThatBreaksARuleIsDroppedAlone) {
  bj::array items;
  for (const char* date : {"2024-02-30", "2024-2-5", "05/02/2024", "2024-02-05T10:00"})
    items.push_back(news_item(date, date));
  for (const char* kind : {"Info", "nouveau mod", "update"}) items.push_back(news_item(kind, "2026-01-01", kind));
  items.push_back(news_item("\x01\x02", "2026-01-01"));
  items.push_back(news_item("sans-titre", "2026-01-01", "info", "\x7f\t "));
  items.push_back(bj::object{});
  items.push_back(42);
  items.push_back(bj::object{{"id", "sans-corps"}, {"date", "2026-01-01"}, {"kind", "info"}, {"title", "T"}});
  items.push_back(bj::object{{"id", 5}, {"date", "2026-01-01"}, {"kind", "info"}, {"title", "T"}, {"body", ""}});
  // A refused item does not take its id; a second valid one with an id is dropped.
  items.push_back(news_item("double", "2026-02-30"));
  items.push_back(news_item("double", "2026-03-01", "nouveau-mod", "Premier", ""));
  items.push_back(news_item("double", "2026-03-02", "mise-a-jour", "Second"));
  auto parsed = parse_news(news_document(items));
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(ids(*parsed), std::vector<std::string>{"double"});
  EXPECT_EQ((*parsed)[0], (NewsItem{"double", "2026-03-01", "nouveau-mod", "Premier", ""}));
}

TEST(NewsParse, TextsAreCleanedAndTheTenNewestKeptInDocumentOrderWithinADay) {
  bj::array items;
  for (int day = 1; day <= 12; ++day)
    items.push_back(news_item(fmt::format("d{}", day), fmt::format("2026-01-{:02}", day)));
  items.push_back(news_item("d12-bis", "2026-01-12"));
  auto parsed = parse_news(news_document(items));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(ids(*parsed),
            (std::vector<std::string>{"d12", "d12-bis", "d11", "d10", "d9", "d8", "d7", "d6", "d5", "d4"}));

  const std::string long_line = std::string(990, 'a') + std::string(510, ' ') + "b";
  auto cleaned = parse_news(news_document(
      bj::array{news_item(std::string(70, 'i'), "2026-01-01", "info", std::string(130, 't'), "  Première\r\nSeconde\n"),
                news_item("long", "2026-01-01", "info", "T", long_line)}));
  ASSERT_TRUE(cleaned);
  EXPECT_EQ((*cleaned)[0].id, std::string(64, 'i'));
  EXPECT_EQ((*cleaned)[0].title, std::string(120, 't'));
  EXPECT_EQ((*cleaned)[0].body, "Première\nSeconde") << "each line trimmed, no carriage return, no last line feed";
  EXPECT_EQ((*cleaned)[1].body, std::string(990, 'a')) << "cut to 1000 characters, then trimmed at its end";
}

TEST(NewsCache, ReadsBackWhatItWroteAndLeavesARefusedCacheInPlace) {
  testing::TempDir dir;
  const auto path = dir / "news.json";
  testing::LogCapture logs;
  EXPECT_TRUE(load_news_cache(path).empty());
  EXPECT_TRUE(logs.lines().empty()) << "a missing cache is no fault";

  const std::vector<NewsItem> items{{"a", "2026-12-10", "nouveau-mod", "Nouveau mod", "Ligne 1\nLigne 2"},
                                    {"b", "2026-12-01", "info", "<img src=x onerror=alert(1)>", ""}};
  ASSERT_TRUE(save_news_cache(path, items));
  EXPECT_EQ(load_news_cache(path), items);
  const std::string text = *files::read_file(path);
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"items\": [\n    {\n      \"id\": \"a\",\n      \"date\""))
      << text;

  ASSERT_TRUE(files::write_file(path, "[]"));
  EXPECT_TRUE(load_news_cache(path).empty());
  EXPECT_EQ(logs.find(spdlog::level::warn,
                      "nouveautés : cache " + path.string() + " ignoré (version du fichier non prise en charge)")
                .size(),
            1u);
  EXPECT_EQ(*files::read_file(path), "[]") << "left in place";

  ASSERT_TRUE(files::write_file(path, news_document_of_size(kNewsMaxBytes + 1)));
  EXPECT_TRUE(load_news_cache(path).empty());
  EXPECT_EQ(logs.find(spdlog::level::warn, fmt::format("illisible (plus de {} octets)", kNewsMaxBytes)).size(), 1u);
}

}  // namespace
}  // namespace trovalen::news
