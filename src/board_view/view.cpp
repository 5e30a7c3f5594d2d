#include "board_view/view.h"

#include "base/media_files.h"
#include "base/text.h"
#include "presets/checks.h"
#include "presets/scene_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace trovalen::board_view {

namespace bj = boost::json;

namespace {

constexpr std::size_t kTextChars = 80;
constexpr std::size_t kCommandLabelChars = 30;

std::string scene_image_address(std::string_view key, std::string_view name) {
  return fmt::format("/o/scene-image/{}/{}", key, name);
}

// Decodes one UTF-8 scalar at `at`, moving `at` past it; U+FFFD for a broken sequence.
char32_t next_scalar(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return U'\uFFFD';
  }
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return code;
}

// The characters of a command label: letters and digits (Unicode), "-" and "_", at most 30.
std::string command_label_chars(std::string_view pattern) {
  std::string out;
  std::size_t taken = 0;
  for (std::size_t at = 0; at < pattern.size() && taken < kCommandLabelChars;) {
    const std::size_t start = at;
    const char32_t code = next_scalar(pattern, at);
    if (code == U'-' || code == U'_' || is_alphanumeric(code)) {
      out.append(pattern.substr(start, at - start));
      ++taken;
    }
  }
  return out;
}

struct TriggerFace {
  std::string icon;
  std::string name;
  std::optional<std::uint32_t> coins;
  std::optional<std::string> image;
};

TriggerFace trigger_face(const presets::Trigger& trigger, const GiftLookup& gift_lookup) {
  struct Visitor {
    const GiftLookup& gifts;
    TriggerFace operator()(const presets::GiftExact& gift) const {
      TriggerFace face{.icon = "gift", .name = "Cadeau"};
      std::optional<GiftInfo> known;
      if (gift.gift_id && gifts) known = gifts(*gift.gift_id);
      if (known && !known->name.empty()) {
        face.name = known->name;
      } else if (gift.gift_name) {
        face.name = *gift.gift_name;
      }
      if (known) {
        face.coins = known->diamonds;
        face.image = known->image;
      }
      return face;
    }
    TriggerFace operator()(const presets::GiftAny&) const { return {.icon = "gift_any", .name = "Tout cadeau"}; }
    TriggerFace operator()(const presets::GiftThreshold& t) const {
      return {.icon = "coins", .name = fmt::format("Cadeau ≥ {} pièces", t.min_diamonds), .coins = t.min_diamonds};
    }
    TriggerFace operator()(const presets::LikeThreshold& t) const {
      return {.icon = "like", .name = fmt::format("{} likes", t.every_n)};
    }
    TriggerFace operator()(const presets::Follow&) const { return {.icon = "follow", .name = "Follow"}; }
    TriggerFace operator()(const presets::Share&) const { return {.icon = "share", .name = "Partage"}; }
    TriggerFace operator()(const presets::Subscribe&) const { return {.icon = "subscribe", .name = "Abonnement"}; }
    TriggerFace operator()(const presets::CommentCommand& c) const {
      const presets::CommandWord word = presets::chat_command_word(c.pattern);
      TriggerFace face{.icon = "command"};
      switch (word.kind) {
        case presets::CommandWord::Kind::any_comment: face.name = "Tout commentaire"; break;
        case presets::CommandWord::Kind::word: face.name = "!" + word.word; break;
        case presets::CommandWord::Kind::other: {
          std::string chars = command_label_chars(c.pattern);
          face.name = chars.empty() ? std::string("Commande") : "!" + chars;
          break;
        }
      }
      return face;
    }
  };
  return std::visit(Visitor{gift_lookup}, trigger);
}

