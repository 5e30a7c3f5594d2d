#include "valorant/stats_source.h"

#include "overlay_live/overlays_state.h"
#include "overlay_store/overlay_store_setup.h"
#include "valorant/day_window.h"

#include <utility>

namespace trovalen::valorant {
namespace {

class CacheSource final : public overlay_engine::ValorantSource {
 public:
  CacheSource(std::shared_ptr<const StatsCache> cache, std::shared_ptr<const overlay_store::OverlayStores> stores,
              std::shared_ptr<const overlay_live::OverlaysState> overlays, std::shared_ptr<const DayClock> day_clock)
      : cache_(std::move(cache)),
        stores_(std::move(stores)),
        overlays_(std::move(overlays)),
        day_clock_(std::move(day_clock)) {}

  overlay_engine::ValorantView live_view(const overlay_store::OverlayInstance& instance,
                                         const overlay_store::ValorantSettings& settings) const override {
    std::optional<StatsEntry> entry;
    if (auto account = valorant_cache_key(settings)) entry = cache_->lookup(*account);
    const bool has_key = stores_->valorant->with([](const auto& key) { return key.has_value() && !key->empty(); });
    return valorant_key_hint(settings, entry, has_key, valorant_today_window(*day_clock_, *overlays_, instance.id));
  }

 private:
  std::shared_ptr<const StatsCache> cache_;
  std::shared_ptr<const overlay_store::OverlayStores> stores_;
  std::shared_ptr<const overlay_live::OverlaysState> overlays_;
  std::shared_ptr<const DayClock> day_clock_;
};

}  // namespace

std::optional<std::string_view> status_notice(std::uint8_t status) noexcept {
  switch (status) {
    case static_cast<std::uint8_t>(StatsProblem::no_key): return kNoKeyText;
    case static_cast<std::uint8_t>(StatsProblem::bad_key):
      return "Clé Korvadel refusée : vérifie-la dans les réglages.";
    case static_cast<std::uint8_t>(StatsProblem::not_found):
      return "Riot ID introuvable : vérifie le pseudo, le tag et la région.";
    case static_cast<std::uint8_t>(StatsProblem::rate_limited):
      return "Trop de demandes : nouvel essai dans un moment.";
    case static_cast<std::uint8_t>(StatsProblem::upstream):
      return "Service des stats indisponible : nouvel essai dans un moment.";
    default: return std::nullopt;
  }
}

overlay_engine::ValorantView valorant_key_hint(const overlay_store::ValorantSettings& settings,
                                               const std::optional<StatsEntry>& entry, bool has_key,
                                               std::int64_t window_start_s) {
  overlay_engine::ValorantView view;
  view.window_start_s = window_start_s;
  if (settings.name.empty()) {
    view.notice = std::string(kNoRiotIdText);
    return view;
  }
  const CachedStats* cached = entry && entry->stats ? entry->stats.get() : nullptr;
  view.player = cached ? cached->stats.name + "#" + cached->stats.tag : settings.name + "#" + settings.tag;
  if (!has_key) {
    view.notice = std::string(kNoKeyText);
  } else if (entry) {
    if (auto notice = status_notice(entry->status)) view.notice = std::string(*notice);
  }
  view.loading = entry && !entry->stats && entry->status == kNoProblem;
  // The statistics' pages view, sharing their owner.
  if (cached) view.stats = std::shared_ptr<const overlay_engine::ValorantStatsView>(entry->stats, &cached->shown);
  return view;
}

std::shared_ptr<const overlay_engine::ValorantSource> cache_source(
    std::shared_ptr<const StatsCache> cache, std::shared_ptr<const overlay_store::OverlayStores> stores,
    std::shared_ptr<const overlay_live::OverlaysState> overlays, std::shared_ptr<const DayClock> day_clock) {
  return std::make_shared<CacheSource>(std::move(cache), std::move(stores), std::move(overlays), std::move(day_clock));
}

}  // namespace trovalen::valorant
