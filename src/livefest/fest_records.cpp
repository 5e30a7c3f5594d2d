#include "livefest/fest_records.h"

#include "base/saturating.h"
#include "base/text.h"
#include "commands/shared_helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace trovalen::livefest {
namespace {

template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::uint8_t index) {
  return index < N ? names[index] : names[N - 1];
}

std::string cleaned_or(std::string_view text, std::size_t max_chars, std::string_view fallback) {
  std::string out = sanitize_text(text, max_chars);
  if (out.empty()) out = std::string(fallback);
  return out;
}

// Entries with more points first; equal points by nick, then by user id.
bool ranks_before(const std::string& id_a, const Supporter& a, const std::string& id_b, const Supporter& b) {
  if (a.points != b.points) return a.points > b.points;
  if (a.nick != b.nick) return a.nick < b.nick;
  return id_a < id_b;
}

}  // namespace

std::string_view kind_name(FestKind kind) { return name_at(kKindNames, static_cast<std::uint8_t>(kind)); }
std::string_view colour_name(FestColour colour) { return name_at(kColourNames, static_cast<std::uint8_t>(colour)); }
std::string_view align_name(FestAlign align) { return name_at(kAlignNames, static_cast<std::uint8_t>(align)); }
std::string_view orientation_name(FestOrientation orientation) {
  return name_at(kOrientationNames, static_cast<std::uint8_t>(orientation));
}
std::string_view shape_name(FestShape shape) { return name_at(kShapeNames, static_cast<std::uint8_t>(shape)); }
std::string_view counting_name(FestCounting counting) {
  return name_at(kCountingNames, static_cast<std::uint8_t>(counting));
}

FestKind kind_of_word(std::string_view word) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == word) return static_cast<FestKind>(i);
  }
  return FestKind::rang;
}

bool is_zeza_fest_gift(std::uint64_t gift_id) noexcept {
  return std::ranges::any_of(kZezaFestGifts, [gift_id](const FestGift& gift) { return gift.id == gift_id; });
}

std::string_view default_name(FestKind kind) {
  switch (kind) {
    case FestKind::records: return "Records du Fest";
    case FestKind::guide: return "Guide des cadeaux du Fest";
    case FestKind::pop: return "POP FEST";
    case FestKind::rang: break;
  }
  return "Rang du Fest";
}

bool is_overlay_key(std::string_view key) noexcept {
  return key.size() == 8 &&
         std::ranges::all_of(key, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string new_overlay_key() { return fmt::format("{:08x}", commands::random_u64() >> 32); }

FestOverlay normalize_overlay(FestOverlay overlay, std::string (*new_key)()) {
  if (!is_overlay_key(overlay.key)) overlay.key = new_key();
  overlay.name = cleaned_or(overlay.name, kNameChars, default_name(overlay.kind));
  overlay.annonce_texte = cleaned_or(overlay.annonce_texte, kTextChars, "Nouveau record !");
  overlay.taille = std::clamp<std::uint16_t>(overlay.taille, 40, 160);
  overlay.seuil = std::clamp<std::uint64_t>(overlay.seuil, 10, 10'000'000);
  overlay.multiplicateur = overlay.multiplicateur == 0 ? 1 : std::min<std::uint32_t>(overlay.multiplicateur, 10);
  overlay.duree_victoire_s = std::clamp<std::uint32_t>(overlay.duree_victoire_s, 3, 30);
  overlay.message = cleaned_or(overlay.message, kTextChars, "Bravo {pseudo}");
  std::vector<std::string> lots;
  for (const std::string& lot : overlay.lots) {
    if (lots.size() == kMaxLots) break;
    std::string cleaned = sanitize_text(lot, kLotChars);
    if (!cleaned.empty()) lots.push_back(std::move(cleaned));
  }
  overlay.lots = std::move(lots);
  return overlay;
}

std::vector<FestOverlay> normalize_overlays(std::vector<FestOverlay> overlays, std::string (*new_key)()) {
  if (overlays.size() > kMaxOverlays) overlays.resize(kMaxOverlays);
  std::unordered_set<std::string> taken;
  std::vector<FestOverlay> out;
  out.reserve(overlays.size());
  for (FestOverlay& overlay : overlays) {
    FestOverlay normalised = normalize_overlay(std::move(overlay), new_key);
    while (taken.contains(normalised.key)) normalised.key = new_key();
    taken.insert(normalised.key);
    out.push_back(std::move(normalised));
  }
  return out;
}

std::optional<FestOverlay> livefest_demo_overlay(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, FestKind>, 4> kDemoKeys = {{
      {"0000000a", FestKind::rang},
      {"0000000b", FestKind::records},
      {"0000000c", FestKind::guide},
      {"0000000d", FestKind::pop},
  }};
  for (const auto& [demo_key, kind] : kDemoKeys) {
    if (demo_key != key) continue;
    FestOverlay overlay;
    overlay.key = std::string(demo_key);
    overlay.kind = kind;
    overlay.name = std::string(default_name(kind));
    return overlay;
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, Supporter>> top_supporter(const SupporterMap& map) {
  const SupporterMap::value_type* best = nullptr;
  for (const auto& entry : map) {
    if (!best || ranks_before(entry.first, entry.second, best->first, best->second)) best = &entry;
  }
  if (!best) return std::nullopt;
  return std::pair<std::string, Supporter>(best->first, best->second);
}

void credit_supporter(SupporterMap& map, const FestViewer& viewer, std::uint64_t amount, std::string_view keep) {
  Supporter& entry = map[viewer.id];
  entry.nick = viewer.nick;
  if (viewer.avatar) entry.avatar = viewer.avatar;
  entry.points = add_saturating(entry.points, amount);
  if (map.size() <= kMaxSupporters) return;
  auto fewest = map.end();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->first == viewer.id || (!keep.empty() && it->first == keep)) continue;
    if (fewest == map.end() || it->second.points < fewest->second.points) fewest = it;
  }
  if (fewest != map.end()) map.erase(fewest);
}

std::optional<Supporter> draw_winner(const SupporterMap& by, std::uint64_t position) {
  std::vector<const SupporterMap::value_type*> candidates;
  candidates.reserve(by.size());
  for (const auto& entry : by) {
    if (entry.second.points > 0) candidates.push_back(&entry);
  }
  if (candidates.empty()) return std::nullopt;
  std::ranges::sort(candidates, [](const auto* a, const auto* b) { return a->first < b->first; });
  std::uint64_t sum = 0;
  for (const auto* candidate : candidates) {
    sum = add_saturating(sum, candidate->second.points);
    if (position < sum) return candidate->second;
  }
  return candidates.back()->second;
}

}  // namespace trovalen::livefest
