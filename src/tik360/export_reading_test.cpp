#include "tik360/export_reading.h"

#include "base/text.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace trovalen::tik360 {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

const LocalZone kUtc = LocalZone::fixed(0min);

ExportReading parse_ok(std::string_view text, const LocalZone& zone = kUtc) {
  auto reading = parse_export_text(text, zone);
  EXPECT_TRUE(reading) << (reading ? "" : reading.error());
  return reading ? *reading : ExportReading{};
}

std::string parse_error(std::string_view text) {
  auto reading = parse_export_text(text, kUtc);
  EXPECT_FALSE(reading);
  return reading ? std::string() : reading.error();
}

TEST(ExportValue, ReadsTheWrittenFormsOfACount) {
  using Kind = ExportValue::Kind;
  struct Case {
    std::string_view cell;
    ExportValue expected;
  };
  const Case cases[] = {
      {"1 234", {Kind::positive, 1234}},
      {"1'234", {Kind::positive, 1234}},
      {"1\u00A0234", {Kind::positive, 1234}},
      {"1\u202F234", {Kind::positive, 1234}},
      {"12,5", {Kind::positive, 13}},
      {"1.234,56", {Kind::positive, 1235}},
      {"1,234.4", {Kind::positive, 1234}},
      {"1.234.567", {Kind::positive, 1234567}},
      {"1,234,567", {Kind::positive, 1234567}},
      {"0,4", {Kind::zero, 0}},
      {"0", {Kind::zero, 0}},
      {"-0,00", {Kind::zero, 0}},
      {"-3", {Kind::negative, 0}},
      {"\u22125", {Kind::negative, 0}},
      {"+-7", {Kind::positive, 7}},
      {"1.2.3,4", {Kind::positive, 123}},
      {"1,2,3.4,5", {Kind::unreadable, 0}},
      {".5", {Kind::positive, 1}},
      {"7.", {Kind::positive, 7}},
      {".", {Kind::unreadable, 0}},
      {"", {Kind::unreadable, 0}},
      {"  ", {Kind::unreadable, 0}},
      {"-", {Kind::unreadable, 0}},
      {"12a", {Kind::unreadable, 0}},
      {"18446744073709551615", {Kind::positive, 18446744073709551615u}},
      {"18446744073709551616", {Kind::unreadable, 0}},
      {"18446744073709551615,5", {Kind::unreadable, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_export_value(c.cell), c.expected) << c.cell;
}

// A lone comma before three digits reads as a decimal comma (1) as often as a thousands mark
// (1234): such a count is refused rather than cut to a thousandth of itself.
TEST(ExportValue, AmbiguousThousandsCommaIsUnreadableNotOne) {
  EXPECT_EQ(read_export_value("1,234").kind, ExportValue::Kind::unreadable);
  EXPECT_EQ(read_export_value("12,500").kind, ExportValue::Kind::unreadable);
  EXPECT_EQ(read_export_value("1,23"), (ExportValue{ExportValue::Kind::positive, 1}));
  EXPECT_EQ(read_export_value("1,2345"), (ExportValue{ExportValue::Kind::positive, 1}));
  const auto reading = parse_ok("ID TikTok;Points\n1;1,234\n");
  EXPECT_TRUE(reading.points->rows.empty());
  EXPECT_EQ(reading.points->invalid, 1u);
  EXPECT_EQ(reading.points->problems.front().reason, "valeur illisible « 1,234 » pour l'id 1");
}

TEST(ExportId, ValidIdsAreOneToTwentyFourDigitsNotAllZeros) {
  EXPECT_TRUE(is_valid_export_id("00012"));
  EXPECT_TRUE(is_valid_export_id(std::string(24, '9')));
  EXPECT_FALSE(is_valid_export_id(std::string(25, '9')));
  EXPECT_FALSE(is_valid_export_id("000"));
  EXPECT_FALSE(is_valid_export_id(""));
  EXPECT_FALSE(is_valid_export_id("12a"));
  const auto reading = parse_ok("ID TikTok;Points\n0123;5\n123;6\n" + std::string(25, '1') + ";7\n");
  ASSERT_EQ(reading.points->rows.size(), 2u);
  EXPECT_EQ(reading.points->rows[0].id, "0123");
  EXPECT_EQ(reading.points->rows[1].id, "123");
  EXPECT_EQ(reading.points->invalid, 1u);
}

TEST(ExportSplit, SeparatorFromTheHeaderLineTiesToSemicolonThenTab) {
  struct Case {
    std::string_view text;
    char separator;
  };
  const Case cases[] = {
      {"a,b,c;d\n", ','}, {"a\tb;c\n", ';'}, {"a\tb\tc;d,e\n", '\t'}, {"\n  \na,b\n", ','},
      {"abc\n", ';'},     {"", ';'},         {"\"a;b\",c,d\n", ','},  {"a;b,c\nx,y,z,w\n", ';'},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_separator(c.text), c.separator) << c.text;
}

TEST(ExportSplit, QuotesLineEndsAndBlankLines) {
  const auto rows =
      split_export_rows("a;\"Dupont \"\"Jo\"\"\";abc\"d\"e\r\n\n  \n\"x\r\ny\";\"ab\"cd\n;;\n\"\"\nlast", ';');
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (CsvRow{1, {"a", "Dupont \"Jo\"", "abc\"d\"e"}}));
  EXPECT_EQ(rows[1], (CsvRow{4, {"x\ny", "abcd"}}));
  EXPECT_EQ(rows[2], (CsvRow{6, {"", "", ""}}));
  EXPECT_EQ(rows[3], (CsvRow{7, {""}}));  // a quoted empty cell is no blank line
  EXPECT_EQ(rows[4], (CsvRow{8, {"last"}}));
  // A quote never closed runs to the end of the text.
  EXPECT_EQ(split_export_rows("a;\"b\nc", ';'), (std::vector<CsvRow>{{1, {"a", "b\nc"}}}));
  EXPECT_EQ(split_export_rows("a;", ';'), (std::vector<CsvRow>{{1, {"a", ""}}}));
}

// The file's reading keeps most cells as views of its text and only the cells its quotes or line
// ends changed as texts of their own: over thousands of rows (the tables grown past their first
// guess) every form of cell still reads as the rows split on their own read.
TEST(ExportText, QuotedAndPlainCellsReadAsTheirSplitRows) {
  struct Case {
    std::string_view cell;
    std::string_view nick;
  };
  const Case cases[] = {
      {"L\u00e9a", "L\u00e9a"},
      {"\"Viewer \u2728\"", "Viewer \u2728"},
      {"\"Dupont \"\"Jo\"\"\"", "Dupont \"Jo\""},
      {"\"ab\"cd", "abcd"},
      {"\"x\r\ny\"", "x y"},
      {"\"x\ry\"", "x y"},
      {"  \"quoted\"", "quoted"},
      {"a\"b", "a\"b"},
      {"\"\"", ""},
  };
  std::string text = "ID TikTok;Nom affich\u00e9;Points\r\n";
  constexpr std::size_t kRounds = 2'000;
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      text += std::to_string(round * std::size(cases) + i + 1) + ";" + std::string(cases[i].cell) + ";" +
              std::to_string(i + 1) + (round % 2 ? "\n" : "\r\n");
    }
  }
  const auto reading = parse_ok(text);
  ASSERT_TRUE(reading.points);
  const auto& rows = reading.points->rows;
  ASSERT_EQ(rows.size(), kRounds * std::size(cases));
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const Case& c = cases[at % std::size(cases)];
    const std::string id = std::to_string(at + 1);
    EXPECT_EQ(rows[at].id, id);
    EXPECT_EQ(rows[at].nick, c.nick.empty() ? id : std::string(c.nick)) << c.cell;
    EXPECT_EQ(rows[at].value, at % std::size(cases) + 1);
  }

  std::vector<CsvRow> split = split_export_rows(text, ';');
  const std::vector<std::string> header = split.front().cells;
  split.erase(split.begin());
  const auto from_split = read_export_table(header, split, kUtc);
  ASSERT_TRUE(from_split);
  EXPECT_EQ(from_split->points->rows, rows);
  EXPECT_EQ(from_split->profiles, reading.profiles);
  // Each row after the first begins on the line after the one before, quoted line ends counted.
  EXPECT_EQ(rows[5].line, 8u);
  EXPECT_EQ(rows[6].line, 10u);
}

