#include "overlay_store/builtin_templates.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace trovalen::overlay_store {
namespace {

// Every id of the gallery, in gallery order.
constexpr std::string_view kGalleryIds =
    "al-neon al-or al-minimal al-glass al-cartoon al-esport ch-minimal ch-neon ch-glass ch-contour ch-kawaii ev-neon "
    "ev-or ev-minimal ev-esport vw-neon vw-or vw-pill sc-neon sc-or sc-comic tc-neon tc-or tc-kawaii id-or id-neon "
    "id-glass id-comic id-esport lb-or lb-neon lb-glass lb-esport lb-minimal gb-neon gb-or gb-minimal gb-cartoon "
    "gb-sunset jr-or jr-neon jr-kawaii cn-neon cn-comic cn-or ht-kawaii ht-neon ht-minimal md-minimal md-neon md-or "
    "wh-neon wh-or wh-cartoon sl-arcade sl-neon sl-or bt-esport bt-neon bt-comic rc-arcade rc-neon rc-or th-or "
    "th-neon th-street au-or au-neon au-esport ti-or ti-neon ti-esport af-minimal af-neon af-esport win-or win-neon "
    "win-comic vl-rouge vl-neon vl-minimal al-parchemin al-grimoire lb-taverne lb-runes gb-taverne ch-parchemin "
    "id-grimoire al-shonen al-vintage lb-papier gb-retro ch-papier id-shonen al-pixel al-cyber lb-royale lb-voxel "
    "gb-holo ch-vhs id-cyber al-halloween al-noel lb-western lb-pirate gb-noel ch-sakura id-tropical";

TEST(BuiltinTemplates, EveryEntryIsKeptInGalleryOrder) {
  std::vector<std::string> expected;
  std::istringstream words{std::string(kGalleryIds)};
  for (std::string id; words >> id;) expected.push_back(id);
  std::vector<std::string> ids;
  for (const auto& entry : builtin_templates()) ids.push_back(entry.id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(&builtin_templates(), &builtin_templates()) << "read once";
}

TEST(BuiltinTemplates, EachKindHasItsTemplatesAndTheIdPrefixNamesTheKind) {
  const std::map<std::string, std::vector<OverlayKind>> by_prefix = {
      {"al", {OverlayKind::alerts}},      {"ch", {OverlayKind::chat}},
      {"ev", {OverlayKind::events}},      {"vw", {OverlayKind::viewers}},
      {"sc", {OverlayKind::score}},       {"tc", {OverlayKind::tap_card}},
      {"id", {OverlayKind::id_card}},     {"lb", {OverlayKind::leaderboard}},
      {"gb", {OverlayKind::goal_bar}},    {"jr", {OverlayKind::jar}},
      {"cn", {OverlayKind::cannon}},      {"ht", {OverlayKind::hearts}},
      {"md", {OverlayKind::media}},       {"wh", {OverlayKind::wheel, OverlayKind::loup_louve}},
      {"sl", {OverlayKind::slots}},       {"bt", {OverlayKind::battle}},
      {"rc", {OverlayKind::race}},        {"th", {OverlayKind::throne}},
      {"au", {OverlayKind::auction}},     {"ti", {OverlayKind::timer}},
      {"af", {OverlayKind::action_feed}}, {"win", {OverlayKind::win}},
      {"vl", {OverlayKind::valorant}},
  };
  const std::set<std::string> boards_for_words = {"lb-or",      "lb-neon",   "lb-esport",
                                                  "lb-minimal", "lb-royale", "lb-pirate"};
  std::map<OverlayKind, int> per_kind;
  for (const auto& entry : builtin_templates()) {
    std::vector<OverlayKind> kinds = by_prefix.at(entry.id.substr(0, entry.id.find('-')));
    if (boards_for_words.contains(entry.id)) kinds.push_back(OverlayKind::word_board);
    EXPECT_EQ(entry.kinds, kinds) << entry.id;
    EXPECT_FALSE(entry.name.empty()) << entry.id;
    EXPECT_FALSE(entry.tag.empty()) << entry.id;
    EXPECT_NE(entry.style, OverlayStyle{}) << entry.id << ": the look read nothing";
    for (OverlayKind kind : entry.kinds) ++per_kind[kind];
  }
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<OverlayKind>(i);
    const std::map<OverlayKind, int> counts = {
        {OverlayKind::alerts, 14}, {OverlayKind::leaderboard, 12}, {OverlayKind::chat, 9},  {OverlayKind::goal_bar, 9},
        {OverlayKind::id_card, 9}, {OverlayKind::word_board, 6},   {OverlayKind::events, 4}};
    EXPECT_EQ(per_kind[kind], counts.contains(kind) ? counts.at(kind) : 3) << enum_name(kind);
  }
}

TEST(BuiltinTemplates, TheNeonAlertLook) {
  const StyleTemplate& neon = builtin_templates().front();
  EXPECT_EQ(neon.name, "Néon Pro");
  EXPECT_EQ(neon.tag, "Néon");
  EXPECT_EQ(neon.design, 6);
  EXPECT_EQ(json::to_compact(write_overlay_style(neon.style)),
            R"({"font_title":"orbitron","font_text":"poppins","accent":"#00e5ff","text":"#ffffff",)"
            R"("secondary":"#ff2bd6","card":"#07021a","card_opacity":80,"border_width":2,"border_color":"#00e5ff",)"
            R"("radius":18,"shadow_mode":"soft","anim_in":"zoom","anim_out":"fade"})");
}

}  // namespace
}  // namespace trovalen::overlay_store
