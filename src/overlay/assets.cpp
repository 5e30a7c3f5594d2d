#include "overlay/assets.h"

#include "base/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace trovalen::overlay {
namespace {

std::optional<std::string_view> find_in(std::span<const EmbeddedFile> files, std::string_view path) {
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& file, std::string_view wanted) { return file.path < wanted; });
  if (it == files.end() || it->path != path) return std::nullopt;
  return it->bytes;
}

bool segment_ok(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  return std::all_of(segment.begin(), segment.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

const FlatName* find_flat(std::string_view name) {
  auto names = overlay_flat_names();
  auto it = std::lower_bound(names.begin(), names.end(), name,
                             [](const FlatName& file, std::string_view wanted) { return file.name < wanted; });
  if (it == names.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace

std::optional<std::string_view> find_overlay_file(std::string_view path) {
  if (auto found = find_in(overlay_files(), path)) return found;
  if (auto found = find_in(overlay_generated_files(), path)) return found;
  if (const FlatName* flat = find_flat(path)) return flat->bytes;
  return std::nullopt;
}

std::optional<std::string_view> page_template(std::string_view name) {
  auto found = find_overlay_file(name);
  if (!found || !is_utf8_text(*found)) return std::nullopt;
  return found;
}

std::optional<std::string_view> asset_content_type(std::string_view extension) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes = {{
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"ttf", "font/ttf"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"woff", "font/woff"},
      {"webp", "image/webp"},
      {"woff2", "font/woff2"},
  }};
  std::string lower = ascii_lower(extension);
  for (const auto& [ext, type] : kTypes) {
    if (ext == lower) return type;
  }
  return std::nullopt;
}

Response serve_overlay_asset(std::string_view raw_rest) {
  auto decoded = percent_decode_path(raw_rest);
  if (!decoded) return text_response(400, "text/plain; charset=utf-8", "");
  std::string_view path = *decoded;
  std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || last == "..") return not_found_text("Introuvable.");
  auto type = asset_content_type(last.substr(dot + 1));
  if (!type) return not_found_text("Introuvable.");
  if (path.empty() || path.size() > 200) return not_found_text("Introuvable.");
  std::string_view rest = path;
  for (;;) {
    auto slash = rest.find('/');
    if (!segment_ok(rest.substr(0, slash))) return not_found_text("Introuvable.");
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  std::optional<std::string_view> bytes = find_in(overlay_files(), path);
  if (!bytes) bytes = find_in(overlay_generated_files(), path);
  if (!bytes) {
    const FlatName* flat = find_flat(path);
    if (!flat) return not_found_text("Introuvable.");
    bytes = flat->forward.empty() ? flat->bytes : flat->forward;
  }
  Response response;
  response.headers.add("Content-Type", std::string(*type));
  response.static_body = *bytes;
  response.use_static_body = true;
  return response;
}

}  // namespace trovalen::overlay