TEST(ExportText, RefusalsOfTheWholeFile) {
  EXPECT_EQ(parse_error(""), "Le fichier est vide.");
  EXPECT_EQ(parse_error("\n \r\n\t\n"), "Le fichier est vide.");
  EXPECT_EQ(parse_error("ID TikTok;Points\n\xff;1\n"),
            "Le fichier n'est pas en UTF-8 : exporte-le à nouveau depuis TIK360.");
  EXPECT_EQ(parse_error("ID TikTok;Pseudo\n1;a\n"),
            "Ce fichier ne ressemble pas à un export TIK360 : colonnes « Points » ou « Tapotages » introuvables.");
  EXPECT_EQ(parse_error("Pseudo;Points\na;1\n"),
            "Ce fichier n'a pas la colonne « ID TikTok » : exporte le classement complet avec les id (par exemple "
            "viewers_tik360_complet.csv).");
}

TEST(ExportText, AnyInvalidUtf8RefusesTheFile) {
  struct Case {
    std::string_view name;
    std::string_view nick;
    bool utf8;
  };
  const Case cases[] = {
      {"accents and emoji", "L\u00e9a \u2728 \U0001F600", true},
      {"sequence cut by a separator", "L\xC3", false},
      {"sequence cut by the end of the file", "\xE2\x9C", false},
      {"lone continuation byte",
       "a\x80"
       "b",
       false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) {
    std::string text = "ID TikTok;Nom;Points\n1;";
    text += c.nick;
    // The last case of a cut sequence ends the file with it.
    if (c.name != "sequence cut by the end of the file") text += ";4\n";
    const auto reading = parse_export_text(text, kUtc);
    EXPECT_EQ(
        reading.has_value() || reading.error() != "Le fichier n'est pas en UTF-8 : exporte-le à nouveau depuis TIK360.",
        c.utf8)
        << c.name;
  }
}

TEST(ExportBoard, BothBoardsReadTheSameHandleAndNameOfARow) {
  const std::string long_handle(65, 'a');
  const std::string longest_handle(64, 'a');
  const std::string_view cells[] = {"@Lea",
                                    " @ Lea\t",
                                    "@@lea",
                                    "le a",
                                    "L\u00c9A",
                                    "\u00a0@Zo\u00a0",
                                    "a\x01"
                                    "b",
                                    "a\x7f"
                                    "b",
                                    "lea@home",
                                    "@",
                                    "",
                                    "K-9_x",
                                    long_handle,
                                    longest_handle,
                                    "@\u00c9mile"};
  std::string text = "ID TikTok;Pseudo;Nom affich\u00e9;Points;Tapotages\n";
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    text += std::to_string(i + 1) + ";" + std::string(cells[i]) + ";" + (i % 2 ? "  Viewer \u2728  x " : "") + ";3;4\n";
  }
  const auto reading = parse_ok(text);
  ASSERT_EQ(reading.points->rows.size(), std::size(cells));
  ASSERT_EQ(reading.taps->rows.size(), std::size(cells));
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    const ImportedRow& points = reading.points->rows[i];
    const ImportedRow& taps = reading.taps->rows[i];
    EXPECT_EQ(points.handle, normalize_handle(cells[i])) << cells[i];
    EXPECT_EQ(taps.handle, points.handle) << cells[i];
    EXPECT_EQ(taps.nick, points.nick) << cells[i];
    const std::string fallback = points.handle ? *points.handle : std::to_string(i + 1);
    EXPECT_EQ(points.nick, i % 2 ? "Viewer \u2728 x" : fallback) << cells[i];
  }
  EXPECT_EQ(reading.points->rows[0].handle, "lea");
  EXPECT_EQ(reading.points->rows[1].handle, "lea");
  EXPECT_EQ(reading.points->rows[2].handle, std::nullopt);
  EXPECT_EQ(reading.points->rows[4].handle, "l\u00e9a");
  EXPECT_EQ(reading.points->rows[5].handle, "zo");
  EXPECT_EQ(reading.points->rows[12].handle, std::nullopt);
  EXPECT_EQ(reading.points->rows[13].handle, longest_handle);
}

