// Relative paths written with "/" between components (manifests, media index) turned into real
// paths under a folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace trovalen {

// `base` with each "/"-separated piece of `rel` appended as one component, in order. Callers pass
// paths built from real file names or checked before (no empty, "." or ".." piece, no absolute
// piece); an empty piece adds nothing.
[[nodiscard]] std::filesystem::path join_slash_path(const std::filesystem::path& base, std::string_view rel);

}  // namespace trovalen
