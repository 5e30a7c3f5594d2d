#include "catalog/paths.h"

#include <gtest/gtest.h>

namespace trovalen::catalog {
namespace {

TEST(CatalogPaths, SafeRelativePaths) {
  const std::pair<std::string_view, bool> cases[] = {
      {"rcon.txt", true}, {"srv/rcon.txt", true}, {"srv\\rcon.txt", true}, {" name with spaces ", true},
      {"./a//b", true},   {"   ", false},         {"/etc/passwd", false},  {"\\srv\\p", false},
      {"C:\\p", false},   {"a/../b", false},      {"a\\ .. \\b", false},   {"..", false},
  };
  for (auto [path, ok] : cases) EXPECT_EQ(is_safe_relative_path(path), ok) << path;
}

TEST(CatalogPaths, OwnDataPaths) {
  EXPECT_EQ(parse_own_data_path("%APPDATA%\\PemblorGame"), (OwnDataPath{OwnDataBase::appdata, {"PemblorGame"}}));
  EXPECT_EQ(parse_own_data_path("%LOCALLOW%\\Co\\my pemblor"),
            (OwnDataPath{OwnDataBase::locallow, {"Co", "my pemblor"}}));
  const std::string_view refused[] = {
      "%APPDATA%\\a\\pemblor", "%LOCALLOW%\\pemblor",    "%appdata%\\pemblor",    "%APPDATA%\\pemblor ",
      "%APPDATA%\\..",         "%APPDATA%\\pem:blor",    "%APPDATA%\\pemblor|",   "%APPDATA%/pemblor",
      "%APPDATA%\\pemblor\\",  "%LOCALLOW%\\pemblor\\x", "%LOCALAPPDATA%\\other",
  };
  for (auto text : refused) EXPECT_FALSE(parse_own_data_path(text).has_value()) << text;
}

TEST(CatalogPaths, DelayLines) {
  const std::string invalid = "ligne de pause invalide ";
  struct Case {
    std::string_view line;
    std::optional<std::uint32_t> pause;
    std::string error;
  };
  const Case cases[] = {
      {"delay 500", 500, ""},
      {" \tdelay   500\t ", 500, ""},
      {"delay 0", 0, ""},
      {"delay 60000", 60000, ""},
      {"delay 000000500", 500, ""},
      {"delay 60001", std::nullopt, "pause de 60001 ms trop longue (60000 ms max)"},
      {"delay 0000000001", std::nullopt,
       invalid + "\"delay 0000000001\" : attendu `delay <millisecondes>` (chiffres seulement)"},
      {"delay", std::nullopt, invalid + "\"delay\" : attendu `delay <millisecondes>` (chiffres seulement)"},
      {"delay 5 ms", std::nullopt, invalid + "\"delay 5 ms\" : attendu `delay <millisecondes>` (chiffres seulement)"},
      {"delay -5", std::nullopt, invalid + "\"delay -5\" : attendu `delay <millisecondes>` (chiffres seulement)"},
      {"delay 2.5", std::nullopt, invalid + "\"delay 2.5\" : attendu `delay <millisecondes>` (chiffres seulement)"},
      {"Delay 500", std::nullopt, ""},
      {"say delay 500", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto read = parse_delay_line(c.line);
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << c.line;
      EXPECT_EQ(*read, c.pause) << c.line;
    } else {
      EXPECT_EQ(read ? std::string("(read)") : read.error(), c.error) << c.line;
    }
  }
}

TEST(CatalogPaths, PlaceholderNames) {
  EXPECT_EQ(placeholder_names("/a/{x}/{y_1}?{x}{{z}}{} {a-b} {é}"), (std::vector<std::string>{"x", "y_1", "x", "z"}));
  EXPECT_EQ(split_words("\u00A0a\u3000b  c\t"), (std::vector<std::string_view>{"a", "b", "c"}));
}

}  // namespace
}  // namespace trovalen::catalog
