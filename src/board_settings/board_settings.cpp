#include "board_settings/board_settings.h"

#include "base/media_files.h"
#include "base/text.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace trovalen::boards {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 1 to 40 bytes, each a-z, 0-9, "_" or "-": a style or font id.
bool is_style_word(std::string_view word) {
  if (word.empty() || word.size() > 40) return false;
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

// Empty, or at most 40 bytes of a-z, 0-9 and "-".
bool is_win_id(std::string_view id) {
  if (id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), value) != words.end();
}

void keep_word(std::string& value, std::initializer_list<std::string_view> words, std::string_view fallback) {
  if (!one_of(value, words)) value = std::string(fallback);
}

template <class T>
void clamp_to(T& value, T lowest, T highest) {
  value = std::clamp(value, lowest, highest);
}

template <class T>
void clamp_present(std::optional<T>& value, T lowest, T highest) {
  if (value) *value = std::clamp(*value, lowest, highest);
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A card's text: at most 3 cleaned lines, 80 characters in all, the line feeds counted.
std::string card_text(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  for (const std::string& line : card_text_lines(text, 80, 3)) {
    const std::size_t used = chars + (out.empty() ? 0 : 1);
    if (used >= 80) break;
    if (!out.empty()) out.push_back('\n');
    const std::string_view kept = first_chars(line, 80 - used);
    out.append(kept);
    chars = used + char_count(kept);
  }
  return out;
}

bool holds_nothing(const ItemSettings& card) {
  return trim_white_space(card.text).empty() && !card.hidden && card.image.empty() && card.side.empty() &&
         card.gift2.empty() && card.text_pos.empty() && card.pos == 0 && !card.gift_x && !card.gift_y &&
         !card.gift_scale && !card.gift2_x && !card.gift2_y && !card.gift2_scale && !card.image_scale && !card.text_x &&
         !card.text_y && !card.image_outline;
}

void normalize_card(const std::string& key, ItemSettings& card) {
  card.text = card_text(card.text);
  if (!is_screen_image_name(card.image)) card.image.clear();
  if (!one_of(card.side, {"gauche", "droite"})) card.side.clear();
  clamp_to<std::int32_t>(card.pos, -999, 999);
  for (std::optional<std::uint8_t>* place :
       {&card.gift_x, &card.gift_y, &card.gift2_x, &card.gift2_y, &card.text_x, &card.text_y}) {
    if (*place && **place > 100) *place = 100;
  }
  clamp_present<std::uint8_t>(card.gift_scale, 10, 100);
  clamp_present<std::uint8_t>(card.gift2_scale, 10, 100);
  if (!one_of(card.text_pos, {"premier", "dessus", "dessous", "gauche", "droite"})) card.text_pos.clear();
  if (card.gift2.size() > 64) {
    card.gift2.clear();
  } else if (card.gift2.size() >= 5 && card.gift2.starts_with("gift:") && !parse_gift_icon(card.gift2)) {
    card.gift2.clear();
  }
  clamp_present<std::uint16_t>(card.image_scale, 20, 200);
  if (!card.image_outline_color.empty())
    card.image_outline_color = normalize_hex_color(card.image_outline_color, "#ffffff");
  clamp_present<std::uint8_t>(card.image_outline_px, 1, 12);
  if (card.gift2 == key) card.gift2.clear();
}

}  // namespace

Json to_json_value(json::MapTag, const ItemSettings& item) {
  boost::json::object out;
  out.emplace("text", item.text);
  out.emplace("hidden", item.hidden);
  const auto text_if = [&](std::string_view key, const std::string& value) {
    if (!value.empty()) out.emplace(key, value);
  };
  const auto number_if = [&](std::string_view key, const auto& value) {
    if (value) out.emplace(key, *value);
  };
  text_if("image", item.image);
  text_if("side", item.side);
  if (item.pos != 0) out.emplace("pos", item.pos);
  number_if("gift_x", item.gift_x);
  number_if("gift_y", item.gift_y);
  number_if("gift_scale", item.gift_scale);
  text_if("gift2", item.gift2);
  number_if("gift2_x", item.gift2_x);
  number_if("gift2_y", item.gift2_y);
  number_if("gift2_scale", item.gift2_scale);
  number_if("image_scale", item.image_scale);
  text_if("text_pos", item.text_pos);
  number_if("text_x", item.text_x);
  number_if("text_y", item.text_y);
  if (item.image_outline) out.emplace("image_outline", true);
  text_if("image_outline_color", item.image_outline_color);
  number_if("image_outline_px", item.image_outline_px);
  return out;
}

json::RecordForm json_record_form(json::MapTag, const ItemSettings*) {
  return {.positional = true, .expected = "les réglages d'une carte", .named = "struct ItemSettings"};
}

json::RecordForm json_record_form(json::MapTag, const SceneOverlay*) {
  static constexpr std::array<std::string_view, 1> kOmitted = {"win_id"};
  return {.omitted_when_empty = kOmitted,
          .positional = true,
          .expected = "les réglages d'un tableau",
          .named = "struct SceneOverlay"};
}

