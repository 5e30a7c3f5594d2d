#include "history/backstage_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::history::backstage_reader_test {
namespace {

std::string utf16(std::string_view utf8, bool little) {
  // The test tables hold Latin-1 characters only: each one is one UTF-16 unit.
  std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned unit = static_cast<unsigned char>(utf8[i]);
    if ((unit & 0xE0) == 0xC0) unit = ((unit & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    out += little ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

std::vector<std::vector<std::string>> fields_of(const BackstageTable& table) {
  std::vector<std::vector<std::string>> out{table.headers};
  for (const BackstageRecord& record : table.records) out.push_back(record.fields);
  return out;
}

std::string error_of(std::string_view bytes) {
  auto table = read_backstage_table(bytes, std::nullopt);
  return table ? std::string("(lu)") : table.error();
}

const char* const kExport = "Date;Heure de début;Impressions;Vues\n2024-05-03;20:15;1 200;300\n";

TEST(BackstageReader, EveryEncodingOfOneTableReadsTheSame) {
  auto plain = read_backstage_table(kExport, std::nullopt);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->headers[1], "Heure de début");
  for (const std::string& bytes :
       {std::string("\xEF\xBB\xBF") + kExport, utf16(kExport, true), utf16(kExport, false)}) {
    auto table = read_backstage_table(bytes, std::nullopt);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(fields_of(*table), fields_of(*plain)) << "the mark never joins the first header";
    EXPECT_EQ(table->mapping, plain->mapping);
  }
  EXPECT_EQ(error_of(utf16(kExport, true).substr(2)),
            "Ce fichier n'est pas un CSV (contenu binaire). Dans Excel : Fichier › Enregistrer sous › CSV.")
      << "UTF-16 without its mark";
  EXPECT_EQ(error_of(utf16(kExport, true) + "x"), "Fichier illisible (UTF-16 tronqué).");
  EXPECT_EQ(error_of(std::string("\xFF\xFE\x00\xDC", 4)), "Fichier illisible (UTF-16 invalide).");
  auto latin = decode_text(
      "Dur\xE9"
      "e;\x80");
  ASSERT_TRUE(latin);
  EXPECT_EQ(*latin, "Durée;€") << "not UTF-8: Windows-1252";

  std::string exact(kBackstageMaxBytes, ' ');
  exact.replace(0, std::string_view(kExport).size(), kExport);
  EXPECT_EQ(error_of(exact), "(lu)") << "exactly 5 MiB";
  EXPECT_EQ(error_of(exact + " "), "Fichier trop volumineux (5 Mo maximum).");
  for (const char* empty : {"", "\n\n \r\n", ";;;\n;;\n"}) EXPECT_EQ(error_of(empty), "Ce fichier est vide.") << empty;
}

TEST(BackstageReader, TheSeparatorIsCountedOnTheFirstLineOutsideQuotes) {
  const std::pair<const char*, char> cases[] = {
      {"\n\na;b;c,d\n", ';'}, {"a,b;c", ','}, {"a\tb\tc;d,e", '\t'}, {"abc", ','}, {"\"a;b;c\",d", ','},
  };
  for (const auto& [text, separator] : cases) EXPECT_EQ(choose_delimiter(text), separator) << text;
}

TEST(BackstageReader, TheSplitterIsStrictAboutQuotesAndCountsEveryLine) {
  auto records = split_records("a,\"b \"\"c\"\"\",  \"x\ny\"  \nnext,2\n", ',');
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].fields, (std::vector<std::string>{"a", "b \"c\"", "x\ny"}));
  EXPECT_EQ((*records)[1].line, 3u) << "a line break inside quotes counts";
  for (const char* breaks : {"a\n\nb\n", "a\r\n\r\nb\r\n", "a\r\rb"}) {
    auto split = split_records(breaks, ',');
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 2u);
    EXPECT_EQ((*split)[1].line, 3u) << "CR, LF or both";
  }
  const std::pair<const char*, const char*> errors[] = {
      {"a\nb\"c\n", "Ligne 2 : guillemet inattendu."},
      {"a\n\"b\"c\n", "Ligne 2 : texte après un guillemet fermant."},
      {"a\n\"b\n\nc", "Ligne 2 : guillemet jamais fermé."},
  };
  for (const auto& [text, error] : errors) {
    auto split = split_records(text, ',');
    ASSERT_FALSE(split) << text;
    EXPECT_EQ(split.error(), error);
  }
  EXPECT_EQ(split_records(std::string(100, ',') + "x", ',').error(), "Ligne 1 : plus de 100 colonnes.");
  std::string many;
  for (int i = 0; i < 5011; ++i) many += fmt::format("{}\n", i);
  EXPECT_EQ(split_records(many, ',').error(), "Fichier trop long (5000 lignes maximum).");
}

