#include "overlay_live/overlay_text.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

constexpr std::string_view kGap = "\u202F";  // narrow no-break space

// Digit groups joined by the narrow no-break space.
std::string ot_grouped(std::initializer_list<std::string_view> groups) {
  std::string out;
  for (const auto group : groups) {
    if (!out.empty()) out += kGap;
    out += group;
  }
  return out;
}

TextPart ot_text(std::string v) { return {TextKind::text, std::move(v)}; }
TextPart ot_pseudo(std::string v) { return {TextKind::pseudo, std::move(v)}; }
TextPart ot_cadeau(std::string v) { return {TextKind::cadeau, std::move(v)}; }
TextPart ot_nombre(std::string v) { return {TextKind::nombre, std::move(v)}; }
TextPart ot_pieces(std::string v) { return {TextKind::pieces, std::move(v)}; }

struct OverlayTextCase {
  std::string name;
  std::string text_template;
  OverlayTextValues values;
  std::vector<TextPart> expected;
};

TEST(RenderOverlayText, FillsPlaceholdersAsTypedParts) {
  const OverlayTextValues rose{.pseudo = "Max", .cadeau = "Rose", .nombre = 5, .pieces = 1500};
  const OverlayTextValues caption{.pseudo = "Max"};
  const std::vector<OverlayTextCase> cases = {
      {"default gift alert",
       "{pseudo} a envoyé {cadeau} ×{nombre}",
       rose,
       {ot_pseudo("Max"), ot_text(" a envoyé "), ot_cadeau("Rose"), ot_text(" ×"), ot_nombre("5")}},
      {"no braces", "Merci à tous", rose, {ot_text("Merci à tous")}},
      {"empty template", "", rose, {}},
      {"unknown placeholder joins its neighbours", "a {inconnu} b", rose, {ot_text("a {inconnu} b")}},
      {"doubled braces", "{{pseudo}}", rose, {ot_text("{"), ot_pseudo("Max"), ot_text("}")}},
      {"unclosed last brace is literal", "{pseudo} x {nombre", rose, {ot_pseudo("Max"), ot_text(" x {nombre")}},
      {"closing brace before any opening one", "} {pseudo}", rose, {ot_text("} "), ot_pseudo("Max")}},
      {"earlier braces before the nearest are literal", "{a {pseudo}", rose, {ot_text("{a "), ot_pseudo("Max")}},
      {"same placeholder twice stays two parts", "{pseudo}{pseudo}", rose, {ot_pseudo("Max"), ot_pseudo("Max")}},
      {"no gift leaves no part, count shows 0", "{cadeau}|{nombre}", caption, {ot_text("|"), ot_nombre("0")}},
      {"empty viewer leaves no part and texts join", "a{pseudo}b", OverlayTextValues{}, {ot_text("ab")}},
      {"coins with and without the accent",
       "{pieces} {pièces}",
       rose,
       {ot_pieces(ot_grouped({"1", "500"})), ot_text(" "), ot_pieces(ot_grouped({"1", "500"}))}},
      {"upper and mixed case names",
       "{PSEUDO} {Cadeau} {PIÈCES}",
       rose,
       {ot_pseudo("Max"), ot_text(" "), ot_cadeau("Rose"), ot_text(" "), ot_pieces(ot_grouped({"1", "500"}))}},
      {"unknown placeholder keeps its spelling", "{Case} {SYMBOLES}", rose, {ot_text("{Case} {SYMBOLES}")}},
      {"a space inside the braces is not trimmed", "{ pseudo }", rose, {ot_text("{ pseudo }")}},
      {"large count", "{nombre}", OverlayTextValues{.nombre = 1234567}, {ot_nombre(ot_grouped({"1", "234", "567"}))}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_overlay_text(c.text_template, c.values), c.expected) << c.name;
  }
}

TEST(RenderPseudoText, FillsViewerAndResult) {
  struct Case {
    std::string name;
    std::string text_template;
    std::vector<TextPart> expected;
  };
  const std::vector<Case> cases = {
      {"slots jackpot",
       "JACKPOT ! {pseudo} gagne {symboles}",
       {ot_text("JACKPOT ! "), ot_pseudo("Lea"), ot_text(" gagne "), ot_cadeau("7 7 7")}},
      {"slots pair",
       "Paire pour {pseudo} ! {symboles}",
       {ot_text("Paire pour "), ot_pseudo("Lea"), ot_text(" ! "), ot_cadeau("7 7 7")}},
      {"slots lost", "Perdu… retente ta chance {pseudo}", {ot_text("Perdu… retente ta chance "), ot_pseudo("Lea")}},
      {"case and symboles are the same", "{case}{Symboles}", {ot_cadeau("7 7 7"), ot_cadeau("7 7 7")}},
      {"event placeholders stay literal",
       "{cadeau} {nombre} {pieces} {pièces}",
       {ot_text("{cadeau} {nombre} {pieces} {pièces}")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_pseudo_text(c.text_template, "Lea", "7 7 7"), c.expected) << c.name;
  }
  EXPECT_EQ(render_pseudo_text("{pseudo} {case}", "", ""), std::vector<TextPart>{ot_text(" ")});
}

TEST(FormatThousands, GroupsDigitsWithNarrowNoBreakSpace) {
  struct Case {
    std::uint64_t n;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, ot_grouped({"1", "000"})},
      {100000, ot_grouped({"100", "000"})},
      {1234567, ot_grouped({"1", "234", "567"})},
      {std::numeric_limits<std::uint64_t>::max(), ot_grouped({"18", "446", "744", "073", "709", "551", "615"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_thousands(c.n), c.expected) << c.n;
  }
  // Neither a plain space nor U+00A0 ever appears.
  const std::string large = format_thousands(1'000'000);
  EXPECT_EQ(large.find(' '), std::string::npos);
  EXPECT_EQ(large.find("\u00A0"), std::string::npos);
}

TEST(TextPartsJson, KindsAndValuesInOrder) {
  const auto parts =
      render_overlay_text("{pseudo} ×{nombre} {cadeau} {pieces}",
                          OverlayTextValues{.pseudo = "Max", .cadeau = "Rose", .nombre = 2, .pieces = 3});
  EXPECT_EQ(boost::json::serialize(text_parts_json(parts)),
            R"([{"k":"pseudo","v":"Max"},{"k":"text","v":" ×"},{"k":"nombre","v":"2"},{"k":"text","v":" "},)"
            R"({"k":"cadeau","v":"Rose"},{"k":"text","v":" "},{"k":"pieces","v":"3"}])");
  EXPECT_EQ(boost::json::serialize(text_parts_json({})), "[]");
}

}  // namespace
}  // namespace trovalen::overlay_live
