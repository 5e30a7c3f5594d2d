#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_live/overlays_state.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_store::OverlayKind;

std::string win_tail(const std::string& snapshot) {
  const auto at = snapshot.find("\"plus\"");
  return at == std::string::npos ? snapshot : snapshot.substr(at);
}

TEST(WinSnapshot, ALiveCounterWithItsListsAndAnEmptyOne) {
  auto win = engine_overlay("w1", OverlayKind::win);
  auto* settings = win.settings.get_if<overlay_store::WinSettings>();
  settings->mot = "W<i>\"";
  settings->counter = true;
  settings->plus_action = overlay_store::WinAction{"mc", "up", "n"};
  settings->manual = {{8, overlay_store::WinSide::moins, 2}};
  EngineFixture f({win, engine_overlay("w2", OverlayKind::win)});
  f.state->scene_gift_rules_hook.set([](std::string_view) {
    return std::vector<overlay_live::SceneGiftRule>{
        {7, std::string(90, 'x'), {{"mc", "up", boost::json::parse(R"({"n":3})")}}}};
  });
  f.state->gift_facts_hook.set([](std::uint64_t id) -> std::optional<overlay_live::GiftFacts> {
    if (id == 8) return overlay_live::GiftFacts{"<b>Rose</b>", 8, 1};
    return std::nullopt;
  });
  f.state->gift_image_lookup.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == 8) return "data:image/png;base64,AA==";
    return std::nullopt;
  });
  f.edit_live([](overlay_live::LiveData& live) { live.win_counters["w1"] = {-12, 4, 8}; });
  EXPECT_EQ(f.run("w1").snapshot_json,
            R"({"kind":"win","id":"w1","design":4,"style":{},"look":1,"mot":"W<i>\"","plus_color":"#1e7bff",)"
            R"("minus_color":"#ff1f1f","outline":"#000000","gap_px":40,"margin_px":20,"valign":"centre",)"
            R"("show_name":false,"animate":true,"image_pct":100,"text_pct":100,"plus":[{"gift":{"id":7,"name":")" +
                std::string(80, 'x') +
                R"(","image":null,"diamonds":0},"value":3}],"minus":[{"gift":{"id":8,"name":"<b>Rose</b>",)"
                R"("image":"data:image/png;base64,AA==","diamonds":1},"value":2}],"total":-12,"bump":[8,4]})");
  // No gift set up, no counter shown, never moved.
  EXPECT_EQ(win_tail(f.run("w2").snapshot_json), R"("plus":[],"minus":[],"total":null,"bump":null})");
}

TEST(WinSnapshot, APreviewWithoutGiftsShowsMadeUpListsFromTheGiftList) {
  EngineFixture f({engine_overlay("w1", OverlayKind::win)});
  f.state->demo_gifts_hook.set([] {
    std::vector<overlay_live::DemoGift> gifts;
    for (std::uint64_t id = 1; id <= 5; ++id) gifts.push_back({"G" + std::to_string(id), id, std::uint32_t(id)});
    return gifts;
  });
  const std::string text = f.run("w1", PreviewMode::frozen).snapshot_json;
  EXPECT_NE(text.find(R"("plus":[{"gift":{"id":5,"name":"G5","image":null,"diamonds":5},"value":75},)"
                      R"({"gift":{"id":4,"name":"G4","image":null,"diamonds":4},"value":30},)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("minus":[{"gift":{"id":4,"name":"G4","image":null,"diamonds":4},"value":75},)"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace trovalen::overlay_engine
