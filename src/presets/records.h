// The scenes' records and their JSON form: the store file `presets.json` (PresetsFile), a scene
// (Preset), its rules (Rule with Trigger, RuleOptions, RuleSound), the actions the rules fire
// (ActionRef) and the result of a scene import (ImportedPreset). Plain values: copying one copies
// everything in it.
//
// The records are described for the JSON mapping, their forms (required keys, members written only
// when set) declared beside them. Reading is strict (required keys, integers only from JSON
// integers and in range, exact tag texts) except for a rule's `sound`, which becomes no sound when
// it does not read, and for a rule object that does not read, which is kept whole as an unread
// rule (switched off) instead of failing the list it is in. Keys a record does not know are
// dropped. Writing follows the declared key
// order with the documented omissions; `params` objects are written with their keys in byte order
// at every depth.
#pragma once

#include "base/json_mapping.h"
#include "live_records/rule_match.h"

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::presets {

using json::Json;

// The deepest nesting of arrays and objects a rule action's `params` may have ("{}" is one
// level): what a scene file holds under its 64 levels, six of them around the parameters (file,
// scene, rules, rule, actions, action). The rule checks hold every saved, imported and loaded
// action to it, so that every scene kept can leave in a file and come back, and presets.json,
// which has seven levels around the parameters, stays well within what its reader takes.
inline constexpr std::size_t kMaxParamsDepth = 64 - 6;

// The settings of a scene's board page. The scene board owns their keys and checks; the scenes
// carry the object whole and only reach its `key` (the board page key) and its per-rule `items`.
struct SceneOverlay {
  boost::json::object fields;

  // The board page key; empty when absent or not a text.
  [[nodiscard]] std::string_view key() const;
  void set_key(std::string_view key);
  // The per-rule card settings keyed by rule id; none when absent or not an object.
  [[nodiscard]] const boost::json::object* items() const;
  // The same, made an empty object first when absent or not an object.
  boost::json::object& items();

  friend bool operator==(const SceneOverlay&, const SceneOverlay&) = default;
};

// ---- Triggers ----------------------------------------------------------------------------------

struct GiftExact {
  std::optional<std::uint64_t> gift_id;
  std::optional<std::string> gift_name;
  friend bool operator==(const GiftExact&, const GiftExact&) = default;
};
BOOST_DESCRIBE_STRUCT(GiftExact, (), (gift_id, gift_name))
struct GiftAny {
  friend bool operator==(const GiftAny&, const GiftAny&) = default;
};
BOOST_DESCRIBE_STRUCT(GiftAny, (), ())
struct GiftThreshold {
  std::uint32_t min_diamonds = 0;
  friend bool operator==(const GiftThreshold&, const GiftThreshold&) = default;
};
BOOST_DESCRIBE_STRUCT(GiftThreshold, (), (min_diamonds))
struct LikeThreshold {
  std::uint32_t every_n = 0;
  friend bool operator==(const LikeThreshold&, const LikeThreshold&) = default;
};
BOOST_DESCRIBE_STRUCT(LikeThreshold, (), (every_n))
struct Follow {
  friend bool operator==(const Follow&, const Follow&) = default;
};
BOOST_DESCRIBE_STRUCT(Follow, (), ())
struct Share {
  friend bool operator==(const Share&, const Share&) = default;
};
BOOST_DESCRIBE_STRUCT(Share, (), ())
struct Subscribe {
  friend bool operator==(const Subscribe&, const Subscribe&) = default;
};
BOOST_DESCRIBE_STRUCT(Subscribe, (), ())
struct CommentCommand {
  std::string pattern;  // the chat matcher the rules engine compiles
  friend bool operator==(const CommentCommand&, const CommentCommand&) = default;
};
BOOST_DESCRIBE_STRUCT(CommentCommand, (), (pattern))

// The live event that fires a rule, tagged by `kind` in JSON ("gift_exact", "gift_any",
// "gift_threshold", "like_threshold", "follow", "share", "subscribe", "comment_command").
using Trigger =
    std::variant<GiftExact, GiftAny, GiftThreshold, LikeThreshold, Follow, Share, Subscribe, CommentCommand>;

// The `kind` text of a trigger.
[[nodiscard]] std::string_view trigger_kind(const Trigger& trigger) noexcept;

// ---- Rules -------------------------------------------------------------------------------------

// How repeated gifts count: "repeat", "scale" or "once".
enum class CountMode { repeat, scale, once };

struct RuleOptions {
  std::uint64_t cooldown_ms = 0;
  std::uint64_t per_user_cooldown_ms = 0;
  CountMode count_mode = CountMode::repeat;
  bool follow_once_per_zeza = false;  // written only when true
  friend bool operator==(const RuleOptions&, const RuleOptions&) = default;
};
BOOST_DESCRIBE_STRUCT(RuleOptions, (), (cooldown_ms, per_user_cooldown_ms, count_mode, follow_once_per_zeza))

// A sound of the sound library played by a rule.
struct RuleSound {
  std::string file;
  std::uint64_t start_ms = 0;
  std::optional<std::uint64_t> end_ms;
  std::uint8_t volume = 80;  // 0 to 100
  friend bool operator==(const RuleSound&, const RuleSound&) = default;
};
BOOST_DESCRIBE_STRUCT(RuleSound, (), (file, start_ms, end_ms, volume))

// A rule object this version cannot read (a trigger kind or an option value of a newer version,
// a damaged value): the object as it was stored, and why it did not read. Two compare by what
// they hold besides the id and the switch, which the rule itself holds, and not by the reason.
struct UnreadRule {
  boost::json::object stored;
  json::MapError why;  // the reader's message, its path inside the rule
  // The text gave a key twice and `stored` holds one of them: it cannot go back to the file as it
  // was read, so it goes back switched off.
  bool repeated_key = false;
  friend bool operator==(const UnreadRule& a, const UnreadRule& b);
};

struct Rule {
  std::string id;
  std::string name;
  bool enabled = true;
  Trigger trigger;
  std::vector<ActionRef> actions;
  RuleOptions options;
  std::optional<RuleSound> sound;  // written only when present
  // Set for a rule that did not read: it is switched off and holds only its id and name (when
  // they read as texts), so that it never fires nor runs actions. presets.json gets it back
  // exactly as it was stored, so that no save erases or changes it; the pages and the exports
  // get its stored form with its id, switched off, the pages with their mark (to_page_json).
  // Not a JSON member.
  std::optional<UnreadRule> unread;
  // Set for a rule stored switched on that the load's checks switched off (an action its game no
  // longer lists, a value they refuse): `enabled` is false here and for the pages, so it never
  // fires, while presets.json keeps the streamer's switch on and the next start checks it again.
  // Not a JSON member.
  bool off_at_load = false;
  friend bool operator==(const Rule&, const Rule&) = default;
};
BOOST_DESCRIBE_STRUCT(Rule, (), (id, name, enabled, trigger, actions, options, sound))

// One scene: a named list of rules for one game.
struct Preset {
  std::string id;
  std::string name;
  std::string game;
  std::vector<Rule> rules;
  std::int64_t created_at_ms = 0;       // Unix milliseconds
  std::optional<SceneOverlay> overlay;  // written only when present
  friend bool operator==(const Preset&, const Preset&) = default;
};
BOOST_DESCRIBE_STRUCT(Preset, (), (id, name, game, rules, created_at_ms, overlay))

// The content of presets.json.
struct PresetsFile {
  std::uint32_t version = 1;
  std::optional<std::string> active;  // the id of the active scene; written as null when none
  std::vector<Preset> presets;
  friend bool operator==(const PresetsFile&, const PresetsFile&) = default;
};
BOOST_DESCRIBE_STRUCT(PresetsFile, (), (version, active, presets))

// A scene just imported, with the French notes about what the import left out.
struct ImportedPreset {
  Preset preset;
  std::vector<std::string> notes;  // written only when not empty
  friend bool operator==(const ImportedPreset&, const ImportedPreset&) = default;
};

// ---- Text forms --------------------------------------------------------------------------------

// Reads presets.json. Any failure (syntax, a key of a record given twice, a missing or mistyped
// key, an unknown tag) fails the whole document with a message naming where, except inside a
// rule object: such a rule reads as an unread rule (Rule::unread) and the rest of the file still
// reads.
[[nodiscard]] std::expected<PresetsFile, std::string> read_presets_file(std::string_view text);

// The text written to presets.json: two-space indents, keys in their declared order; an unread
// rule exactly as it was read (its id set only when the load gave it another; one whose text
// gave a key twice, switched off); a rule the load switched off, switched on as it was stored.
[[nodiscard]] std::string write_presets_file(const PresetsFile& file);

// The member by which the pages know a rule kept aside (an unread rule): its value is the reason,
// for the user. A rule handed back with it, under the id of a rule of its scene kept aside, stands
// for that rule unchanged, whatever else the page sent for it; a page that edits the rule drops it
// (the scene editor offers no edit of such a rule: only its move and its delete).
inline constexpr std::string_view kKeptAsideKey = "kept_aside";

// The member by which the pages know a rule the load switched off (Rule::off_at_load), true: the
// page shows it off and keeps the member through every edit but one of its switch. A rule handed
// back switched off with it, under the id of such a rule of its scene, keeps the streamer's switch
// on in the file, whatever else was edited.
inline constexpr std::string_view kOffAtLoadKey = "off_at_load";

// The scenes as the pages get them: their JSON form with each unread rule marked (kKeptAsideKey)
// and each rule the load switched off marked (kOffAtLoadKey).
[[nodiscard]] Json to_page_json(const PresetsFile& file);
[[nodiscard]] Json to_page_json(const Preset& scene);

// A rule list from a command argument (one generic JSON value, in which a key given twice has
// already taken its last value). A rule object that does not read is an unread rule, which the
// caller refuses unless it keeps it as stored.
[[nodiscard]] std::expected<std::vector<Rule>, std::string> read_rules(const Json& value);

// One sound on its own (the sound-library commands): the rule's sound keys and defaults, but a
// sound that does not read is an error.
[[nodiscard]] std::expected<RuleSound, std::string> read_rule_sound(const Json& value);

// `value` with the keys of every object at every depth in byte order.
[[nodiscard]] Json sorted_params(const Json& value);

// ---- JSON forms (json::to_json, json::from_json, json::read_document) ---------------------------
// Reading a generic value (json::from_json) leaves a key given twice with its last value.

json::RecordForm json_record_form(json::MapTag, const GiftThreshold*);
json::RecordForm json_record_form(json::MapTag, const LikeThreshold*);
json::RecordForm json_record_form(json::MapTag, const CommentCommand*);
json::RecordForm json_record_form(json::MapTag, const RuleOptions*);
json::RecordForm json_record_form(json::MapTag, const Rule*);
json::RecordForm json_record_form(json::MapTag, const Preset*);

// The board settings: any object, carried whole.
Json to_json_value(json::MapTag, const SceneOverlay& overlay);
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& value, SceneOverlay& out);

