#include "packages/folder_tree.h"

#include <optional>
#include <vector>

namespace trovalen::packages {
namespace {

namespace fs = std::filesystem;

void remove_below(const fs::path& path, std::optional<std::error_code>& first) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory && !first) first = ec;
    return;
  }
  if (status.type() == fs::file_type::not_found) return;
  if (status.type() == fs::file_type::directory) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec && !first) first = ec;
    for (const fs::path& child : children) remove_below(child, first);
  }
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && !first) first = ec;
}

}  // namespace

fs::path sibling_with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

std::expected<void, std::error_code> remove_tree(const fs::path& path) {
  std::optional<std::error_code> first;
  remove_below(path, first);
  if (first) return std::unexpected(*first);
  return {};
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace trovalen::packages
