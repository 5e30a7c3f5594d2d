// The catalogue of ready-made IRL animations: "catalog.json" in the "irl" folder of the
// application's resources, one "<id>.webm" per video animation and optional "<id>.webp"
// previews. Read afresh on every call; any problem with the file gives an empty catalogue.
#pragma once

#include "screens/records.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::irl_display {

inline constexpr std::uintmax_t kMaxPreviewBytes = 409'600;
// The previews one answer carries at most (their data addresses); later entries go without.
inline constexpr std::size_t kMaxPreviewsPerAnswer = 16 * 1024 * 1024;

struct Category {
  std::string id;
  std::string name;
};

struct CatalogItem {
  std::string id;
  std::string name;
  std::string category;
  std::optional<std::string> kind;
  std::optional<std::string> place;
  std::uint32_t duration_s = 0;
  bool hue_random = false;
  std::optional<std::uint32_t> size;
  [[nodiscard]] bool sticker() const { return kind == "sticker"; }
};

struct Catalog {
  std::vector<Category> categories;
  std::vector<CatalogItem> items;
};

// 1 to 40 bytes of "a"-"z", "0"-"9" and "-".
[[nodiscard]] bool is_catalog_id(std::string_view id) noexcept;

// The catalogue folder of a resource folder; without one, "Animations IRL introuvables : " and the
// text saying which resource folder is missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> irl_catalog_dir(
    const std::expected<std::filesystem::path, std::string>& resource_dir);

// The parsed text, its entries filtered (ids, blank names, unknown categories); empty on any fault.
[[nodiscard]] Catalog parse_irl_catalog(std::string_view text);
[[nodiscard]] Catalog load_irl_catalog(const std::filesystem::path& folder);
[[nodiscard]] bool irl_anim_available(const std::filesystem::path& folder, const CatalogItem& item);
[[nodiscard]] std::pair<screens::DisplayPlace, std::uint32_t> irl_placement(const CatalogItem& item);

// The answer of `irl_catalog`: the categories and the available animations with their previews.
[[nodiscard]] boost::json::value irl_catalog_answer(const std::filesystem::path& folder,
                                                    std::size_t preview_budget = kMaxPreviewsPerAnswer);

// The trimmed names of the catalogue's video animations (availability aside).
[[nodiscard]] std::set<std::string> irl_video_names(const Catalog& catalog);

}  // namespace trovalen::irl_display
