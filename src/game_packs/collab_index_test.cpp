#include "game_packs/collab_index.h"

#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::game_packs {
namespace {

const std::string kIndexDigest(64, 'b');

std::string entry(std::string_view game, std::string_view more = "") {
  return std::string(R"({"game":")") + std::string(game) + R"(","auteur":"A","version":"1","carte":"c","catalog":{})" +
         std::string(more) + "}";
}

TEST(CollabIndex, Reading) {
  const struct {
    std::string text;
    bool reads;
  } cases[] = {
      {R"({"format":1,"jeux":[]})", true},
      {" \n"
       R"({"format":1,"jeux":[]})"
       "\n",
       true},
      {R"({"format":1,"version":18446744073709551615,"jeux":[]})", true},
      {R"({"jeux":[]})", false},
      {R"({"format":1})", false},
      {R"({"format":1.0,"jeux":[]})", false},
      {R"({"format":1e0,"jeux":[]})", false},
      {R"({"format":-1,"jeux":[]})", false},
      {R"({"format":4294967296,"jeux":[]})", false},
      {R"({"format":"1","jeux":[]})", false},
      {R"({"format":1,"version":"3","jeux":[]})", false},
      {R"({"format":1,"format":1,"jeux":[]})", false},
      {R"({"format":1,"jeux":[]} {})", false},
      {R"({"format":1,"jeux":[]},)", false},
      {"", false},
      {"  ", false},
      {R"({"format":1,"jeux":[)" + entry("ab") + "]}", true},
      {R"({"format":1,"jeux":[)" + entry("ab", R"(,"inconnue":1)") + "]}", true},
      {R"({"format":1,"jeux":[)" + entry("ab", R"(,"auteur":"B")") + "]}", false},
      {R"({"format":1,"jeux":[{"game":"ab","auteur":"A","version":2,"carte":"c","catalog":{}}]})", false},
      {R"({"format":1,"jeux":[{"game":"ab","auteur":"A","version":"1","carte":"c"}]})", false},
      {R"({"format":1,"jeux":[)" + entry("ab", R"(,"telechargement":null,"carte_sha256":null)") + "]}", true},
      // Any key given twice, inside a game's catalogue or download entry too, refuses the whole index.
      {R"({"format":1,"jeux":[{"game":"ab","auteur":"A","version":"1","carte":"c","catalog":{"label":"x","label":"y"}}]})",
       false},
      {R"({"format":1,"jeux":[)" + entry("ab", R"(,"telechargement":{"url":"a","url":"b"})") + "]}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_index(c.text).has_value(), c.reads) << c.text;

  const auto index = parse_index(R"({"format":1,"jeux":[)" + entry("ab", R"(,"telechargement":null)") + "]}");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->version, 0u);
  EXPECT_FALSE(index->jeux[0].telechargement);
  const auto nulled =
      parse_index(R"({"format":1,"jeux":[{"game":"ab","auteur":"A","version":"1","carte":"c","catalog":null}]})");
  ASSERT_TRUE(nulled);
  EXPECT_TRUE(nulled->jeux[0].catalog.is_null());
}

TEST(CollabIndex, CardDigests) {
  const std::string text = R"({"format":1,"jeux":[)" + entry("a", R"(,"carte_sha256":")" + kIndexDigest + "\"") + "," +
                           entry(std::string(33, 'a'), R"(,"carte_sha256":")" + kIndexDigest + "\"") + "," +
                           entry(std::string(32, 'a'), R"(,"carte_sha256":")" + kIndexDigest + "\"") + "," +
                           entry("1ab", R"(,"carte_sha256":")" + kIndexDigest + "\"") + "," +
                           entry("a_b", R"(,"carte_sha256":")" + kIndexDigest + "\"") + "," +
                           entry("ab--", R"(,"carte_sha256":")" + kIndexDigest + "\"") + "," + entry("sans-carte") +
                           "," + entry("court", R"(,"carte_sha256":")" + kIndexDigest.substr(1) + "\"") + "," +
                           entry("majuscule", R"(,"carte_sha256":"B)" + kIndexDigest.substr(1) + "\"") + "]}";
  const auto digests = card_digests(text);
  ASSERT_EQ(digests.size(), 2u);
  EXPECT_EQ(digests[0].first, std::string(32, 'a'));
  EXPECT_EQ(digests[1].first, "ab--");
  EXPECT_TRUE(
      card_digests(R"({"format":1,"jeux":[{"game":"ab","auteur":"A","version":2,"carte":"c","catalog":{}}]})").empty());
}

TEST(CollabIndex, InstalledCopy) {
  trovalen::testing::TempDir dir;
  trovalen::testing::LogCapture logs;
  EXPECT_FALSE(read_installed_index(dir.path()));
  EXPECT_TRUE(logs.lines().empty()) << "a missing index is silent";
  trovalen::testing::write_file(dir / "index.json", R"({"format":2,"jeux":[]})");
  EXPECT_FALSE(read_installed_index(dir.path()));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : format 2 inconnu (app trop ancienne ?)").size(), 1u);
  trovalen::testing::write_file(dir / "index.json", "{");
  EXPECT_FALSE(read_installed_index(dir.path()));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : index illisible, ignoré").size(), 1u);
  trovalen::testing::write_file(dir / "index.json", std::string(kIndexMaxBytes + 1, ' '));
  EXPECT_FALSE(read_installed_index(dir.path()));
  EXPECT_EQ(logs.find(spdlog::level::warn, "jeux collaborateurs : index trop gros, ignoré").size(), 1u);
  trovalen::testing::write_file(dir / "index.json", R"({"format":1,"version":4,"jeux":[]})");
  ASSERT_TRUE(read_installed_index(dir.path()));
  EXPECT_EQ(read_installed_index(dir.path())->version, 4u);
}

}  // namespace
}  // namespace trovalen::game_packs
