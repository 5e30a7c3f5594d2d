// Folder operations of the package installs: the sibling names of a folder swap, and the removal
// of a whole tree that takes links away as links, never following them out of the tree.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace trovalen::packages {

// The same path with `suffix` appended to its last component ("jeux/abc" + ".nouveau").
[[nodiscard]] std::filesystem::path sibling_with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Removes `path` and everything below it. A symbolic link, wherever it is, is removed itself and
// what it points to is left alone. A missing path counts as removed. The first failure is
// returned after everything else that could go was removed.
[[nodiscard]] std::expected<void, std::error_code> remove_tree(const std::filesystem::path& path);

// Whether anything (a link included) is at `path`.
[[nodiscard]] bool entry_exists(const std::filesystem::path& path);

}  // namespace trovalen::packages
