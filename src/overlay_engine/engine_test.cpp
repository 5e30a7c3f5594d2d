#include "overlay_engine/engine.h"

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_engine/instances.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/builtin_templates.h"
#include "overlay_store/games_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_store::OverlayInstance;
using overlay_store::OverlayKind;

constexpr std::string_view kJarTail = R"("total_diamonds":0,"total_gifts":0,"empty_seq":0,"capacity":150,)"
                                      R"("coin_size":44,"show_total":true,"titre":""})";

TEST(OverlayEngine, JarSnapshotFromTheLiveShowsTheNewestCoinsUpToItsCapacity) {
  auto jar = engine_overlay("b0ca1", OverlayKind::jar);
  jar.settings.get_if<overlay_store::JarSettings>()->capacity = 3;
  jar.settings.get_if<overlay_store::JarSettings>()->titre = "Le \"bocal\"\n";
  jar.style.accent = "#ff0000";
  EngineFixture f({jar});
  f.put_coins("b0ca1", 5);
  const auto output = f.run("b0ca1");
  EXPECT_FALSE(output.gone);
  EXPECT_EQ(output.snapshot_json,
            R"({"kind":"jar","id":"b0ca1","design":4,"style":{"accent":"#ff0000"},)"
            R"("coins":[{"s":3,"g":5655},{"s":4,"g":5655},{"s":5,"g":5655}],"total_diamonds":5,"total_gifts":5,)"
            R"("empty_seq":2,"capacity":3,"coin_size":44,"show_total":true,"titre":"Le \"bocal\"\n"})");
  EXPECT_EQ(output.next_wake_ms, std::nullopt);
}

