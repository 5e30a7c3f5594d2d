// The overlay pages: page ids, query flags, the page templates filled per request, the five
// page policies and the transparent blank page served when a page cannot be built.
#pragma once

#include "overlay/http_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay {

// Keyed page ids: a prefix and exactly 8 characters 0-9/a-f; the key, or nothing.
[[nodiscard]] std::optional<std::string_view> parse_gift_board_page_id(std::string_view id);
[[nodiscard]] std::optional<std::string_view> parse_scene_page_id(std::string_view id);
[[nodiscard]] std::optional<std::string_view> parse_legend_page_id(std::string_view id);
[[nodiscard]] std::optional<std::string_view> parse_screen_page_id(std::string_view id);
[[nodiscard]] std::optional<std::string_view> parse_livefest_page_id(std::string_view id);
[[nodiscard]] std::optional<std::string_view> parse_creation_page_id(std::string_view id);
[[nodiscard]] std::optional<std::string_view> parse_share_page_id(std::string_view id);

// 1 to 40 characters from a-z, 0-9 and "-": the id of an overlay instance.
[[nodiscard]] bool is_instance_id(std::string_view id) noexcept;

struct PreviewFlags {
  bool apercu = false;  // shown as a preview inside the application
  bool fige = false;    // a still preview (only with apercu)
};
[[nodiscard]] PreviewFlags preview_flags(const QueryMap& query);

enum class TopBoard : std::uint8_t { gifteur, combo, tapoteurs };
[[nodiscard]] std::optional<TopBoard> top_board_of(std::string_view word);
[[nodiscard]] std::string_view top_board_word(TopBoard board);

struct TopPageQuery {
  bool apercu = false;
  std::string_view periode = "zeza";  // "zeza", "jour" or "semaine"
  std::uint8_t design = 1;            // 1 to 78
  std::uint8_t lignes = 5;            // 1 to 10
};
[[nodiscard]] TopPageQuery top_page_query(const QueryMap& query);

// A parameter read as an unsigned 8-bit decimal (optional leading "+"), kept when within
// [lowest, highest], else `fallback`.
[[nodiscard]] std::uint8_t bounded_query_number(const QueryMap& query, std::string_view name, std::uint8_t lowest,
                                                std::uint8_t highest, std::uint8_t fallback);

// "moitie" is "bas" or "haut": the instance page may frame its other half.
[[nodiscard]] bool half_page_mode(const QueryMap& query);

// The gift-animation page's parameters.
struct PageParams {
  std::optional<std::uint64_t> effet;  // only with apercu
  bool apercu = false;
  std::optional<std::string> ecran;  // a screen id: 8 characters 0-9/a-f
};
[[nodiscard]] PageParams parse_page_params(const QueryMap& query);

// The five page policies (Content-Security-Policy values).
enum class PagePolicy : std::uint8_t {
  a,  // plain pages
  b,  // pages that frame their own kind (creations, half pages)
  c,  // screen pages: blob media and frames
  d,  // gift animations: blob media
  e,  // top boards: no media
};
[[nodiscard]] const std::string& page_policy(PagePolicy policy);

// The transparent blank page (173 bytes).
[[nodiscard]] std::string_view blank_page() noexcept;
[[nodiscard]] Response blank_page_response(PagePolicy policy);

enum class SceneKind : std::uint8_t { scene, legend };

// Whether a board, screen or creation exists; absent when the server has no such store.
using ExistsLookup = std::function<bool(std::string_view key)>;

[[nodiscard]] Response render_scene_page(SceneKind kind, std::string_view key, const QueryMap& query,
                                         const ExistsLookup& exists);
[[nodiscard]] Response render_creation_page(std::string_view key, const QueryMap& query, const ExistsLookup& exists);
[[nodiscard]] Response render_shared_creation_page(std::string_view share_id, const QueryMap& query,
                                                   bool shares_available);
[[nodiscard]] std::string render_top_page(std::string_view page_template, TopBoard board, const TopPageQuery& query);
[[nodiscard]] std::string render_widget_page(std::string_view page_template, std::string_view page_id,
                                             std::string_view kind, std::uint8_t design, bool apercu);
[[nodiscard]] Response render_gift_board_page(const ExistsLookup& exists, std::string_view key, const QueryMap& query);

}  // namespace trovalen::overlay
