#include "gift_fx/gift_list.h"

#include "base/text.h"
#include "gift_fx/effect_store.h"

#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace trovalen::gift_fx {

GiftFxList build_gift_fx_list(const std::vector<FxGift>& gifts, const EffectCache& cache,
                              const std::filesystem::path& fx_dir, const FxSettings& settings,
                              const std::optional<std::string>& refresh_error) {
  GiftFxList list;
  list.settings = settings;
  if (refresh_error) {
    list.message = "Liste des animations TikTok indisponible (" + *refresh_error + "). Réessayez plus tard.";
  }
  const auto installed_ids = list_installed_effects(fx_dir);
  const std::set<std::uint64_t> installed(installed_ids.begin(), installed_ids.end());
  const std::int64_t now = cache.now_ms();
  std::vector<GiftFxRow> rows;
  for (const FxGift& gift : gifts) {
    if (gift.effect_id == 0) continue;
    const auto cached = cache.cached_effect(gift.effect_id, now);
    if (std::holds_alternative<NoAnimation>(cached)) continue;
    const bool is_installed = installed.contains(gift.effect_id);
    if (std::holds_alternative<NotCached>(cached) && !is_installed) {
      ++list.unknown;
      continue;
    }
    GiftFxRow row{.id = gift.id,
                  .name = gift.name,
                  .diamonds = gift.diamonds,
                  .image = gift.image,
                  .effect_id = gift.effect_id,
                  .downloaded = is_installed,
                  .audio = gift.audio,
                  .enabled = !settings.is_disabled(gift.id),
                  .same = {}};
    if (is_installed) {
      if (const auto record = gift_animation_asset(fx_dir, gift.effect_id)) row.audio = record->config.has_audio;
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::pair<std::string, GiftFxRow>> keyed;
  keyed.reserve(rows.size());
  for (auto& row : rows) keyed.emplace_back(to_lower_unicode(row.name), std::move(row));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.diamonds != b.second.diamonds) return a.second.diamonds > b.second.diamonds;
    if (a.first != b.first) return a.first < b.first;
    return a.second.id < b.second.id;
  });
  std::map<std::pair<std::string, std::uint64_t>, std::size_t> seen;
  for (auto& [lower, row] : keyed) {
    auto key = std::pair{to_lower_unicode(trim_white_space(row.name)), row.effect_id};
    const auto found = seen.find(key);
    if (found == seen.end()) {
      seen.emplace(std::move(key), list.gifts.size());
      list.gifts.push_back(std::move(row));
      continue;
    }
    GiftFxRow& kept = list.gifts[found->second];
    kept.same.push_back(row.id);
    if (!row.enabled) kept.enabled = false;
    if (!kept.image) kept.image = row.image;
  }
  return list;
}

boost::json::object gift_fx_list_json(const GiftFxList& list) {
  boost::json::object out;
  out["settings"] = fx_settings_view(list.settings);
  boost::json::array gifts;
  for (const auto& row : list.gifts) {
    boost::json::object o;
    o["id"] = row.id;
    o["name"] = row.name;
    o["diamonds"] = row.diamonds;
    o["image"] = row.image ? boost::json::value(*row.image) : boost::json::value(nullptr);
    o["effect_id"] = row.effect_id;
    o["downloaded"] = row.downloaded;
    o["audio"] = row.audio;
    o["enabled"] = row.enabled;
    if (!row.same.empty()) o["same"] = boost::json::array(row.same.begin(), row.same.end());
    gifts.push_back(std::move(o));
  }
  out["gifts"] = std::move(gifts);
  out["unknown"] = list.unknown;
  out["message"] = list.message ? boost::json::value(*list.message) : boost::json::value(nullptr);
  return out;
}

std::optional<FxGift> sample_animated_gift(const std::vector<FxGift>& gifts, const std::filesystem::path& fx_dir) {
  std::optional<FxGift> best;
  for (const FxGift& gift : gifts) {
    if (gift.effect_id == 0) continue;
    if (best && (gift.diamonds < best->diamonds || (gift.diamonds == best->diamonds && gift.id > best->id))) continue;
    if (!gift_animation_asset(fx_dir, gift.effect_id)) continue;
    best = gift;
  }
  return best;
}

}  // namespace trovalen::gift_fx
