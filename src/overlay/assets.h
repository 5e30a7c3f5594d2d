// The overlay pages' files compiled into the program (templates, style sheets, scripts, fonts,
// pictures) and the route that serves them under "/o/assets/".
#pragma once

#include "overlay/http_types.h"

#include <optional>
#include <span>
#include <string_view>

namespace trovalen::overlay {

// One embedded file: its path inside its folder of overlay-pages ("kb.css") or of the generated
// files ("fonts/x.woff2"), which is the name it is served and looked up by, and its bytes.
struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};

// Every embedded file, in byte order of its path. Generated at build time from the folders of
// overlay-pages (one per page kind, and shared/).
std::span<const EmbeddedFile> overlay_files();

// The files the build gathers from the npm font packages, in byte order of their path: the font
// files and their licences under "fonts/", and their sheet "font-faces.css". Looked up after
// overlay_files(); no path is in both.
std::span<const EmbeddedFile> overlay_generated_files();

// The file at exactly `path`, in either table.
[[nodiscard]] std::optional<std::string_view> find_overlay_file(std::string_view path);

// A page template ("kb.html") when it exists and is UTF-8 text.
[[nodiscard]] std::optional<std::string_view> page_template(std::string_view name);

// The answer to "/o/assets/<raw rest>": the rest is percent-decoded, checked strictly, looked
// up among the embedded files and answered with the content type of its extension, or 404
// "Introuvable.".
[[nodiscard]] Response serve_overlay_asset(std::string_view raw_rest);

// The content type the asset route gives an extension (compared in ASCII lower case); nothing
// for an extension it never serves.
[[nodiscard]] std::optional<std::string_view> asset_content_type(std::string_view extension);

}  // namespace trovalen::overlay