TEST(BackstageReader, TheHeaderRowIsFoundAndItsColumnsGuessed) {
  auto table = read_backstage_table(
      "Mes lives\n\nDate,Heure de début,Durée,Vues,Impressions,Spectateurs uniques,Nouveaux spectateurs,Durée moyenne "
      "de visionnage\n03/05/2024,20:15,1:30:00,10,20,30,40,50\n",
      std::nullopt);
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->mapping, (Mapping{0, 1, 4, 3, 2}));
  EXPECT_FALSE(table->missing);
  ASSERT_EQ(table->records.size(), 1u);
  EXPECT_EQ(table->records[0].line, 4u);
  EXPECT_EQ(guess_mapping({"Date", "Spectateurs uniques", "Vues moyennes"}).views, 1u) << "score 1, the other 0";
  EXPECT_EQ(guess_mapping({"Jour", "Vues", "Vues"}).views, 1u) << "the left one";
  EXPECT_EQ(normalize_header("  Durée du ZEZA (min.) "), "duree du zeza min");

  auto no_header = read_backstage_table("a,b\n1,2\n", std::nullopt);
  ASSERT_TRUE(no_header);
  EXPECT_EQ(no_header->headers, (std::vector<std::string>{"a", "b"})) << "none qualifies: the first record";
  EXPECT_EQ(no_header->missing, "Choisissez la colonne de la date du live.");
  std::string rows = "Date,Vues\n";
  for (int i = 0; i < 5001; ++i) rows += "2024-05-03,1\n";
  EXPECT_EQ(error_of(rows), "Fichier trop long (5000 lignes maximum).");
}

TEST(BackstageReader, AGivenMappingIsCheckedInOrder) {
  const std::pair<Mapping, const char*> cases[] = {
      {Mapping{4, 4, std::nullopt, 1, std::nullopt}, "Une colonne choisie n'existe pas dans ce fichier."},
      {Mapping{1, 1, std::nullopt, 2, std::nullopt}, "Une même colonne est choisie deux fois."},
      {Mapping{}, "Choisissez la colonne de la date du live."},
      {Mapping{std::nullopt, 0, std::nullopt, std::nullopt, 1}, "Choisissez la colonne des impressions (ou des vues)."},
  };
  for (const auto& [mapping, text] : cases) EXPECT_EQ(check_mapping(mapping, 4), text);
  EXPECT_FALSE(check_mapping(Mapping{std::nullopt, 0, 1, std::nullopt, std::nullopt}, 4))
      << "the day from the time column";

  auto object = parse_mapping(*json::parse_strict(R"({"date": 0, "views": null, "other": 3})"));
  ASSERT_TRUE(object);
  EXPECT_EQ(*object, (Mapping{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  auto array = parse_mapping(*json::parse_strict("[1, null, 2]"));
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, (Mapping{1, std::nullopt, 2, std::nullopt, std::nullopt}));
  EXPECT_FALSE(parse_mapping(*json::parse_strict("[1, 2, 3, 4, 5, 6]")));
  EXPECT_FALSE(parse_mapping(*json::parse_strict(R"({"date": -1})")));
  EXPECT_EQ(json::to_compact(mapping_json(*array)),
            R"({"date":1,"time":null,"impressions":2,"views":null,"duration":null})");
}

}  // namespace
}  // namespace trovalen::history::backstage_reader_test