std::string family_of(std::string_view category) {
  std::string folded = to_lower_unicode(trim_white_space(category));
  auto replace_all = [&](std::string_view from, std::string_view to) {
    for (std::size_t at = folded.find(from); at != std::string::npos; at = folded.find(from, at + to.size()))
      folded.replace(at, from.size(), to);
  };
  replace_all("à", "a");
  replace_all("â", "a");
  replace_all("è", "e");
  replace_all("é", "e");
  replace_all("ê", "e");
  if (folded == "aider") return "aide";
  if (folded == "pas aider") return "gene";
  if (folded == "chaos") return "chaos";
  return "autre";
}

bool label_skipped(std::string_view label) {
  static constexpr std::string_view kFragments[] = {"durée",          "(s", "temps",   "intervalle", "puissance",
                                                    "multiplicateur", "×",  "hauteur", "tier",       "objectif",
                                                    "amélioration du"};
  const std::string lower = to_lower_unicode(label);
  return std::ranges::any_of(kFragments, [&](std::string_view f) { return lower.find(f) != std::string::npos; });
}

std::optional<double> number_of(const Json& value) {
  if (value.is_int64()) return static_cast<double>(value.get_int64());
  if (value.is_uint64()) return static_cast<double>(value.get_uint64());
  if (value.is_double()) return value.get_double();
  if (!value.is_string()) return std::nullopt;
  const std::string_view text = trim_white_space(std::string_view(value.get_string()));
  if (text.empty()) return std::nullopt;
  double out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// The count of a finite value of at least 1, rounded half away from zero; values at or above
// 2^63 are clamped before the conversion, which would otherwise be undefined.
std::optional<std::int64_t> quantity_of(double value) {
  if (!std::isfinite(value) || value < 1) return std::nullopt;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(rounded);
}

std::optional<std::int64_t> action_quantity(const ActionRef& action, const ActionInfo& info) {
  for (const catalog::ParamDef& param : info.params) {
    if (param.kind == catalog::ParamKind::string || param.kind == catalog::ParamKind::choice) continue;
    if (param.optional || label_skipped(param.label)) continue;
    std::optional<double> value;
    if (const bj::object* params = action.params.if_object()) {
      if (const Json* given = params->if_contains(param.name)) value = number_of(*given);
    }
    if (!value && param.default_value) value = number_of(*param.default_value);
    if (!value) return std::nullopt;
    return quantity_of(*value);
  }
  return std::nullopt;
}

std::string actions_text(const std::vector<BoardAction>& actions, std::string_view trigger_name) {
  if (actions.empty()) return sanitize_text(trigger_name, kTextChars);
  std::string joined;
  for (const BoardAction& action : actions) {
    if (!joined.empty()) joined += ", ";
    if (action.qty && *action.qty >= 2) joined += fmt::format("{}× ", *action.qty);
    joined += action.label;
  }
  return sanitize_text(joined, kTextChars);
}

std::string case_text(const boards::ItemSettings* card, const std::string& default_text) {
  if (!card) return default_text;
  const std::string_view own = trim_white_space(card->text);
  return own.empty() ? default_text : std::string(own);
}

void apply_card(BoardCase& row, const boards::ItemSettings& card, std::string_view key) {
  row.side = card.side == "gauche" || card.side == "droite" ? card.side : "auto";
  row.pos = card.pos;
  row.hidden = card.hidden;
  row.gift_x = card.gift_x;
  row.gift_y = card.gift_y;
  row.gift_scale = card.gift_scale;
  row.image_scale = card.image_scale;
  row.text_x = card.text_x;
  row.text_y = card.text_y;
  if (!card.text_pos.empty()) row.text_pos = card.text_pos;
  if (card.image_outline) {
    row.image_outline = std::pair{card.image_outline_color.empty() ? std::string("#ffffff") : card.image_outline_color,
                                  card.image_outline_px.value_or(4)};
  }
  if (is_screen_image_name(card.image) && boards::is_short_id(key)) row.custom = scene_image_address(key, card.image);
}

void fold_second_triggers(std::vector<BoardCase>& cases, const boards::SceneOverlay& settings,
                          const GiftLookup& gift_lookup) {
  if (settings.items.empty()) return;
  std::set<std::string, std::less<>> folded;
  std::set<std::string, std::less<>> hosts;
  for (BoardCase& host : cases) {
    if (host.hidden || host.disabled) continue;
    auto card = settings.items.find(host.rule);
    if (card == settings.items.end() || card->second.gift2.empty()) continue;
    const boards::ItemSettings& own = card->second;
    BoardGift2 second{.x = own.gift2_x, .y = own.gift2_y, .scale = own.gift2_scale};
    if (std::optional<std::uint64_t> gift = boards::parse_gift_icon(own.gift2)) {
      std::optional<GiftInfo> known = gift_lookup ? gift_lookup(*gift) : std::nullopt;
      second.rule = own.gift2;
      second.name = known && !known->name.empty() ? known->name : std::string("Cadeau");
      if (known) second.image = known->image;
      second.icon = "gift";
      host.gift2 = std::move(second);
      continue;
    }
    const std::string& other = own.gift2;
    if (other == host.rule || folded.contains(host.rule) || folded.contains(other) || hosts.contains(other)) continue;
    auto shown = std::ranges::find(cases, other, &BoardCase::rule);
    if (shown == cases.end()) continue;
    second.rule = shown->rule;
    second.name = shown->name;
    second.image = shown->image;
    second.icon = shown->icon;
    host.gift2 = std::move(second);
    shown->inside = host.rule;
    folded.insert(other);
    hosts.insert(host.rule);
  }
}

Json opt_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::optional<boards::SceneOverlay> board_settings_of(const presets::Preset& scene) {
  if (!scene.overlay) return std::nullopt;
  auto read = json::from_json<boards::SceneOverlay>(Json(scene.overlay->fields));
  if (!read) return std::nullopt;
  return std::move(*read);
}

presets::SceneOverlay carried_board_settings(const boards::SceneOverlay& settings) {
  presets::SceneOverlay carried;
  if (Json value = json::to_json(settings); value.is_object()) carried.fields = std::move(value.get_object());
  return carried;
}

BoardAction board_action_summary(const ActionRef& action, const ActionLookup& action_lookup) {
  if (action.game == "overlay") return {.label = "Lancer l'overlay", .family = "overlay"};
  std::optional<ActionInfo> info = action_lookup ? action_lookup(action.game, action.action_id) : std::nullopt;
  if (!info) return {.label = action.action_id, .family = "autre"};
  return {.label = info->label, .qty = action_quantity(action, *info), .family = family_of(info->category)};
}

BoardView scene_board_view(const presets::Preset& scene, const GiftLookup& gift_lookup,
                           const ActionLookup& action_lookup, bool include_disabled) {
  BoardView view{.scene = scene.id, .name = scene.name};
  view.settings = board_settings_of(scene).value_or(boards::default_board_settings());
  for (const presets::Rule& rule : scene.rules) {
    if (!rule.enabled && !include_disabled) continue;
    TriggerFace face = trigger_face(rule.trigger, gift_lookup);
    BoardCase row{.rule = rule.id,
                  .icon = std::move(face.icon),
                  .image = std::move(face.image),
                  .name = std::move(face.name),
                  .coins = face.coins};
    for (const ActionRef& action : rule.actions) row.actions.push_back(board_action_summary(action, action_lookup));
    row.default_text = actions_text(row.actions, row.name);
    auto card = view.settings.items.find(rule.id);
    const boards::ItemSettings* own = card == view.settings.items.end() ? nullptr : &card->second;
    row.text = case_text(own, row.default_text);
    if (own) apply_card(row, *own, view.settings.key);
    row.disabled = !rule.enabled;
    view.items.push_back(std::move(row));
  }
  fold_second_triggers(view.items, view.settings, gift_lookup);
  return view;
}

std::optional<presets::Preset> find_scene_by_board_key(const presets::SceneStore& store, std::string_view key) {
  // Only a key of the board form names a folder or a page: any other is no board's.
  if (!boards::is_short_id(key)) return std::nullopt;
  presets::PresetsFile file = store.presets_snapshot();
  for (presets::Preset& scene : file.presets) {
    if (scene.overlay && scene.overlay->key() == key) return std::move(scene);
  }
  return std::nullopt;
}

BoardCase board_sample_gift_case(const GiftLookup& gift_lookup, std::uint64_t gift_id, std::string_view fallback_name,
                                 std::uint32_t fallback_coins, std::string_view text) {
  std::optional<GiftInfo> known = gift_lookup ? gift_lookup(gift_id) : std::nullopt;
  BoardCase row{.rule = fmt::format("exemple-{}", gift_id), .icon = "gift"};
  row.name = known && !known->name.empty() ? known->name : std::string(fallback_name);
  row.coins = known ? known->diamonds : fallback_coins;
  if (known) row.image = known->image;
  row.text = std::string(text);
  row.default_text = std::string(text);
  row.side = "gauche";
  return row;
}

BoardCase sample_trigger_row(std::string_view rule, std::string_view icon, std::string_view name,
                             std::string_view text) {
  return BoardCase{.rule = std::string(rule),
                   .icon = std::string(icon),
                   .name = std::string(name),
                   .text = std::string(text),
                   .default_text = std::string(text),
                   .side = "gauche"};
}

// ---- Legends -------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kAnimationPrefix = "Animation TikTok · ";

std::string legend_default_text(const screens::Item& item) {
  using screens::MediaKind;
  switch (item.kind) {
    case MediaKind::sticker:
      return item.display.copies >= 2 ? fmt::format("{} stickers", item.display.copies) : std::string("1 sticker");
    case MediaKind::tiktok: {
      std::string_view name = trim_white_space(item.name);
      if (name.size() >= kAnimationPrefix.size() && name.starts_with(kAnimationPrefix))
        name.remove_prefix(kAnimationPrefix.size());
      return sanitize_text(name, kTextChars);
    }
    case MediaKind::image:
    case MediaKind::video:
    case MediaKind::audio: {
      std::string_view name = trim_white_space(item.name);
      const std::size_t dot = name.rfind('.');
      if (dot != std::string_view::npos && dot != 0 && dot + 1 < name.size()) {
        const std::string_view ext = name.substr(dot + 1);
        const bool plain = ext.size() <= 5 && std::ranges::all_of(ext, [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                           });
        if (plain) name = name.substr(0, dot);
      }
      return sanitize_text(name, kTextChars);
    }
  }
  return {};
}

void push_legend_row(BoardView& view, BoardCase row, const screens::Item& item, const std::string& default_text) {
  auto card = view.settings.items.find(row.rule);
  row.default_text = default_text;
  row.side = "gauche";
  if (card != view.settings.items.end()) {
    row.text = case_text(&card->second, default_text);
    if (card->second.side == "droite") row.side = "droite";
    row.pos = card->second.pos;
    row.hidden = card->second.hidden;
  } else {
    row.text = default_text;
  }
  row.disabled = !item.enabled;
  view.items.push_back(std::move(row));
}

}  // namespace

