// The screens' records: a screen, its media items, how each is shown and what sets it off, and
// the screens file, with their JSON form as screens.json, the commands and the pages carry it.
// Readers keep values exactly as written (nothing clamped or repaired) and refuse a record with a
// value of the wrong kind, a number out of its type's range, or a key given twice in a document.
#pragma once

#include "base/json_mapping.h"
#include "board_settings/board_settings.h"
#include "engine/screen_rules.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::engine {
using json::Json;
// The JSON form of a trigger: an object tagged by "kind" ("manuel", "cadeaux", "cadeau_min",
// "follow", "partage", "abonnement", "likes", "commande", "arrivee") with its one field, or an
// array of the tag and the field.
Json to_json_value(json::MapTag, const ScreenTrigger& trigger);
void write_json_value(json::MapTag, json::Writer& out, const ScreenTrigger& trigger);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, ScreenTrigger& out);
// A media kind: "image", "video", "audio", "tiktok", "sticker" (or an object of that one key and
// null).
Json to_json_value(json::MapTag, ItemKind kind);
void write_json_value(json::MapTag, json::Writer& out, ItemKind kind);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, ItemKind& out);
}  // namespace trovalen::engine

namespace trovalen::screens {

using json::Json;
using MediaKind = engine::ItemKind;
using ScreenTrigger = engine::ScreenTrigger;

// Where a media's centre goes on the page.
enum class DisplayPlace : std::uint8_t { centre, haut, bas, gauche, droite, libre, hasard };
// How pictures, videos and gift animations come and go.
enum class DisplayEffect : std::uint8_t { fondu, pop, glissement, aucun };

Json to_json_value(json::MapTag, DisplayPlace place);
void write_json_value(json::MapTag, json::Writer& out, DisplayPlace place);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, DisplayPlace& out);
Json to_json_value(json::MapTag, DisplayEffect effect);
void write_json_value(json::MapTag, json::Writer& out, DisplayEffect effect);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, DisplayEffect& out);

// How an item is shown; every field defaults. `hue_random` is written only when true, `copies`
// only when not 1.
struct Display {
  DisplayPlace place = DisplayPlace::centre;
  std::uint32_t x = 50;
  std::uint32_t y = 50;
  std::uint32_t size = 50;
  std::uint32_t duration_s = 0;
  std::uint32_t volume = 80;
  DisplayEffect effect = DisplayEffect::fondu;
  bool repeat = false;
  std::uint32_t repeat_max = 3;
  bool hue_random = false;
  std::uint32_t copies = 1;
  friend bool operator==(const Display&, const Display&) = default;
};
BOOST_DESCRIBE_STRUCT(Display, (),
                      (place, x, y, size, duration_s, volume, effect, repeat, repeat_max, hue_random, copies))
json::RecordForm json_record_form(json::MapTag, const Display*);
Json to_json_value(json::MapTag, const Display& display);
void write_json_value(json::MapTag, json::Writer& out, const Display& display);

// One media of a screen. `id`, `name`, `file`, `kind` and `bytes` are required; `duration_ms` and
// `effect_id` are written only when present.
struct Item {
  std::string id;
  std::string name;
  std::string file;
  MediaKind kind = MediaKind::image;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> duration_ms;
  bool enabled = false;
  std::optional<std::uint64_t> effect_id;
  ScreenTrigger trigger;
  Display display;
  friend bool operator==(const Item&, const Item&) = default;
};
BOOST_DESCRIBE_STRUCT(Item, (), (id, name, file, kind, bytes, duration_ms, enabled, effect_id, trigger, display))
json::RecordForm json_record_form(json::MapTag, const Item*);

// One screen. `legend` (null reads as absent) is written only when present, `irl` only when true.
struct Screen {
  std::string id;
  std::string name;
  bool simultaneous = false;
  std::uint32_t gap_ms = 300;
  std::vector<Item> items;
  std::optional<boards::SceneOverlay> legend;
  bool irl = false;
  friend bool operator==(const Screen&, const Screen&) = default;
};
BOOST_DESCRIBE_STRUCT(Screen, (), (id, name, simultaneous, gap_ms, items, legend, irl))
json::RecordForm json_record_form(json::MapTag, const Screen*);

// screens.json: {"screens": [...]} (also read as the bare list).
struct ScreensFile {
  std::vector<Screen> screens;
};
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, ScreensFile& out);

// The list as commands answer it and `screens_changed` carries it.
[[nodiscard]] Json screens_json(const std::vector<Screen>& screens);
// The file's text: {"screens": [...]}, pretty-printed.
[[nodiscard]] std::string screens_file_text(const std::vector<Screen>& screens);
// Reads the file's text; a key given twice is refused.
[[nodiscard]] std::expected<std::vector<Screen>, std::string> read_screens_file(std::string_view text);

// 8 characters 0-9/a-f.
[[nodiscard]] bool valid_screen_id(std::string_view id);
// The first 8 lower-case hexadecimal digits of a random version-4 UUID: the id of a new screen or item.
[[nodiscard]] std::string new_screen_id();

// The names the JSON form gives the values.
[[nodiscard]] std::string_view media_kind_name(MediaKind kind);

}  // namespace trovalen::screens
