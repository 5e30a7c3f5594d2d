#include "commands/picked_folders.h"

#include <algorithm>

namespace trovalen::commands {
namespace {

// The text that is compared: the path as written, without the separators it may end on (a root
// keeps its own). No "." or ".." is folded: through a symbolic link "a/link/.." is not "a".
std::string key_of(const std::filesystem::path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

void PickedFolders::record(const std::string& window, const std::filesystem::path& folder) {
  std::string key = key_of(folder);
  if (key.empty()) return;
  picks_.with([&](auto& picks) {
    auto& list = picks[window];
    std::erase(list, key);
    list.push_back(std::move(key));
    while (list.size() > kMaxPerWindow) list.pop_front();
  });
}

bool PickedFolders::contains(const std::string& window, const std::filesystem::path& folder) const {
  const std::string key = key_of(folder);
  if (key.empty()) return false;
  return picks_.with([&](const auto& picks) {
    const auto found = picks.find(window);
    return found != picks.end() && std::find(found->second.begin(), found->second.end(), key) != found->second.end();
  });
}

}  // namespace trovalen::commands