TEST(ExportBoard, DisplayNamesAreCollapsedThenCleaned) {
  const std::string long_name(70, 'N');
  const std::string_view names[] = {"L\u00e9a la Reine",
                                    "L\u00e9a  la Reine",
                                    "a\u00a0b",
                                    "a\u0085b",
                                    "a\u2003b",
                                    "a\u2028b",
                                    "a\u205fb",
                                    "a\u3000b",
                                    "a\u1680b",
                                    "x\ty",
                                    "\u2728 \u2728",
                                    "\u2728\u200b\u2728",
                                    "a\u00e9\u00a0",
                                    "\u00a0a",
                                    "a\x01"
                                    "b",
                                    long_name,
                                    "\u3001\u3001"};
  std::string text = "ID TikTok;Nickname;Points\n";
  for (std::size_t i = 0; i < std::size(names); ++i)
    text += std::to_string(i + 1) + ";" + std::string(names[i]) + ";1\n";
  const auto board = *parse_ok(text).points;
  ASSERT_EQ(board.rows.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(board.rows[i].nick, sanitize_text(collapse_white_space(names[i]), 64)) << names[i];
  }
  EXPECT_EQ(board.rows[2].nick, "a b");
  EXPECT_EQ(board.rows[15].nick, std::string(64, 'N'));
}

