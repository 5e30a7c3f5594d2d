#include "overlay_engine/looks_page.h"

#include "overlay/pages.h"
#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_engine/leaderboard_source.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::overlay_engine {
namespace {

std::string looks_text(const overlay::Response& response) {
  return std::string(response.use_static_body ? response.static_body : std::string_view(response.body));
}

OverlayInstance looks_overlay(std::string id, OverlayKind kind, std::uint8_t design) {
  auto overlay = engine_overlay(std::move(id), kind);
  overlay.design = design;
  return overlay;
}

struct LooksFixture {
  LooksFixture()
      : fixture({looks_overlay("al", OverlayKind::alerts, 12), looks_overlay("ch", OverlayKind::chat, 78),
                 looks_overlay("ev", OverlayKind::events, 0), looks_overlay("idc", OverlayKind::id_card, 79),
                 looks_overlay("lb", OverlayKind::leaderboard, 255), looks_overlay("go", OverlayKind::goal_bar, 1),
                 looks_overlay("ti", OverlayKind::timer, 40), looks_overlay("wh", OverlayKind::wheel, 3)}),
        engine(fixture.state, empty_leaderboard_source()) {}
  EngineFixture fixture;
  Engine engine;
};

TEST(LooksPage, ChoosesTheGalleryAndCategoryAndFillsThePage) {
  LooksFixture f;
  struct Case {
    const char* id;
    overlay::QueryMap query;
    const char* gallery;
    const char* cat;
    const char* design;
  };
  const Case cases[] = {
      {"al", {}, "alert", "premium", "12"},
      {"al", {{"cat", "Premium"}}, "alert", "premium", "12"},
      {"al", {{"cat", "retro"}}, "alert", "retro", "12"},
      {"al", {{"cat", ""}, {"g", "lb"}}, "alert", "premium", "12"},
      {"ch", {{"g", "lb"}, {"cat", "saisons"}}, "chat", "saisons", "78"},
      {"ev", {{"cat", "gaming"}}, "events", "gaming", "1"},
      {"idc", {{"cat", "retro"}}, "idcard", "cartoon", "1"},
      {"idc", {{"cat", "cyber"}}, "idcard", "cyber", "1"},
      {"lb", {{"g", "lb"}, {"cat", "saisons"}}, "lb", "saisons", "1"},
      {"lb", {{"g", "LB"}, {"cat", "saisons"}}, "topgift", "premium", "1"},
      {"lb", {{"cat", "fantasy"}}, "topgift", "fantasy", "1"},
      {"go", {{"cat", "classiques"}}, "goal", "classiques", "1"},
      {"go", {{"cat", "tactique"}}, "goal", "cartoon", "1"},
      {"ti", {{"cat", "tactique"}}, "timer", "tactique", "40"},
      {"ti", {{"cat", "neon"}}, "timer", "cartoon", "40"},
      // A demonstration of a kind with a gallery, with that instance's own values.
      {"demo-chat", {{"cat", "manga"}}, "chat", "manga", "1"},
  };
  for (const auto& c : cases) {
    auto response = looks_page(f.engine, c.id, c.query);
    auto text = looks_text(response);
    SCOPED_TRACE(std::string(c.id) + " " + c.gallery);
    EXPECT_EQ(response.status, 200u);
    EXPECT_NE(text.find(std::string("data-gallery=\"") + c.gallery + "\""), std::string::npos);
    EXPECT_NE(text.find(std::string("data-id=\"") + c.id + "\""), std::string::npos);
    EXPECT_NE(text.find(std::string("data-cat=\"") + c.cat + "\""), std::string::npos);
    EXPECT_NE(text.find(std::string("class=\"d") + c.design + " looks\""), std::string::npos);
    EXPECT_NE(text.find(std::string("data-design=\"") + c.design + "\""), std::string::npos);
    EXPECT_EQ(text.find("{{"), std::string::npos);
  }
}

TEST(LooksPage, AnswersTheBlankPageWhenThereIsNoGalleryToShow) {
  LooksFixture f;
  for (std::string id : {std::string(41, 'a'), std::string("Al"), std::string("a_l"), std::string(""),
                         std::string("wh"), std::string("nobody"), std::string("demo-wheel")}) {
    auto response = looks_page(f.engine, id, {{"g", "lb"}});
    EXPECT_EQ(response.status, 200u) << id;
    EXPECT_EQ(looks_text(response), overlay::blank_page()) << id;
  }
}

TEST(LooksPage, TheGalleryTableNamesSevenKindsOnly) {
  EXPECT_EQ(gallery_for("leaderboard", {{"g", "lb"}})->categories.size(), 10u);
  EXPECT_EQ(gallery_for("leaderboard", {{"g", "lbx"}})->name, "topgift");
  EXPECT_EQ(gallery_for("goal_bar", {})->categories.front(), "cartoon");
  for (const char* kind : {"wheel", "score", "tap_card", "viewers", "", "alerts "})
    EXPECT_FALSE(gallery_for(kind, {})) << kind;
}

}  // namespace
}  // namespace trovalen::overlay_engine
