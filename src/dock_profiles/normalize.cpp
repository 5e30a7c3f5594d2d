#include "dock_profiles/normalize.h"

#include "base/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace trovalen::dock_profiles {

namespace {

constexpr bool is_hex_digit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// An optional colour: empty stays empty (automatic), anything else a colour or empty.
std::string optional_colour(std::string_view text) { return text.empty() ? std::string() : hex_colour_or(text, ""); }

template <class I>
I clamp_int(I value, I min, I max) {
  return std::clamp(value, min, max);
}

// Within [min, max] on a grid of `steps_per_unit` steps, halves away from zero; `fallback` when
// not finite.
double clamp_step(double value, double min, double max, double steps_per_unit, double fallback) {
  if (!std::isfinite(value)) return fallback;
  return std::round(std::clamp(value, min, max) * steps_per_unit) / steps_per_unit;
}

// Each zone once, in the order given, the missing ones appended in their usual order.
std::vector<std::string> zone_order(const std::vector<std::string>& order) {
  static constexpr std::array<std::string_view, 4> kZones = {"stats", "board", "gifts", "chat"};
  std::vector<std::string> out;
  auto kept = [&](std::string_view zone) { return std::find(out.begin(), out.end(), zone) != out.end(); };
  for (const std::string& zone : order) {
    if (std::find(kZones.begin(), kZones.end(), zone) != kZones.end() && !kept(zone)) out.push_back(zone);
  }
  for (std::string_view zone : kZones) {
    if (!kept(zone)) out.emplace_back(zone);
  }
  return out;
}

// Each figure once, in the order given, the missing ones appended off.
std::vector<StatItem> stat_items(std::vector<StatItem> items) {
  static constexpr std::array<std::string_view, 8> kIds = {"diamonds", "earn",  "viewers", "follows",
                                                           "likes",    "gifts", "shares",  "messages"};
  std::vector<StatItem> out;
  auto kept = [&](std::string_view id) {
    return std::any_of(out.begin(), out.end(), [&](const StatItem& item) { return item.id == id; });
  };
  for (StatItem& item : items) {
    if (std::find(kIds.begin(), kIds.end(), item.id) != kIds.end() && !kept(item.id)) out.push_back(std::move(item));
  }
  for (std::string_view id : kIds) {
    if (!kept(id)) out.push_back(StatItem{std::string(id), false});
  }
  return out;
}

void normalize_look(Look& look, const Look& base) {
  look.accent = hex_colour_or(look.accent, base.accent);
  look.accent2 = hex_colour_or(look.accent2, base.accent2);
  look.text = hex_colour_or(look.text, base.text);
  look.border = hex_colour_or(look.border, base.border);
  look.nick = optional_colour(look.nick);
  look.value = hex_colour_or(look.value, base.value);
  look.counter = hex_colour_or(look.counter, base.counter);
  look.bg = word_or(look.bg, {"uni", "degrade"}, "uni");
  look.bg1 = hex_colour_or(look.bg1, base.bg1);
  look.bg2 = hex_colour_or(look.bg2, base.bg2);
  look.bgAngle = std::min<std::uint16_t>(look.bgAngle, 360);
  look.bgAlpha = std::min<std::uint8_t>(look.bgAlpha, 100);
  look.panelAlpha = std::min<std::uint8_t>(look.panelAlpha, 100);
  look.radius = std::min<std::uint8_t>(look.radius, 20);
  look.borderW = std::min<std::uint8_t>(look.borderW, 3);
  look.gap = std::min<std::uint8_t>(look.gap, 16);
  look.font = clamp_step(look.font, 11, 18, 2, base.font);
}

void normalize_layout(Layout& layout) {
  if (!layout.gifts && !layout.chat) layout.gifts = true;
  layout.order = zone_order(layout.order);
  layout.split = clamp_step(layout.split, 0.15, 0.8, 100, 0.45);
  layout.splitPx = clamp_int<std::uint8_t>(layout.splitPx, 4, 16);
}

void normalize_chat(Chat& chat) {
  chat.text = clamp_step(chat.text, 11, 18, 2, 13);
  chat.avatar = clamp_int<std::uint8_t>(chat.avatar, 16, 40);
  chat.nick = optional_colour(chat.nick);
  chat.msg = optional_colour(chat.msg);
  chat.gap = std::min<std::uint8_t>(chat.gap, 14);
}

void normalize_gifts(Gifts& gifts) {
  gifts.img = clamp_int<std::uint8_t>(gifts.img, 20, 64);
  gifts.nick = clamp_step(gifts.nick, 11, 18, 2, 13);
  gifts.combo = clamp_int<std::uint8_t>(gifts.combo, 12, 30);
  gifts.rowGap = std::min<std::uint8_t>(gifts.rowGap, 14);
  gifts.bigAt = clamp_int<std::uint32_t>(gifts.bigAt, 1, 10'000'000);
  gifts.density = word_or(gifts.density, {"serre", "normal", "aere"}, "normal");
}

void normalize_board(Board& board) {
  if (board.top != 3 && board.top != 5 && board.top != 10) board.top = 3;
  board.avatar = clamp_int<std::uint8_t>(board.avatar, 16, 40);
  board.mode = word_or(board.mode, {"compact", "detail"}, "compact");
}

void normalize_stats(Stats& stats) {
  stats.items = stat_items(std::move(stats.items));
  stats.view = word_or(stats.view, {"tuiles", "ligne", "tableau"}, "tuiles");
  stats.earnRate = clamp_step(stats.earnRate, 0.001, 0.05, 10000, 0.005);
}

void normalize_fx(Fx& fx) {
  fx.min = clamp_int<std::uint32_t>(fx.min, 1, 10'000'000);
  fx.size = clamp_int<std::uint8_t>(fx.size, 30, 100);
  fx.position = word_or(fx.position, {"chat", "cadeaux", "dock"}, "chat");
  fx.reserve = std::min<std::uint8_t>(fx.reserve, 60);
  fx.volume = std::min<std::uint8_t>(fx.volume, 100);
  fx.caption = word_or(fx.caption, {"complet", "court"}, "complet");
}

}  // namespace

