#include "screens/records.h"

#include <fmt/format.h>

#include <array>
#include <type_traits>
#include <utility>
#include <variant>

namespace trovalen::engine {
namespace {

namespace bj = boost::json;
using json::MapError;
using json::MapTag;
using json::Status;

constexpr std::array<std::string_view, 5> kKindNames = {"image", "video", "audio", "tiktok", "sticker"};
constexpr std::array<std::string_view, 9> kTriggerTags = {"manuel",     "cadeaux", "cadeau_min", "follow", "partage",
                                                          "abonnement", "likes",   "commande",   "arrivee"};

// The variant's one field, read from the object's other keys (`name` given twice refused); an
// error says which trigger it was read for, and the variant's name in the screens format.
template <class T>
Status read_field(MapTag tag, const bj::object& object, std::string_view name, T& out, json::Presence presence,
                  std::string_view trigger, std::string_view variant) {
  Status status = json::read_member(tag, object, name, out, presence);
  if (!status) {
    status.error().message = fmt::format("{}, pour un déclencheur « {} »", status.error().message, trigger);
    status.error().expecting(variant);
  }
  return status;
}

// The trigger of `index` in the tag list, its field read by `field`.
template <class Field>
Status make_trigger(std::size_t index, ScreenTrigger& out, Field&& field) {
  switch (index) {
    case 0: out.value = ScreenTrigger::Manual{}; return {};
    case 1: {
      ScreenTrigger::Gifts gifts;
      auto status = field("gift_ids", gifts.gift_ids, "struct variant ScreenTrigger::Cadeaux");
      if (status) out.value = std::move(gifts);
      return status;
    }
    case 2: {
      ScreenTrigger::MinGift min;
      auto status = field("coins", min.coins, "struct variant ScreenTrigger::CadeauMin");
      if (status) out.value = min;
      return status;
    }
    case 3: out.value = ScreenTrigger::Follow{}; return {};
    case 4: out.value = ScreenTrigger::Share{}; return {};
    case 5: out.value = ScreenTrigger::Subscribe{}; return {};
    case 6: {
      ScreenTrigger::Likes likes;
      auto status = field("every", likes.every, "struct variant ScreenTrigger::Likes");
      if (status) out.value = likes;
      return status;
    }
    case 7: {
      ScreenTrigger::Command command;
      auto status = field("word", command.word, "struct variant ScreenTrigger::Commande");
      if (status) out.value = std::move(command);
      return status;
    }
    default: {
      ScreenTrigger::Arrival arrival;
      auto status = field("pseudo", arrival.pseudo, "struct variant ScreenTrigger::Arrivee");
      if (status) out.value = std::move(arrival);
      return status;
    }
  }
}

std::expected<std::size_t, MapError> tag_index(const Json& tag) {
  const auto* text = tag.if_string();
  if (!text) return std::unexpected(json::kind_mismatch("un texte", tag));
  const std::string_view name(text->data(), text->size());
  for (std::size_t i = 0; i < kTriggerTags.size(); ++i) {
    if (kTriggerTags[i] == name) return i;
  }
  return std::unexpected(json::unknown_value(name, kTriggerTags));
}

}  // namespace

// Each variant is its fields after the tag; the arrival's pseudo is written only when set.
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Manual, (), ())
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Gifts, (), (gift_ids))
BOOST_DESCRIBE_STRUCT(ScreenTrigger::MinGift, (), (coins))
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Follow, (), ())
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Share, (), ())
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Subscribe, (), ())
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Likes, (), (every))
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Command, (), (word))
BOOST_DESCRIBE_STRUCT(ScreenTrigger::Arrival, (), (pseudo))

json::RecordForm json_record_form(MapTag, const ScreenTrigger::Arrival*) {
  static constexpr std::array<std::string_view, 1> kOmitted = {"pseudo"};
  return {.required = {}, .omitted_when_empty = kOmitted};
}

