// The checks a scene name, a rule or an action passes before the scene commands, the loading of
// presets.json and the scene import accept it. Each is a plain function of its inputs (and of the
// scene store): it changes nothing, logs nothing and answers a value or a French sentence.
#pragma once

#include "presets/catalog.h"
#include "presets/records.h"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::presets {

class SceneStore;

// The name trimmed of Unicode white space at both ends, or "Nom de scène invalide" when that
// leaves nothing or more than 60 characters.
[[nodiscard]] std::expected<std::string, std::string> check_scene_name(std::string_view name);

// The action ids a game accepts: its catalogue's, else those of the game registered at run
// time; none when neither knows the game.
[[nodiscard]] std::optional<ActionIds> game_action_ids(const SceneStore& store, std::string_view game);
// The same over the parts a store is built from.
[[nodiscard]] std::optional<ActionIds> game_action_ids(const std::map<std::string, ActionIds, std::less<>>& action_ids,
                                                       const RegisteredGames* registered, std::string_view game);

// The action ids a rule's actions must come from: those the game accepts, and those the caller
// tolerates besides (the ids the scene already uses, when its rules are saved).
struct KnownActionIds {
  const ActionIds& accepted;
  const ActionIds& tolerated;
};

// Whether the rule's trigger is supported and each of its actions nests its parameters at most
// kMaxParamsDepth deep and belongs to `game` (or is an overlay action that passes
// check_overlay_action). Without `known`, only the games are compared. The message of the first
// failure otherwise.
[[nodiscard]] std::expected<void, std::string> check_rule_trigger(std::string_view game, const Rule& rule,
                                                                  const KnownActionIds* known);

// The overlay id an action of the pseudo-game "overlay" aims at ("launch", "timer_add",
// "timer_reset"), or the French message of what is missing. Whether that overlay exists is
// asked separately (overlay_exists).
[[nodiscard]] std::expected<std::string_view, std::string> check_overlay_action(const ActionRef& action);

// What the store's installed checks answer; false while none is installed.
[[nodiscard]] bool overlay_exists(const SceneStore& store, std::string_view id);
[[nodiscard]] bool sound_exists(const SceneStore& store, std::string_view file);

// A rule action converted to the action that replaced it in the catalogue.
struct ReplacedAction {
  std::string action_id;
  Json params;  // only the parameters the replacing action declares
};

// The replacement of `action_id` among a catalogue game's actions (one step only), with its
// parameters taken from `params` first and from the replacement's own values second; none when
// the action names no replacement or the replacing action is absent or hidden.
[[nodiscard]] std::optional<ReplacedAction> resolve_replaced_action(const std::vector<CatalogAction>& actions,
                                                                    std::string_view action_id, const Json& params);

// What a chat-command pattern stands for: any comment ("\S"), one command word (the pattern the
// rules engine makes for "!word"), or something else.
struct CommandWord {
  enum class Kind { any_comment, word, other };
  Kind kind = Kind::other;
  std::string word;  // Kind::word: the command without its escapes
};
[[nodiscard]] CommandWord chat_command_word(std::string_view pattern);

// Whether a sound's file name has the sound library's form ("s-", 16 lower-case hexadecimal
// digits, ".mp3", ".ogg" or ".wav"); the name only, not the disk.
[[nodiscard]] bool is_library_sound_name(std::string_view file);

// Whether a rule's sound can be played: the library's name form, a start before 10 minutes and
// an end after the start and at most at 10 minutes. The French message of the first failure
// otherwise.
[[nodiscard]] std::expected<void, std::string> check_rule_sound(const RuleSound& sound);

}  // namespace trovalen::presets