// The trigger's record, tagged by `kind`.
Json to_json_value(json::MapTag, const Trigger& trigger);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, Trigger& out);

Json to_json_value(json::MapTag, CountMode mode);
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& value, CountMode& out);

// A sound reads as a generic value (a key given twice inside takes its last value); its volume
// is any number, rounded and clamped to 0..100.
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& value, RuleSound& out);
// A rule's sound that does not read becomes no sound; the rule still reads.
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& value, std::optional<RuleSound>& out);

// A rule: its record; an object that does not read as one becomes an unread rule (any other
// value is an error). An unread rule is written (for the pages and the exports) as it was
// stored, with its id and switched off.
Json to_json_value(json::MapTag, const Rule& rule);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, Rule& out);

// The reason an unread rule did not read, for the user: "{path} : {message}" inside the rule.
[[nodiscard]] std::string unread_reason(const UnreadRule& unread);
// Whether the object of an unread rule says it is switched off (`enabled` false), as the pages
// and the exports receive every unread rule.
[[nodiscard]] bool says_switched_off(const UnreadRule& unread);

// The scene with its notes after its own keys, when there are notes.
Json to_json_value(json::MapTag, const ImportedPreset& imported);

}  // namespace trovalen::presets

namespace trovalen {

// The JSON form of a rule's action: {"game", "action_id", "params"}, all three required;
// `params` is any JSON value, its objects kept with their keys in byte order.
json::Json to_json_value(json::MapTag, const ActionRef& action);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const json::Json& value, ActionRef& out);

}  // namespace trovalen