TEST(ExportText, ByteOrderMarkAndFoldedHeaders) {
  const auto reading = parse_ok("\xEF\xBB\xBFID TikTok;Pseudo;Nom affiché;Points\n7;@Lea;Léa  la   Reine ;12\n");
  EXPECT_EQ(reading.kind, ImportKind::points);
  EXPECT_FALSE(reading.taps);
  ASSERT_EQ(reading.points->rows.size(), 1u);
  EXPECT_EQ(reading.points->rows[0], (ImportedRow{"7", "Léa la Reine", "lea", 12, 2}));

  const auto merged = parse_ok("UserId,TotalDiamondsDonated,total likes sent\n1,5,6\n");
  EXPECT_EQ(merged.kind, ImportKind::merged);
  EXPECT_EQ(merged.points->rows.at(0).value, 5u);
  EXPECT_EQ(merged.taps->rows.at(0).value, 6u);
  // Points wins over Total diamonds donated whatever their order; UserId over ID.
  const auto priority = parse_ok("ID;total_diamonds_donated;UserId;Points;Tapotages\n9;5;1;6;7\n");
  EXPECT_EQ(priority.points->rows.at(0).id, "1");
  EXPECT_EQ(priority.points->rows.at(0).value, 6u);
  EXPECT_EQ(priority.taps->rows.at(0).value, 7u);
  const auto taps_only = parse_ok("Tiktok ID;Likes\n3;4\n");
  EXPECT_EQ(taps_only.kind, ImportKind::taps);
  EXPECT_FALSE(taps_only.points);
}

TEST(ExportBoard, RefusedRowsAreCountedAndTheFirstTenDescribed) {
  std::string text = "ID TikTok;Pseudo;Nom;Points;a;b;c;d\n";
  text += "1;lea;;5\n";   // 4 cells, value present: accepted; empty name falls back to the handle
  text += "2;;   ;7\n";   // blank name, no handle: the id
  text += "1;lea2;;9\n";  // duplicate id
  text += "3;;;0\n";      // zero: no problem
  text += "4;bob;;-2\n";  // negative
  text += "x\n";          // 1 cell
  text += "5;;\n";        // 3 cells
  text += ";;;;;;;\n";    // only separators: an empty id
  for (int i = 0; i < 12; ++i) text += "6;;;abc\n";
  const auto board = *parse_ok(text).points;
  ASSERT_EQ(board.rows.size(), 2u);
  EXPECT_EQ(board.rows[0].nick, "lea");
  EXPECT_EQ(board.rows[1].nick, "2");
  EXPECT_EQ(board.total, 12u);
  EXPECT_EQ(board.lines, 20u);
  EXPECT_EQ(board.duplicates, 1u);
  EXPECT_EQ(board.duplicate_samples, (std::vector<std::string>{"1 (@lea2)"}));
  EXPECT_EQ(board.zero, 1u);
  EXPECT_EQ(board.negative, 1u);
  EXPECT_EQ(board.invalid, 3u + 12u);
  ASSERT_EQ(board.problems.size(), 10u);
  EXPECT_EQ(board.problems[0], (RowProblem{"valeur négative (-2) pour @bob", 6}));
  EXPECT_EQ(board.problems[1], (RowProblem{"1 colonne au lieu de 8", 7}));
  EXPECT_EQ(board.problems[2], (RowProblem{"3 colonnes au lieu de 8", 8}));
  EXPECT_EQ(board.problems[3], (RowProblem{"ID TikTok illisible «  »", 9}));
  EXPECT_EQ(board.problems[4], (RowProblem{"valeur illisible « abc » pour l'id 6", 10}));
}