TEST(OverlayEngine, UnknownIdsAreGoneAndDemonstrationsExistOnlyInPreviews) {
  EngineFixture f({engine_overlay("b0ca1", OverlayKind::jar)});
  EXPECT_TRUE(f.run("inconnu").gone);
  EXPECT_TRUE(f.run("inconnu", PreviewMode::preview).gone);
  EXPECT_TRUE(f.run("demo-jar").gone);
  const auto demo = f.run("demo-jar", PreviewMode::frozen);
  ASSERT_FALSE(demo.gone);
  EXPECT_EQ(demo.snapshot_json,
            std::string(R"({"kind":"jar","id":"demo-jar","design":1,"style":{},"source":"demo","coins":[],)") +
                std::string(kJarTail));
  // The last kind to receive its step: its demonstration follows the envelope.
  const std::string valorant = f.run("demo-valorant", PreviewMode::preview).snapshot_json;
  EXPECT_TRUE(valorant.starts_with(
      R"({"kind":"valorant","id":"demo-valorant","design":1,"style":{},"source":"demo","look":1,)"))
      << valorant;
  EXPECT_NE(valorant.find(R"("player":"Pemblor#EUW",)"), std::string::npos) << valorant;
  EXPECT_TRUE(f.run("demo-valorant").gone);
}

TEST(OverlayEngine, APreviewLookAndSettingsApplyToPreviewPagesOnly) {
  EngineFixture f({engine_overlay("b0ca1", OverlayKind::jar)});
  f.put_coins("b0ca1", 1);
  f.edit_live([](overlay_live::LiveData& live) {
    overlay_store::OverlayStyle style;
    style.radius = 9;
    live.preview_looks["b0ca1"] = {12, style};
    auto settings = overlay_store::default_overlay_settings(OverlayKind::jar);
    settings.get_if<overlay_store::JarSettings>()->coin_size = 60;
    live.preview_settings.insert_or_assign("b0ca1", settings);
  });
  const std::string coin = R"("coins":[{"s":1,"g":5655}],"total_diamonds":1,"total_gifts":1,"empty_seq":2,)";
  EXPECT_EQ(f.run("b0ca1").snapshot_json, R"({"kind":"jar","id":"b0ca1","design":4,"style":{},)" + coin +
                                              R"("capacity":150,"coin_size":44,"show_total":true,"titre":""})");
  EXPECT_EQ(f.run("b0ca1", PreviewMode::preview).snapshot_json,
            R"({"kind":"jar","id":"b0ca1","design":12,"style":{"radius":9},)" + coin +
                R"("capacity":150,"coin_size":60,"show_total":true,"titre":""})");
}

TEST(OverlayEngine, ATestShownOnOrdinaryPagesLastsUntilItsEnd) {
  EngineFixture f({engine_overlay("b0ca1", OverlayKind::jar)});
  f.put_coins("b0ca1", 2);
  f.edit_live([](overlay_live::LiveData& live) {
    live.page_tests["b0ca1"] = kEngineT0 + 3'000;
    live.previews["b0ca1"].jar.coins = {{9, 1}};
  });
  const auto during = f.run("b0ca1");
  EXPECT_NE(during.snapshot_json.find(R"("coins":[{"s":9,"g":1}])"), std::string::npos) << during.snapshot_json;
  EXPECT_EQ(during.next_wake_ms, kEngineT0 + 3'000);
  f.clock->set(kEngineT0 + 3'000);
  const auto after = f.run("b0ca1");
  EXPECT_NE(after.snapshot_json.find(R"("coins":[{"s":1,"g":5655},{"s":2,"g":5655}])"), std::string::npos)
      << after.snapshot_json;
  EXPECT_EQ(after.next_wake_ms, std::nullopt);
}

TEST(OverlayEngine, AnAnimatedPreviewShowsTheSimulationThenTheLiveThenTheDemonstration) {
  EngineFixture f({engine_overlay("b0ca1", OverlayKind::jar)});
  auto coins_of = [&] {
    const std::string text = f.run("b0ca1", PreviewMode::preview).snapshot_json;
    const auto from = text.find("\"coins\":");
    return text.substr(from, text.find(']', from) - from + 1);
  };
  EXPECT_EQ(coins_of(), R"("coins":[])");
  f.put_coins("b0ca1", 1);
  EXPECT_EQ(coins_of(), R"("coins":[{"s":1,"g":5655}])");
  f.edit_live([](overlay_live::LiveData& live) { live.previews["b0ca1"].jar.total_diamonds = 3; });
  EXPECT_EQ(coins_of(), R"("coins":[])") << "the simulated jar has diamonds, no coins";
}

TEST(DemoInstances, DemonstrationIdsGiveTheirKindWithDefaultSettings) {
  struct Case {
    std::string_view id;
    std::optional<OverlayKind> kind;
  };
  const Case cases[] = {
      {"demo-jar", OverlayKind::jar},
      {"demo-tap-card", OverlayKind::tap_card},
      {"demo-word-board", OverlayKind::word_board},
      {"demo-loup-louve", OverlayKind::loup_louve},
      {"demo-lb-coin-top-gift", OverlayKind::leaderboard},
      {"demo-leaderboard", std::nullopt},
      {"demo-tap_card", std::nullopt},
      {"demo-Jar", std::nullopt},
      {"demo-jar ", std::nullopt},
      {"demo-", std::nullopt},
      {"jar", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto instance = demo_overlay_for_kind(c.id);
    ASSERT_EQ(instance.has_value(), c.kind.has_value()) << c.id;
    if (!instance) continue;
    EXPECT_EQ(instance->kind(), *c.kind) << c.id;
    EXPECT_EQ(instance->id, c.id);
    EXPECT_EQ(instance->name, "");
    EXPECT_EQ(instance->design, 1);
    EXPECT_EQ(instance->created_ms, 0u);
  }
  const auto alternating = demo_overlay_for_kind("demo-lb-alt-likes");
  ASSERT_TRUE(alternating);
  const auto* board = alternating->settings.get_if<overlay_store::LeaderboardSettings>();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->metric, overlay_store::LeaderboardMetric::likes);
  EXPECT_EQ(board->alterner, overlay_store::LeaderboardMetric::diamonds);
  EXPECT_EQ(board->alterner_s, 3);
  EXPECT_EQ(board->lignes, 5);
}

TEST(DemoInstances, TemplatePreviewsDressAStoredOverlayInTheTemplatesLook) {
  const auto& templates = overlay_store::builtin_templates();
  const auto look = std::ranges::find_if(templates, [](const overlay_store::StyleTemplate& t) {
    return std::ranges::find(t.kinds, OverlayKind::jar) != t.kinds.end();
  });
  ASSERT_NE(look, templates.end());
  const auto other = std::ranges::find_if(templates, [](const overlay_store::StyleTemplate& t) {
    return std::ranges::find(t.kinds, OverlayKind::jar) == t.kinds.end();
  });
  ASSERT_NE(other, templates.end());
  // A stored overlay whose id looks like a demonstration's is returned as stored.
  EngineFixture f({engine_overlay("b0ca1", OverlayKind::jar), engine_overlay("demo-chat", OverlayKind::jar)});
  f.edit_live([](overlay_live::LiveData& live) {
    auto settings = overlay_store::default_overlay_settings(OverlayKind::jar);
    settings.get_if<overlay_store::JarSettings>()->capacity = 7;
    live.preview_settings.insert_or_assign("b0ca1", settings);
  });
  const std::string id = "m--" + look->id + "--b0ca1";
  const auto dressed = demo_overlay_instance(*f.state, id, true);
  ASSERT_TRUE(dressed);
  EXPECT_FALSE(dressed->stored);
  EXPECT_EQ(dressed->instance.id, id);
  EXPECT_EQ(dressed->instance.name, "Mon b0ca1");
  EXPECT_EQ(dressed->instance.created_ms, 5u);
  EXPECT_EQ(dressed->instance.design, look->design);
  EXPECT_EQ(dressed->instance.style, look->style);
  EXPECT_EQ(dressed->instance.settings.get_if<overlay_store::JarSettings>()->capacity, 7u);
  EXPECT_FALSE(demo_overlay_instance(*f.state, id, false));
  for (const std::string& refused : {"m--" + other->id + "--b0ca1", "m--" + look->id + "--", "m--" + look->id + "--x",
                                     "m---" + look->id + "--b0ca1", std::string("m--ab--b0ca1"), std::string("m--")}) {
    EXPECT_FALSE(template_preview_instance(*f.state, refused)) << refused;
  }
  const auto stored = demo_overlay_instance(*f.state, "demo-chat", true);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->stored);
  EXPECT_EQ(stored->instance.kind(), OverlayKind::jar);
}

}  // namespace
}  // namespace trovalen::overlay_engine
