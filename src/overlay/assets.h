// The overlay pages' files compiled into the program (templates, style sheets, scripts, fonts,
// pictures) and the route that serves them under "/o/assets/<folder>/<file>" (and under
// "/o/assets/<file>", as pages named them before).
#pragma once

#include "overlay/http_types.h"

#include <optional>
#include <span>
#include <string_view>

namespace trovalen::overlay {

// One embedded file: its path under overlay-pages, its folder first ("kb/kb.css"), or under the
// generated files ("fonts/x.woff2"), which is the address it is served at under "/o/assets/", and
// its bytes.
struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};

// Every embedded file of overlay-pages, in byte order of its path. Generated at build time from
// the folders of overlay-pages (one per page kind, and shared/).
std::span<const EmbeddedFile> overlay_files();

// An embedded file by its name inside its folder ("kb.css"), unique across folders: the address
// pages used before files were served by folder, kept for the pages that still name it. A script
// answers there with `forward`, a module that re-exports the one at its folder's address, so that
// both addresses run one module; another file answers with its own bytes.
struct FlatName {
  std::string_view name;
  std::string_view path;
  std::string_view bytes;
  std::string_view forward;  // scripts only; empty for other files
};

// Every file by its name inside its folder, in byte order of that name.
std::span<const FlatName> overlay_flat_names();

// The files the build gathers from the npm font packages, in byte order of their path: the font
// files and their licences under "fonts/", and their sheet "font-faces.css". Looked up after
// overlay_files(); no path is in both.
std::span<const EmbeddedFile> overlay_generated_files();

// The file at exactly `path` ("kb/kb.css", "fonts/x.woff2"), or by its name inside its folder
// ("kb.css").
[[nodiscard]] std::optional<std::string_view> find_overlay_file(std::string_view path);

// A page template ("kb.html", or "kb/kb.html") when it exists and is UTF-8 text.
[[nodiscard]] std::optional<std::string_view> page_template(std::string_view name);

// The answer to "/o/assets/<raw rest>": the rest is percent-decoded, checked strictly, looked
// up among the embedded files (by path, then by name inside its folder) and answered with the
// content type of its extension, or 404 "Introuvable.".
[[nodiscard]] Response serve_overlay_asset(std::string_view raw_rest);

// The content type the asset route gives an extension (compared in ASCII lower case); nothing
// for an extension it never serves.
[[nodiscard]] std::optional<std::string_view> asset_content_type(std::string_view extension);

}  // namespace trovalen::overlay
