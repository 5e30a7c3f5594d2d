// The import preview's answer: every member in its order, the boards' optional counts left out
// when unknown, the absent already-imported time and refusal as null, the backup and the live
// read's gift summary left out when absent.
#include "tik360/import_preview.h"

#include <gtest/gtest.h>

namespace trovalen::tik360 {
namespace {

BoardPreview full_board() {
  BoardPreview board;
  board.current_viewers = 1;
  board.current_total = 2;
  board.current_zeza = 3;
  board.current_week = 4;
  board.lines = 5;
  board.viewers = 6;
  board.total = 18'446'744'073'709'551'615u;
  board.known = 8;
  board.new_viewers = 9;
  board.dropped = 10;
  board.duplicates = 11;
  board.duplicate_list = {"@a", "é\"\n"};
  board.invalid = 12;
  board.negative = 13;
  board.zero = 14;
  board.ignored = {RowProblem{.reason = "valeur illisible", .line = 15}, RowProblem{.reason = "", .line = 0}};
  board.cap = 16;
  board.over_cap = 17;
  board.over_cap_total = 18;
  board.kept_viewers = 19;
  board.kept_total = 20;
  return board;
}

TEST(ImportPreviewAnswer, MembersInOrderWithTheirOmissions) {
  ImportPreview full;
  full.kind = ImportKind::merged;
  full.file_name = "export.csv";
  full.fingerprint = "f00d";
  full.points = full_board();
  full.taps = BoardPreview{};
  full.profiles = 21;
  full.already_imported_ms = 1'700'000'000'000;
  full.backup = "";
  full.blocked = "refusé";
  full.gifts = GiftImportSummary{.gifts = 22, .rows = 23};
  ImportPreview bare;
  bare.kind = ImportKind::taps;
  const struct {
    const ImportPreview& preview;
    std::string text;
  } cases[] = {
      {full,
       R"({"kind":"merged","file_name":"export.csv","fingerprint":"f00d","points":{"current_viewers":1,)"
       R"("current_total":2,"current_zeza":3,"current_week":4,"lines":5,"viewers":6,"total":18446744073709551615,)"
       R"("known":8,"new_viewers":9,"dropped":10,"duplicates":11,"duplicate_list":["@a","é\"\n"],"invalid":12,)"
       R"("negative":13,"zero":14,"ignored":[{"line":15,"reason":"valeur illisible"},{"line":0,"reason":""}],)"
       R"("cap":16,"over_cap":17,"over_cap_total":18,"kept_viewers":19,"kept_total":20},)"
       R"("taps":{"current_viewers":0,"current_total":0,"current_zeza":0,"current_week":0,"lines":0,"viewers":0,)"
       R"("total":0,"known":0,"new_viewers":0,"dropped":0,"duplicates":0,"duplicate_list":[],"invalid":0,)"
       R"("negative":0,"zero":0,"ignored":[],"cap":0,"over_cap":0,"over_cap_total":0},"profiles":21,)"
       R"("already_imported_ms":1700000000000,"backup":"","blocked":"refusé","gifts":{"gifts":22,"rows":23}})"},
      {bare, R"({"kind":"taps","file_name":"","fingerprint":"","points":null,"taps":null,"profiles":0,)"
             R"("already_imported_ms":null,"blocked":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_import_preview(c.preview), c.text);
}

}  // namespace
}  // namespace trovalen::tik360
