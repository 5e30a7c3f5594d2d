// The animation list the settings page shows: the catalogue's gifts that have a TikTok
// animation, joined with the effect list cache, the installed effects and the settings; lines of
// the same name and animation merged.
#pragma once

#include "gift_fx/effect_cache.h"
#include "gift_fx/settings.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::gift_fx {

// One gift as the animations read it from the gift catalogue.
struct FxGift {
  std::string name;
  std::uint64_t id = 0;
  std::optional<std::string> image;
  std::uint64_t effect_id = 0;  // 0: no animation
  std::uint32_t diamonds = 0;
  bool audio = false;
};

// One line of the list: a gift, or several of one name sharing one animation (`same`).
struct GiftFxRow {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
  std::optional<std::string> image;
  std::uint64_t effect_id = 0;
  bool downloaded = false;
  bool audio = false;
  bool enabled = true;
  std::vector<std::uint64_t> same;
};

// The list with the settings it was built with; `unknown`: gifts whose animation nothing is known
// of; `message`: why the effect list could not be brought up to date.
struct GiftFxList {
  FxSettings settings;
  std::vector<GiftFxRow> gifts;
  std::uint64_t unknown = 0;
  std::optional<std::string> message;
};

// The lines from what is known now; `refresh_error`: the effect list's refresh failed so.
[[nodiscard]] GiftFxList build_gift_fx_list(const std::vector<FxGift>& gifts, const EffectCache& cache,
                                            const std::filesystem::path& fx_dir, const FxSettings& settings,
                                            const std::optional<std::string>& refresh_error);

// The list as gift_fx_list answers it.
[[nodiscard]] boost::json::object gift_fx_list_json(const GiftFxList& list);

// The installed animated gift the dock's demonstration shows: the dearest, then the smallest id.
[[nodiscard]] std::optional<FxGift> sample_animated_gift(const std::vector<FxGift>& gifts,
                                                         const std::filesystem::path& fx_dir);

}  // namespace trovalen::gift_fx