Json to_json_value(MapTag, const ScreenTrigger& trigger) {
  // The variant's index is its tag's place in kTriggerTags.
  static_assert(kTriggerTags.size() == std::variant_size_v<ScreenTrigger::Variant>);
  return std::visit(
      [&trigger](const auto& value) {
        return json::to_tagged_json("kind", kTriggerTags[trigger.value.index()], value);
      },
      trigger.value);
}

// What to_json_value builds, laid out as it goes: the screens file is written without its document.
void write_json_value(MapTag, json::Writer& out, const ScreenTrigger& trigger) {
  out.begin_object();
  out.key("kind").string(kTriggerTags[trigger.value.index()]);
  std::visit(
      [&out](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ScreenTrigger::Gifts>) {
          json::write_value(out.key("gift_ids"), value.gift_ids);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::MinGift>) {
          out.key("coins").u64(value.coins);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Likes>) {
          out.key("every").u64(value.every);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Command>) {
          out.key("word").string(value.word);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Arrival>) {
          if (value.pseudo) out.key("pseudo").string(*value.pseudo);
        }
      },
      trigger.value);
  out.end_object();
}

Status from_json_value(MapTag tag, const Json& value, ScreenTrigger& out) {
  if (const auto* array = value.if_array()) {
    // The tag, then the variant's field.
    if (array->empty()) return std::unexpected(MapError{"étiquette `kind` manquante", {}});
    auto index = tag_index((*array)[0]);
    if (!index) return std::unexpected(index.error().in_index(0));
    const bool bare = *index == 0 || (*index >= 3 && *index <= 5);
    const std::size_t wanted = bare ? 1 : 2;
    const bool optional_field = *index == 8;
    if (array->size() > wanted || (array->size() < wanted && !optional_field)) {
      return std::unexpected(
          MapError{fmt::format("{} valeur(s) attendue(s), {} trouvée(s)", wanted, array->size()), {}});
    }
    return make_trigger(*index, out, [&](std::string_view, auto& field, std::string_view) -> Status {
      if (array->size() < 2) return {};
      const json::detail::ReadStep step = tag.element_step(1);
      Status status = from_json_value(tag.at(step), (*array)[1], field);
      if (!status) status.error().in_index(1);
      return status;
    });
  }
  const auto* object = value.if_object();
  if (!object)
    return std::unexpected(json::kind_mismatch("un déclencheur (un objet ou une liste)", value)
                               .expecting("internally tagged enum ScreenTrigger"));
  if (tag.repeats("kind")) return std::unexpected(json::detail::repeated_key("kind"));
  const Json* kind = object->if_contains("kind");
  if (!kind) return std::unexpected(json::detail::missing_key("kind"));
  auto index = tag_index(*kind);
  if (!index) return std::unexpected(index.error().in_key("kind"));
  return make_trigger(*index, out, [&](std::string_view name, auto& field, std::string_view variant) {
    const json::Presence presence = *index == 8 ? json::Presence::optional : json::Presence::required;
    return read_field(tag, *object, name, field, presence, kTriggerTags[*index], variant);
  });
}

Json to_json_value(MapTag, ItemKind kind) { return Json(kKindNames[static_cast<std::size_t>(kind)]); }
void write_json_value(MapTag, json::Writer& out, ItemKind kind) {
  out.string(kKindNames[static_cast<std::size_t>(kind)]);
}

Status from_json_value(MapTag tag, const Json& value, ItemKind& out) {
  auto index = json::read_name(tag, value, {.names = kKindNames, .one_key = json::OneKeyValue::null_only});
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<ItemKind>(*index);
  return {};
}

}  // namespace trovalen::engine

