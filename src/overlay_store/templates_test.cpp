#include "overlay_store/templates.h"

#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

std::string entry(std::string_view id, std::string_view kinds = R"(["alerts"])", int design = 6) {
  return fmt::format(
      R"({{"id": "{}", "name": "N", "tag": "T", "kinds": {}, "design": {}, "style": {{"accent": "#00E5FF"}}}})", id,
      kinds, design);
}

std::vector<std::string> ids_of(const std::vector<StyleTemplate>& templates) {
  std::vector<std::string> ids;
  for (const auto& t : templates) ids.push_back(t.id);
  return ids;
}

TEST(StyleTemplates, EntriesFailingACheckAreLeftOutAndTheOthersStay) {
  const std::string entries[] = {
      entry("al-neon"),
      entry("al-x", R"(["Alerts"])"),
      entry("al-y", "[]"),
      entry("al-z", R"(["alerts"])", 0),
      entry("al-w", R"(["alerts"])", 79),
      entry("al"),
      entry("al--neon"),
      entry("-al"),
      entry("al-"),
      entry("Al-neon"),
      entry(std::string(23, 'a')),
      entry("al-neon", R"(["chat"])"),
      R"({"id": "al-sans-style", "name": "N", "tag": "T", "kinds": ["alerts"], "design": 6})",
      R"(["lb-or", "Or Prestige", "Luxe", ["leaderboard", "word_board"], 78, {"radius": 60}])",
      entry(std::string(22, 'a')),
  };
  std::string text = "[";
  for (const auto& e : entries) text += (text.size() > 1 ? "," : "") + e;
  const auto templates = read_style_templates(text + "]");
  EXPECT_EQ(ids_of(templates), (std::vector<std::string>{"al-neon", "lb-or", std::string(22, 'a')}));
  EXPECT_EQ(templates[0].kinds, std::vector<OverlayKind>{OverlayKind::alerts});
  EXPECT_EQ(json::to_compact(write_style_template(templates[1])),
            R"({"id":"lb-or","name":"Or Prestige","tag":"Luxe","kinds":["leaderboard","word_board"],"design":78,)"
            R"("style":{"radius":48}})");
  EXPECT_TRUE(read_style_templates("[").empty());
  EXPECT_TRUE(read_style_templates("{}").empty());
}

}  // namespace
}  // namespace trovalen::overlay_store