json::Status from_json_value(json::MapTag tag, const Json& value, BoardItems& out) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  BoardItems items;
  for (const auto& member : *object) {
    const std::string_view key(member.key().data(), member.key().size());
    // A card given twice in a document is refused like any repeated member.
    if (tag.repeats(key)) return std::unexpected(json::MapError{"clé en double", std::string(key)});
    ItemSettings card;
    const json::detail::ReadStep step = tag.member_step(key);
    if (auto status = from_json_value(tag.at(step), member.value(), card); !status) {
      status.error().in_key(key);
      return status;
    }
    items.insert_or_assign(std::string(key), std::move(card));
  }
  out = std::move(items);
  return {};
}

SceneOverlay default_board_settings() { return SceneOverlay{}; }

SceneOverlay normalize_board_settings(SceneOverlay s) {
  const SceneOverlay defaults = default_board_settings();
  if (!is_short_id(s.key)) s.key = new_short_id();
  s.title = sanitize_text(s.title, 60);
  if (!is_style_word(s.style)) s.style = defaults.style;
  if (!is_win_id(s.win_id)) s.win_id.clear();
  clamp_to<std::uint32_t>(s.gift_size, 24, 300);
  clamp_to<std::uint32_t>(s.text_size, 10, 160);
  s.text_outline_color = normalize_hex_color(s.text_outline_color, defaults.text_outline_color);
  clamp_to<std::uint32_t>(s.text_outline_px, 1, 12);
  if (!is_style_word(s.font)) s.font = defaults.font;
  s.text_color = normalize_hex_color(s.text_color, defaults.text_color);
  s.accent_color = normalize_hex_color(s.accent_color, defaults.accent_color);
  clamp_to<std::uint32_t>(s.per_row, 1, 12);
  s.edge_px = std::min<std::uint32_t>(s.edge_px, 200);
  if (s.col_w != 0) clamp_to<std::uint32_t>(s.col_w, 120, 900);
  s.gap = std::min<std::uint32_t>(s.gap, 60);
  keep_word(s.align, {"left", "center", "right"}, defaults.align);
  s.bg_opacity = std::min<std::uint32_t>(s.bg_opacity, 100);
  s.radius = std::min<std::uint32_t>(s.radius, 40);
  s.depth = std::min<std::uint32_t>(s.depth, 100);
  clamp_to<std::uint32_t>(s.gift_pct, 20, 90);
  keep_word(s.gift_pos, {"centre", "haut-gauche", "haut-droite", "bas-gauche", "bas-droite"}, defaults.gift_pos);
  keep_word(s.image_fit, {"cover", "contain"}, defaults.image_fit);
  s.outline_color = normalize_hex_color(s.outline_color, defaults.outline_color);
  clamp_to<std::uint32_t>(s.outline_px, 1, 10);
  clamp_to<std::uint32_t>(s.scroll_speed, 10, 300);
  clamp_to<std::uint32_t>(s.rotate_s, 2, 30);
  if (s.rotate) s.scroll = false;
  keep_word(s.layout, {"carre", "ligne", "ecran", "colonnes"}, defaults.layout);
  keep_word(s.format, {"paysage", "portrait"}, defaults.format);
  s.items = normalize_board_items(std::move(s.items), 300);
  return s;
}

BoardItems normalize_board_items(BoardItems items, std::size_t limit) {
  BoardItems kept;
  std::size_t considered = 0;
  for (auto& [key, card] : items) {
    if (key.empty() || key.size() > 64) continue;
    if (considered++ >= limit) break;
    normalize_card(key, card);
    if (holds_nothing(card)) continue;
    kept.emplace(key, std::move(card));
  }
  return kept;
}

std::string normalize_hex_color(std::string_view color, std::string_view fallback) {
  const auto hex = [](char c) { return is_lower_hex(ascii_lower(c)); };
  if (color.size() != 7 || color[0] != '#' || !std::all_of(color.begin() + 1, color.end(), hex)) {
    return std::string(fallback);
  }
  return ascii_lower(color);
}

std::string new_short_id() {
  thread_local boost::uuids::random_generator generator;
  const boost::uuids::uuid id = generator();
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(8);
  for (std::size_t i = 0; i < 4; ++i) {
    out.push_back(kDigits[id.data[i] >> 4]);
    out.push_back(kDigits[id.data[i] & 0x0F]);
  }
  return out;
}

std::optional<std::uint64_t> parse_gift_icon(std::string_view text) {
  if (!text.starts_with("gift:") || text.size() < 6 || text.size() > 17) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text.substr(5)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::vector<std::string> card_text_lines(std::string_view text, std::size_t max_chars, std::size_t max_lines) {
  std::vector<std::string> lines;
  while (lines.size() < max_lines) {
    const std::size_t feed = text.find('\n');
    std::string line = sanitize_text(text.substr(0, feed), max_chars);
    if (!line.empty()) lines.push_back(std::move(line));
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

bool is_short_id(std::string_view text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), is_lower_hex);
}

}  // namespace trovalen::boards