namespace trovalen::screens {
namespace {

namespace bj = boost::json;
using json::MapTag;
using json::Status;

constexpr std::array<std::string_view, 7> kPlaceNames = {"centre", "haut",  "bas",   "gauche",
                                                         "droite", "libre", "hasard"};
constexpr std::array<std::string_view, 4> kEffectNames = {"fondu", "pop", "glissement", "aucun"};

template <class E, std::size_t N>
Status read_enum(MapTag tag, const Json& value, const std::array<std::string_view, N>& names, E& out) {
  auto index = json::read_name(tag, value, {.names = names, .one_key = json::OneKeyValue::null_only});
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<E>(*index);
  return {};
}

}  // namespace

Json to_json_value(MapTag, DisplayPlace place) { return Json(kPlaceNames[static_cast<std::size_t>(place)]); }
void write_json_value(MapTag, json::Writer& out, DisplayPlace place) {
  out.string(kPlaceNames[static_cast<std::size_t>(place)]);
}
Status from_json_value(MapTag tag, const Json& value, DisplayPlace& out) {
  return read_enum(tag, value, kPlaceNames, out);
}
Json to_json_value(MapTag, DisplayEffect effect) { return Json(kEffectNames[static_cast<std::size_t>(effect)]); }
void write_json_value(MapTag, json::Writer& out, DisplayEffect effect) {
  out.string(kEffectNames[static_cast<std::size_t>(effect)]);
}
Status from_json_value(MapTag tag, const Json& value, DisplayEffect& out) {
  return read_enum(tag, value, kEffectNames, out);
}

json::RecordForm json_record_form(MapTag, const Display*) {
  static constexpr std::array<std::string_view, 1> kOmitted = {"hue_random"};
  return {.omitted_when_empty = kOmitted,
          .positional = true,
          .expected = "l'affichage d'un élément",
          .named = "struct Display"};
}

Json to_json_value(MapTag tag, const Display& display) {
  Json out = json::to_json_value<Display>(tag, display);
  if (display.copies == 1) out.as_object().erase("copies");
  return out;
}

void write_json_value(MapTag, json::Writer& out, const Display& display) {
  out.begin_object();
  json::detail::write_members(out, display, display.copies == 1 ? "copies" : "");
  out.end_object();
}

json::RecordForm json_record_form(MapTag, const Item*) {
  static constexpr std::array<std::string_view, 5> kRequired = {"id", "name", "file", "kind", "bytes"};
  static constexpr std::array<std::string_view, 2> kOmitted = {"duration_ms", "effect_id"};
  return {.required = kRequired,
          .omitted_when_empty = kOmitted,
          .positional = true,
          .expected = "un élément d'écran",
          .named = "struct Item"};
}

json::RecordForm json_record_form(MapTag, const Screen*) {
  static constexpr std::array<std::string_view, 2> kRequired = {"id", "name"};
  static constexpr std::array<std::string_view, 2> kOmitted = {"legend", "irl"};
  return {.required = kRequired, .omitted_when_empty = kOmitted, .expected = "un écran"};
}

Status from_json_value(MapTag tag, const Json& value, ScreensFile& out) {
  if (value.is_array()) return json::read_value(tag, value, out.screens);
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  return json::read_member(tag, *object, "screens", out.screens);
}

Json screens_json(const std::vector<Screen>& screens) { return json::to_json(screens); }

std::string screens_file_text(const std::vector<Screen>& screens) {
  // Laid out as it goes: building the document of 4,000 items and freeing it took most of a save.
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  json::write_value(out.key("screens"), screens);
  out.end_object();
  return text;
}

std::expected<std::vector<Screen>, std::string> read_screens_file(std::string_view text) {
  auto file = json::read_document<ScreensFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(file->screens);
}

bool valid_screen_id(std::string_view id) { return boards::is_short_id(id); }

std::string new_screen_id() { return boards::new_short_id(); }

std::string_view media_kind_name(MediaKind kind) {
  static constexpr std::array<std::string_view, 5> kNames = {"image", "video", "audio", "tiktok", "sticker"};
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace trovalen::screens