boards::SceneOverlay default_legend_settings() {
  boards::SceneOverlay s = boards::default_board_settings();
  s.title = "Les médias de l'écran";
  s.show_title = false;
  s.layout = "ligne";
  s.gift_size = 48;
  s.text_size = 24;
  s.per_row = 1;
  s.scroll = true;
  return s;
}

BoardView screen_legend_view(const screens::Screen& screen, const GiftLookup& gift_lookup, bool include_disabled) {
  using Trigger = screens::ScreenTrigger;
  BoardView view{
      .scene = screen.id, .name = screen.name, .settings = screen.legend.value_or(default_legend_settings())};
  for (const screens::Item& item : screen.items) {
    if (!item.enabled && !include_disabled) continue;
    const std::string default_text = legend_default_text(item);
    auto one = [&](std::string icon, std::string name, std::optional<std::uint32_t> coins = std::nullopt) {
      push_legend_row(view,
                      BoardCase{.rule = item.id, .icon = std::move(icon), .name = std::move(name), .coins = coins},
                      item, default_text);
    };
    const Trigger::Variant& trigger = item.trigger.value;
    if (const auto* gifts = std::get_if<Trigger::Gifts>(&trigger)) {
      const bool split = gifts->gift_ids.size() >= 2;
      for (std::uint64_t gift : gifts->gift_ids) {
        std::optional<GiftInfo> known = gift_lookup ? gift_lookup(gift) : std::nullopt;
        BoardCase row{.rule = split ? fmt::format("{}-{}", item.id, gift) : item.id, .icon = "gift"};
        row.name = known && !known->name.empty() ? known->name : std::string("Cadeau");
        if (known) {
          row.coins = known->diamonds;
          row.image = known->image;
        }
        push_legend_row(view, std::move(row), item, default_text);
      }
    } else if (const auto* min = std::get_if<Trigger::MinGift>(&trigger)) {
      one("coins", fmt::format("Cadeau ≥ {} pièces", min->coins), min->coins);
    } else if (std::holds_alternative<Trigger::Follow>(trigger)) {
      one("follow", "Follow");
    } else if (std::holds_alternative<Trigger::Share>(trigger)) {
      one("share", "Partage");
    } else if (std::holds_alternative<Trigger::Subscribe>(trigger)) {
      one("subscribe", "Abonnement");
    } else if (const auto* likes = std::get_if<Trigger::Likes>(&trigger)) {
      one("like", fmt::format("{} likes", likes->every));
    } else if (const auto* command = std::get_if<Trigger::Command>(&trigger)) {
      one("command", "!" + command->word);
    } else if (const auto* arrival = std::get_if<Trigger::Arrival>(&trigger)) {
      one("follow", arrival->pseudo ? *arrival->pseudo + " a rejoint" : std::string("A rejoint le live"));
    }
  }
  return view;
}

