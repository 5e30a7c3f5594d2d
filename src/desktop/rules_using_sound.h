// Which rules of which scenes play a given sound of the sound library: the sound library lists
// them to the user and, before deleting a sound, learns which rules must lose it. Read only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovalen::desktop {

// One rule that plays the sound; copies taken at the time of the call.
struct RuleSoundUse {
  std::string scene_id;  // the scene's id
  std::string scene;     // the scene's name
  std::string rule_id;   // the rule's id
  std::string rule;      // the rule's name

  friend bool operator==(const RuleSoundUse&, const RuleSoundUse&) = default;
};

// Over the scenes file (`presets`, each with `id`, `name` and `rules`; each rule with `id`,
// `name` and an optional `sound` whose `file` is the library file name): one entry per rule,
// enabled or not, in every scene, whose sound file equals `name` byte for byte (no trimming,
// no case folding, no normalisation); in stored order of the scenes, then of their rules.
template <class PresetsFile>
std::vector<RuleSoundUse> rule_sound_uses(const PresetsFile& file, std::string_view name) {
  std::vector<RuleSoundUse> uses;
  for (const auto& preset : file.presets) {
    for (const auto& rule : preset.rules) {
      if (!rule.sound || std::string_view(rule.sound->file) != name) continue;
      uses.push_back(RuleSoundUse{preset.id, preset.name, rule.id, rule.name});
    }
  }
  return uses;
}

// The same over the scenes store (a Locked scenes file), under its lock for the whole scan, so
// the list is one consistent view of the store.
template <class PresetsStore>
std::vector<RuleSoundUse> rules_using_sound(const PresetsStore& presets_store, std::string_view name) {
  return presets_store.with([&](const auto& file) { return rule_sound_uses(file, name); });
}

}  // namespace trovalen::desktop
