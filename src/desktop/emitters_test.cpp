#include "desktop/emitters.h"

#include "base/locked.h"
#include "desktop/hooks.h"
#include "desktop/rules_using_sound.h"
#include "fakes/log_capture.h"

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

TEST(Emitters, SoundPreviewEndedPushesABareNumber) {
  RecordingUiEvents ui;
  sound_preview_ended_emitter(ui)(18446744073709551615ull);
  EXPECT_EQ(last_payload(ui, "sound_preview_ended"), "18446744073709551615") << "a bare number";
}

TEST(Emitters, AFailedPushLeavesOneWarning) {
  RefusingUi ui;
  LogCapture logs;
  sound_preview_ended_emitter(ui)(3);
  auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].message, "emit sound_preview_ended: nom d'événement refusé");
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
