#include "base/slash_path.h"

namespace trovalen {

std::filesystem::path join_slash_path(const std::filesystem::path& base, std::string_view rel) {
  std::filesystem::path out = base;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    // An empty piece would turn the path into a folder path; an absolute one would replace it.
    if (end > start) out /= std::filesystem::path(std::string(rel.substr(start, end - start))).relative_path();
    start = end + 1;
  }
  return out;
}

}  // namespace trovalen