std::string hex_colour_or(std::string_view text, std::string_view fallback) {
  std::string colour = ascii_lower(trim_white_space(text));
  const bool valid =
      colour.size() == 7 && colour[0] == '#' && std::all_of(colour.begin() + 1, colour.end(), is_hex_digit);
  return valid ? colour : std::string(fallback);
}

std::string word_or(std::string_view text, std::initializer_list<std::string_view> allowed, std::string_view fallback) {
  const bool listed = std::find(allowed.begin(), allowed.end(), text) != allowed.end();
  return std::string(listed ? text : fallback);
}

bool is_profile_id(std::string_view text) noexcept {
  return text.size() == 10 && text.starts_with("p-") && std::all_of(text.begin() + 2, text.end(), is_hex_digit);
}

std::string clean_profile_name(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    // U+0080 to U+009F, written C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    kept.push_back(name[i]);
  }
  std::string out(first_chars(collapse_white_space(kept), 40));
  if (out.empty()) return "Mon dock";
  return out;
}

DockProfile normalize_dock_profile(DockProfile profile) {
  static const DockProfile kDefault;
  if (!is_profile_id(profile.id)) profile.id.clear();
  profile.name = clean_profile_name(profile.name);
  profile.design = word_or(profile.design, {"modern", "compact", "studio", "minimal", "focus"}, "modern");
  normalize_look(profile.look, kDefault.look);
  normalize_layout(profile.layout);
  normalize_chat(profile.chat);
  normalize_gifts(profile.gifts);
  normalize_board(profile.board);
  normalize_stats(profile.stats);
  normalize_fx(profile.fx);
  return profile;
}

ProfilesFile normalize_profiles_file(ProfilesFile file) {
  std::vector<DockProfile> kept;
  kept.reserve(std::min(file.profiles.size(), kMaxProfiles));
  std::set<std::string, std::less<>> ids;
  for (DockProfile& profile : file.profiles) {
    if (kept.size() >= kMaxProfiles) break;
    DockProfile normalized = normalize_dock_profile(std::move(profile));
    if (normalized.id.empty() || !ids.insert(normalized.id).second) continue;
    kept.push_back(std::move(normalized));
  }
  file.profiles = std::move(kept);
  auto names_kept = [&](const std::optional<std::string>& id) { return id && ids.contains(*id); };
  if (!names_kept(file.obs)) file.obs.reset();
  if (!names_kept(file.floating)) file.floating.reset();
  file.version = 1;
  return file;
}

}  // namespace trovalen::dock_profiles
