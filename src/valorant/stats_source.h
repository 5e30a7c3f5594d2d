// What a live Valorant overlay shows, read from the cache: its Riot ID, the statistics last
// fetched for its account, the notice that tells the streamer why there are none (an empty Riot
// ID, no key, a refused key, an unknown player, a busy service), the loading mark of a first
// fetch, and the start of its day.
#pragma once

#include "base/clock.h"
#include "overlay_engine/valorant_view.h"
#include "valorant/stats_cache.h"

#include <memory>
#include <optional>
#include <string_view>

namespace trovalen::overlay_live {
struct OverlaysState;
}
namespace trovalen::overlay_store {
struct OverlayStores;
}

namespace trovalen::valorant {

inline constexpr std::string_view kNoRiotIdText = "Entre ton Riot ID (Pseudo#TAG) dans les réglages.";
inline constexpr std::string_view kNoKeyText = "Colle ta clé Korvadel (gratuite) dans les réglages.";

// The notice of a fetch's status; none for kNoProblem.
[[nodiscard]] std::optional<std::string_view> status_notice(std::uint8_t status) noexcept;

// The overlay's view from its account's entry (none when it names no account or has no entry
// yet), whether a key is stored, and the start of its day.
[[nodiscard]] overlay_engine::ValorantView valorant_key_hint(const overlay_store::ValorantSettings& settings,
                                                             const std::optional<StatsEntry>& entry, bool has_key,
                                                             std::int64_t window_start_s);

// The source the overlay engine reads the live Valorant overlays from.
[[nodiscard]] std::shared_ptr<const overlay_engine::ValorantSource> cache_source(
    std::shared_ptr<const StatsCache> cache, std::shared_ptr<const overlay_store::OverlayStores> stores,
    std::shared_ptr<const overlay_live::OverlaysState> overlays, std::shared_ptr<const DayClock> day_clock);

}  // namespace trovalen::valorant