BoardView page_board_view(BoardView view) {
  std::erase_if(view.items, [](const BoardCase& row) { return row.hidden || row.inside; });
  for (BoardCase& row : view.items) row.actions.clear();
  view.settings.items.clear();
  return view;
}

// ---- JSON ----------------------------------------------------------------------------------------

Json serialize_board_gift2(const BoardGift2& gift2) {
  bj::object out;
  out["rule"] = gift2.rule;
  out["icon"] = gift2.icon;
  out["image"] = opt_text(gift2.image);
  out["name"] = gift2.name;
  if (gift2.x) out["x"] = *gift2.x;
  if (gift2.y) out["y"] = *gift2.y;
  if (gift2.scale) out["scale"] = *gift2.scale;
  return out;
}

Json serialize_image_outline(const std::pair<std::string, std::uint8_t>& outline) {
  return bj::array{Json(outline.first), Json(outline.second)};
}

namespace {

Json case_json(const BoardCase& row) {
  bj::object out;
  out["rule"] = row.rule;
  out["icon"] = row.icon;
  out["image"] = opt_text(row.image);
  out["name"] = row.name;
  out["coins"] = row.coins ? Json(*row.coins) : Json(nullptr);
  if (row.custom) out["custom"] = *row.custom;
  out["text"] = row.text;
  out["default_text"] = row.default_text;
  out["hidden"] = row.hidden;
  out["side"] = row.side;
  if (row.pos != 0) out["pos"] = row.pos;
  if (row.disabled) out["disabled"] = true;
  if (row.gift_x) out["gift_x"] = *row.gift_x;
  if (row.gift_y) out["gift_y"] = *row.gift_y;
  if (row.gift_scale) out["gift_scale"] = *row.gift_scale;
  if (row.gift2) out["gift2"] = serialize_board_gift2(*row.gift2);
  if (row.inside) out["inside"] = *row.inside;
  if (row.image_scale) out["image_scale"] = *row.image_scale;
  if (row.image_outline) out["image_outline"] = serialize_image_outline(*row.image_outline);
  if (row.text_pos) out["text_pos"] = *row.text_pos;
  if (row.text_x) out["text_x"] = *row.text_x;
  if (row.text_y) out["text_y"] = *row.text_y;
  if (!row.actions.empty()) {
    bj::array actions;
    for (const BoardAction& action : row.actions) {
      bj::object one;
      one["label"] = action.label;
      if (action.qty) one["qty"] = *action.qty;
      one["family"] = action.family;
      actions.push_back(std::move(one));
    }
    out["actions"] = std::move(actions);
  }
  return out;
}

}  // namespace