TEST(ExportBoard, AZeroRowDoesNotHideALaterPositiveOne) {
  const auto board = *parse_ok("ID TikTok;Points\n1;0\n1;4\n1;5\n").points;
  ASSERT_EQ(board.rows.size(), 1u);
  EXPECT_EQ(board.rows[0].value, 4u);
  EXPECT_EQ(board.duplicates, 1u);
}

TEST(ExportProfiles, LivesAndActivityDates) {
  const auto paris = *LocalZone::named("Europe/Paris");
  const auto reading = parse_ok(
      "ID TikTok;Points;Lives;Première activité;Dernière activité\n"
      "1;5;+7;2026-03-01 18:30;1772400000000\n"
      "2;5;0;1772400000;\n"              // lives 0, seconds: no profile
      "3;5;7.0;2026-03-29;2015-12-31\n"  // 29 March: midnight exists in Paris
      "1;5;9;;\n"                        // the first row of an id decides
      "4;5;-3;2026-13-01;x\n",
      paris);
  ASSERT_EQ(reading.profiles.size(), 2u);
  EXPECT_EQ(reading.profiles[0], (ProfileRow{"1", 1772319600000u, 1772400000000u, 7u}));  // 2026-03-01 00:00 +01:00
  EXPECT_EQ(reading.profiles[1], (ProfileRow{"3", 1774738800000u, std::nullopt, std::nullopt}));
}

TEST(ExportProfiles, ActivityTimesAcrossDaylightSavingAndLimits) {
  const auto havana = LocalZone::named("America/Havana");
  ASSERT_TRUE(havana);
  // Cuba moves its clocks forward at 00:00 on the second Sunday of March: 2026-03-08 has no midnight.
  EXPECT_EQ(parse_activity_time("2026-03-08", *havana), std::nullopt);
  EXPECT_TRUE(parse_activity_time("2026-03-09", *havana));
  // Clocks set back at 01:00 to 00:00 on 2026-11-01: midnight occurs twice, the earlier counts.
  EXPECT_EQ(parse_activity_time("2026-11-01", *havana), 1793505600000u);
  EXPECT_EQ(parse_activity_time("1451606400000", kUtc), 1451606400000u);
  EXPECT_EQ(parse_activity_time("1451606399999", kUtc), std::nullopt);
  EXPECT_EQ(parse_activity_time("4102444800000", kUtc), 4102444800000u);
  EXPECT_EQ(parse_activity_time("4102444800001", kUtc), std::nullopt);
  EXPECT_EQ(parse_activity_time("2100-01-01", kUtc), 4102444800000u);
  EXPECT_EQ(parse_activity_time("99999999999999999999999", kUtc), std::nullopt);
  EXPECT_EQ(parse_activity_time("2026-3-1", kUtc), std::nullopt);
  EXPECT_EQ(parse_activity_time("   ", kUtc), std::nullopt);
}

TEST(ExportFile, SizeLimitAndUnreadableFiles) {
  TempDir dir;
  write_file(dir / "max.csv", std::string(kMaxExportBytes, 'a'));
  write_file(dir / "over.csv", std::string(kMaxExportBytes + 1, 'a'));
  const auto max = read_export_file(dir / "max.csv");
  ASSERT_TRUE(max) << max.error();
  EXPECT_EQ(max->bytes.size(), kMaxExportBytes);
  EXPECT_EQ(max->file_name, "max.csv");
  EXPECT_EQ(read_export_file(dir / "over.csv").error(), "Fichier trop volumineux (30 Mo maximum).");
  EXPECT_EQ(read_export_file(dir / "missing.csv").error(), "Fichier introuvable : « missing.csv ».");
  EXPECT_EQ(read_export_file(dir.path()).error(),
            "« " + dir.path().filename().string() +
                " » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
}

}  // namespace
}  // namespace trovalen::tik360
