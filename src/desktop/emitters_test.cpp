#include "desktop/emitters.h"

#include "base/locked.h"
#include "desktop/hooks.h"
#include "desktop/rules_using_sound.h"
#include "fakes/log_capture.h"

#include <boost/describe/class.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace trovalen::desktop {
namespace {

using testing::LogCapture;

std::string last_payload(const RecordingUiEvents& ui, std::string_view name) {
  auto events = ui.named(name);
  return events.empty() ? std::string("<none>") : boost::json::serialize(events.back().payload);
}

// A window list that refuses every event.
class RefusingUi final : public UiEvents {
 public:
  std::expected<void, std::string> emit(std::string_view, boost::json::value) override {
    return std::unexpected(std::string("nom d'événement refusé"));
  }
};

struct Screen {
  std::string id;
  std::optional<std::string> title;
};
BOOST_DESCRIBE_STRUCT(Screen, (), (id, title))

TEST(Emitters, PayloadShapes) {
  RecordingUiEvents ui;
  collab_games_changed_emitter(ui)();
  sound_preview_ended_emitter(ui)(18446744073709551615ull);
  tts_warning_emitter(ui)("voix indisponible");
  tts_status_emitter(ui)(2, true);
  gift_fx_downloaded_emitter(ui)(7);
  record_emitter<std::vector<Screen>>(ui, "screens_changed")({{"a", "Accueil"}, {"b", std::nullopt}});

  EXPECT_EQ(last_payload(ui, "collab_games_changed"), "null");
  EXPECT_EQ(last_payload(ui, "sound_preview_ended"), "18446744073709551615") << "a bare number";
  EXPECT_EQ(last_payload(ui, "tts_warning"), R"({"message":"voix indisponible"})");
  EXPECT_EQ(last_payload(ui, "tts_status"), R"({"pending":2,"speaking":true})");
  EXPECT_EQ(last_payload(ui, "gift_fx_downloaded"), R"({"effect_id":7})");
  EXPECT_EQ(last_payload(ui, "screens_changed"), R"([{"id":"a","title":"Accueil"},{"id":"b","title":null}])");
}

TEST(Emitters, AFailedPushLeavesOneWarning) {
  RefusingUi ui;
  LogCapture logs;
  tts_status_emitter(ui)(0, false);
  auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].message, "emit tts_status: nom d'événement refusé");
}

// A gift-list update as the gift catalogue reports it, reduced to what the emitter reads.
struct FakeUpdate {
  bool refresh = true;
  bool partial = false;
};

TEST(Emitters, GiftsUpdatedWakesTheAnimationsOnlyAfterACompleteRefresh) {
  std::vector<std::string> calls;
  auto wake = std::make_shared<SetOnce<std::function<void()>>>();
  auto emit = gifts_updated_emitter<FakeUpdate>([&](const FakeUpdate&) { calls.push_back("push"); },
                                                [](const FakeUpdate& u) { return u.refresh && !u.partial; }, wake,
                                                [&] { calls.push_back("stats1"); }, [&] { calls.push_back("stats2"); });

  emit(FakeUpdate{});  // the animations are not loaded yet: nothing to wake, the event still goes
  EXPECT_EQ(calls, (std::vector<std::string>{"push", "stats1", "stats2"}));

  calls.clear();
  EXPECT_TRUE(wake->set([&] { calls.push_back("wake"); }));
  EXPECT_FALSE(wake->set([] {})) << "set once";
  emit(FakeUpdate{});
  emit(FakeUpdate{true, true});    // partial
  emit(FakeUpdate{false, false});  // learned during a live
  EXPECT_EQ(calls, (std::vector<std::string>{"wake", "push", "stats1", "stats2", "push", "stats1", "stats2", "push",
                                             "stats1", "stats2"}));
}

TEST(Hooks, WarningSinkAndLiveActivity) {
  RecordingUiEvents ui;
  warning_sink(ui)("son introuvable");
  EXPECT_EQ(last_payload(ui, "zeza_warning"), R"({"message":"son introuvable"})");

  auto slot = std::make_shared<ZezaStatusSlot>();
  auto active = zeza_is_active_hook(slot);
  EXPECT_FALSE(active()) << "nothing reported yet: idle";
  const std::pair<ZezaStatus, bool> cases[] = {
      {ZezaIdle{}, false},
      {ZezaConnecting{"a", 1}, true},
      {ZezaConnected{"a"}, true},
      {ZezaReconnecting{"a", 2000, "coupure"}, true},
      {ZezaWaiting{"a", 30000, false}, false},
  };
  for (const auto& [status, expected] : cases) {
    slot->replace(status);
    EXPECT_EQ(active(), expected) << boost::json::serialize(to_json(status));
  }
}

// Scenes as the rules store keeps them, reduced to what the search reads.
struct FakeSound {
  std::string file;
};
struct FakeRule {
  std::string id;
  std::string name;
  bool enabled = true;
  std::optional<FakeSound> sound;
};
struct FakePreset {
  std::string id;
  std::string name;
  std::vector<FakeRule> rules;
};
struct FakePresetsFile {
  std::optional<std::string> active;
  std::vector<FakePreset> presets;
};

TEST(RulesUsingSound, EveryRuleOfEverySceneInStoredOrder) {
  Locked<FakePresetsFile> store(FakePresetsFile{
      "s2",
      {
          {"s1",
           "Scène 1",
           {{"r1", "Un", true, std::nullopt},
            {"r2", "Deux", true, FakeSound{"ding.mp3"}},
            {"r3", "Trois", true, FakeSound{"DING.mp3"}},
            {"r4", "Quatre", false, FakeSound{"ding.mp3"}}}},
          {"s2", "Scène 2", {{"r1", "Un", true, FakeSound{" ding.mp3"}}, {"r5", "Cinq", true, FakeSound{""}}}},
          {"s3", "Scène 3", {{"r2", "Deux", true, FakeSound{"ding.mp3"}}}},
      }});
  EXPECT_EQ(rules_using_sound(store, "ding.mp3"), (std::vector<RuleSoundUse>{
                                                      {"s1", "Scène 1", "r2", "Deux"},
                                                      {"s1", "Scène 1", "r4", "Quatre"},  // disabled counts too
                                                      {"s3", "Scène 3", "r2", "Deux"},
                                                  }));
  EXPECT_EQ(rules_using_sound(store, ""), (std::vector<RuleSoundUse>{{"s2", "Scène 2", "r5", "Cinq"}}))
      << "an empty name matches only an empty file, never a rule without sound";
  EXPECT_TRUE(rules_using_sound(store, "ding").empty());
  EXPECT_TRUE(rules_using_sound(Locked<FakePresetsFile>(), "ding.mp3").empty());
}

}  // namespace
}  // namespace trovalen::desktop