Json board_view_json(const BoardView& view) {
  bj::object out;
  out["scene"] = view.scene;
  out["name"] = view.name;
  out["settings"] = json::to_json(view.settings);
  bj::array items;
  items.reserve(view.items.size());
  for (const BoardCase& row : view.items) items.push_back(case_json(row));
  out["items"] = std::move(items);
  if (view.sample) out["sample"] = true;
  return out;
}

namespace {

// What serialize_board_gift2 builds, laid out as it goes.
void write_gift2(json::Writer& out, const BoardGift2& gift2) {
  out.begin_object();
  out.field("rule", gift2.rule);
  out.field("icon", gift2.icon);
  out.nullable("image", gift2.image);
  out.field("name", gift2.name);
  out.omitted_unless("x", gift2.x);
  out.omitted_unless("y", gift2.y);
  out.omitted_unless("scale", gift2.scale);
  out.end_object();
}

// What case_json builds, laid out as it goes.
void write_case(json::Writer& out, const BoardCase& row) {
  out.begin_object();
  out.field("rule", row.rule);
  out.field("icon", row.icon);
  out.nullable("image", row.image);
  out.field("name", row.name);
  out.nullable("coins", row.coins);
  out.omitted_unless("custom", row.custom);
  out.field("text", row.text);
  out.field("default_text", row.default_text);
  out.key("hidden").boolean(row.hidden);
  out.field("side", row.side);
  if (row.pos != 0) out.field("pos", row.pos);
  if (row.disabled) out.key("disabled").boolean(true);
  out.omitted_unless("gift_x", row.gift_x);
  out.omitted_unless("gift_y", row.gift_y);
  out.omitted_unless("gift_scale", row.gift_scale);
  if (row.gift2) write_gift2(out.key("gift2"), *row.gift2);
  out.omitted_unless("inside", row.inside);
  out.omitted_unless("image_scale", row.image_scale);
  if (row.image_outline) {
    out.key("image_outline").begin_array();
    out.string(row.image_outline->first);
    out.u64(row.image_outline->second);
    out.end_array();
  }
  out.omitted_unless("text_pos", row.text_pos);
  out.omitted_unless("text_x", row.text_x);
  out.omitted_unless("text_y", row.text_y);
  if (!row.actions.empty()) {
    out.key("actions").begin_array();
    for (const BoardAction& action : row.actions) {
      out.begin_object();
      out.field("label", action.label);
      out.omitted_unless("qty", action.qty);
      out.field("family", action.family);
      out.end_object();
    }
    out.end_array();
  }
  out.end_object();
}

}  // namespace

// board_view_json's text, laid out as it goes: the view is built on every change of a scene, and
// building and freeing its document took a large part of it.
std::string serialize_scene_board_view(const BoardView& view) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.field("scene", view.scene);
  out.field("name", view.name);
  out.key("settings").json(json::to_json(view.settings));
  out.key("items").begin_array();
  for (const BoardCase& row : view.items) write_case(out, row);
  out.end_array();
  if (view.sample) out.key("sample").boolean(true);
  out.end_object();
  return text;
}

}  // namespace trovalen::board_view
