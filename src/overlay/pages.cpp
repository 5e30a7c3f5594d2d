#include "overlay/pages.h"

#include "overlay/assets.h"
#include "overlay/deployment.h"
#include "settings/settings.h"

#include <fmt/format.h>

#include <array>

namespace trovalen::overlay {
namespace {

std::optional<std::string_view> keyed(std::string_view id, std::string_view prefix) {
  if (!has_hex_key(id, prefix)) return std::nullopt;
  return id.substr(prefix.size());
}

std::string make_policy(std::string_view media, std::string_view frame) {
  std::string policy = fmt::format(
      "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' "
      "data: {}; connect-src 'self'",
      kImageSources);
  if (!media.empty()) policy += fmt::format("; media-src {}", media);
  if (!frame.empty()) policy += fmt::format("; frame-src {}", frame);
  policy += "; base-uri 'none'; form-action 'none'; frame-ancestors 'self' ";
  policy += kDefaultHostedBaseUrl;
  for (auto origin : kWebViewOrigins) policy += fmt::format(" {}", origin);
  return policy;
}

std::string_view flag(bool on) { return on ? "1" : "0"; }

constexpr std::string_view kBlankPage =
    "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Trovalen ZEZA</title>"
    "<style>html,body{background:transparent;margin:0}</style></head><body></body></html>\n";

// An unsigned decimal with an optional single leading "+", within `max`.
std::optional<std::uint64_t> plain_number(std::string_view text, std::uint64_t max, bool allow_plus) {
  if (allow_plus && text.starts_with('+')) text.remove_prefix(1);
  return parse_decimal(text, max);
}

}  // namespace

std::optional<std::string_view> parse_gift_board_page_id(std::string_view id) {
  return keyed(id, "classement-cadeau-");
}
std::optional<std::string_view> parse_scene_page_id(std::string_view id) { return keyed(id, "scene-"); }
std::optional<std::string_view> parse_legend_page_id(std::string_view id) { return keyed(id, "legende-"); }
std::optional<std::string_view> parse_screen_page_id(std::string_view id) { return keyed(id, "ecran-"); }
std::optional<std::string_view> parse_livefest_page_id(std::string_view id) { return keyed(id, "livefest-"); }
std::optional<std::string_view> parse_creation_page_id(std::string_view id) { return keyed(id, "creation-"); }
std::optional<std::string_view> parse_share_page_id(std::string_view id) { return keyed(id, "partage-"); }

bool is_instance_id(std::string_view id) noexcept {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

PreviewFlags preview_flags(const QueryMap& query) {
  PreviewFlags flags;
  const std::string* apercu = query_value(query, "apercu");
  flags.apercu = apercu && *apercu == "1";
  const std::string* fige = query_value(query, "fige");
  flags.fige = flags.apercu && fige && *fige == "1";
  return flags;
}

std::optional<TopBoard> top_board_of(std::string_view word) {
  if (word == "gifteur") return TopBoard::gifteur;
  if (word == "combo") return TopBoard::combo;
  if (word == "tapoteurs") return TopBoard::tapoteurs;
  return std::nullopt;
}

std::string_view top_board_word(TopBoard board) {
  switch (board) {
    case TopBoard::gifteur: return "gifteur";
    case TopBoard::combo: return "combo";
    case TopBoard::tapoteurs: return "tapoteurs";
  }
  return "gifteur";
}

std::uint8_t bounded_query_number(const QueryMap& query, std::string_view name, std::uint8_t lowest,
                                  std::uint8_t highest, std::uint8_t fallback) {
  const std::string* text = query_value(query, name);
  if (!text) return fallback;
  auto value = plain_number(*text, 255, true);
  if (!value || *value < lowest || *value > highest) return fallback;
  return static_cast<std::uint8_t>(*value);
}

TopPageQuery top_page_query(const QueryMap& query) {
  TopPageQuery out;
  out.apercu = preview_flags(query).apercu;
  if (const std::string* periode = query_value(query, "periode")) {
    if (*periode == "jour") out.periode = "jour";
    if (*periode == "semaine") out.periode = "semaine";
  }
  out.design = bounded_query_number(query, "design", 1, 78, 1);
  out.lignes = bounded_query_number(query, "lignes", 1, 10, 5);
  return out;
}

bool half_page_mode(const QueryMap& query) {
  const std::string* moitie = query_value(query, "moitie");
  return moitie && (*moitie == "bas" || *moitie == "haut");
}

PageParams parse_page_params(const QueryMap& query) {
  PageParams params;
  params.apercu = preview_flags(query).apercu;
  if (params.apercu) {
    if (const std::string* effet = query_value(query, "effet")) {
      params.effet = plain_number(*effet, UINT64_MAX, false);
    }
  }
  if (const std::string* ecran = query_value(query, "ecran"); ecran && has_hex_key(*ecran, "")) params.ecran = *ecran;
  return params;
}

const std::string& page_policy(PagePolicy policy) {
  static const std::array<std::string, 5> kPolicies = {
      make_policy("'self'", ""),
      make_policy("'self'", "'self'"),
      make_policy("'self' blob:", "'self'"),
      make_policy("'self' blob:", ""),
      make_policy("", ""),
  };
  return kPolicies[static_cast<std::size_t>(policy)];
}

std::string_view blank_page() noexcept { return kBlankPage; }

Response blank_page_response(PagePolicy policy) { return html_response(std::string(kBlankPage), page_policy(policy)); }

Response render_scene_page(SceneKind kind, std::string_view key, const QueryMap& query, const ExistsLookup& exists) {
  PreviewFlags flags = preview_flags(query);
  bool found = exists && exists(key);
  auto page = page_template("scene.html");
  if (!page || (!found && !flags.apercu)) return blank_page_response(PagePolicy::a);
  std::string text(*page);
  replace_all(text, "{{PAGE}}", fmt::format("{}{}", kind == SceneKind::scene ? "scene-" : "legende-", key));
  replace_all(text, "{{APERCU}}", flag(flags.apercu));
  return html_response(std::move(text), page_policy(PagePolicy::a));
}

Response render_creation_page(std::string_view key, const QueryMap& query, const ExistsLookup& exists) {
  PreviewFlags flags = preview_flags(query);
  bool found = exists && exists(key);
  auto page = page_template("creation.html");
  if (!page || (!found && !flags.apercu)) return blank_page_response(PagePolicy::a);
  std::string text(*page);
  replace_all(text, "{{KEY}}", key);
  replace_all(text, "{{APERCU}}", flag(flags.apercu));
  replace_all(text, "{{DEV}}", "");
  return html_response(std::move(text), page_policy(PagePolicy::b));
}

Response render_shared_creation_page(std::string_view share_id, const QueryMap& query, bool shares_available) {
  PreviewFlags flags = preview_flags(query);
  auto page = page_template("creation.html");
  if (!page || !shares_available) return blank_page_response(PagePolicy::a);
  std::string text(*page);
  replace_all(text, "creation-{{KEY}}", fmt::format("partage-{}", share_id));
  replace_all(text, "{{APERCU}}", flag(flags.apercu));
  replace_all(text, "{{DEV}}", "");
  return html_response(std::move(text), page_policy(PagePolicy::a));
}

std::string render_top_page(std::string_view page_template, TopBoard board, const TopPageQuery& query) {
  std::string text(page_template);
  replace_all(text, "{{BOARD}}", top_board_word(board));
  replace_all(text, "{{PERIODE}}", query.periode);
  replace_all(text, "{{DESIGN}}", fmt::format("{}", query.design));
  replace_all(text, "{{LIGNES}}", fmt::format("{}", query.lignes));
  replace_all(text, "{{APERCU}}", flag(query.apercu));
  return text;
}

std::string render_widget_page(std::string_view page_template, std::string_view page_id, std::string_view kind,
                               std::uint8_t design, bool apercu) {
  std::string text(page_template);
  replace_all(text, "{{ID}}", page_id);
  replace_all(text, "{{KIND}}", kind);
  replace_all(text, "{{DESIGN}}", design >= 1 && design <= 78 ? fmt::format("{}", design) : std::string("1"));
  replace_all(text, "{{APERCU}}", flag(apercu));
  replace_all(text, "{{DEV}}", "");
  return text;
}

Response render_gift_board_page(const ExistsLookup& exists, std::string_view key, const QueryMap& query) {
  PreviewFlags flags = preview_flags(query);
  bool shown = flags.apercu || (exists && exists(key));
  auto page = page_template("gift-board.html");
  if (!shown || !page) return blank_page_response(PagePolicy::a);
  std::string text(*page);
  replace_all(text, "{{KEY}}", key);
  replace_all(text, "{{APERCU}}", flag(flags.apercu));
  return html_response(std::move(text), page_policy(PagePolicy::a));
}

}  // namespace trovalen::overlay
