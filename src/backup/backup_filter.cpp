#include "backup/backup_filter.h"

#include "base/json.h"
#include "base/secret_members.h"
#include "base/text.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <map>

namespace trovalen::backup {
namespace {

constexpr std::array<std::string_view, 8> kExcludedTopFolders{"logs",       "cache",    "gift-fx",   "tts-tmp",
                                                              "tts-models", "crashpad", "ebwebview", "restore-pending"};

constexpr std::array<std::string_view, 4> kExcludedTopFiles{"news.json", "backup.json", "overlay-key.json",
                                                            "valorant-key.json"};

// The same value with the members of every object in ascending byte order of their keys, as
// the rewritten copy of a scrubbed store stores them.
boost::json::value sorted_keys(const boost::json::value& value) {
  if (const auto* object = value.if_object()) {
    std::map<std::string, const boost::json::value*> ordered;
    for (const auto& member : *object) ordered.emplace(std::string(member.key()), &member.value());
    boost::json::object out;
    out.reserve(ordered.size());
    for (const auto& [key, member] : ordered) out.emplace(key, sorted_keys(*member));
    return out;
  }
  if (const auto* array = value.if_array()) {
    boost::json::array out;
    out.reserve(array->size());
    for (const auto& element : *array) out.push_back(sorted_keys(element));
    return out;
  }
  return value;
}

}  // namespace

bool is_excluded_top_folder(std::string_view name) {
  const std::string low = ascii_lower(name);
  return std::find(kExcludedTopFolders.begin(), kExcludedTopFolders.end(), low) != kExcludedTopFolders.end();
}

bool is_excluded_path(std::string_view rel) {
  const auto slash = rel.find('/');
  if (slash != std::string_view::npos) {
    if (is_excluded_top_folder(rel.substr(0, slash))) return true;
  } else if (std::find(kExcludedTopFiles.begin(), kExcludedTopFiles.end(), rel) != kExcludedTopFiles.end()) {
    return true;
  }
  const auto last = rel.rfind('/');
  const std::string low = ascii_lower(last == std::string_view::npos ? rel : rel.substr(last + 1));
  const std::string_view name(low);
  return (name.size() >= 4 && (name.ends_with(".tmp") || name.ends_with(".bak"))) ||
         name.find(".bak-") != std::string_view::npos || name.starts_with(".tmp-") ||
         (name.size() >= 8 && name.ends_with(".partial")) || name == "desktop.ini" || name == "thumbs.db";
}

bool remove_secret_keys(boost::json::value& value) {
  bool removed = false;
  if (auto* object = value.if_object()) {
    for (auto it = object->begin(); it != object->end();) {
      if (is_secret_member_name(it->key())) {
        it = object->erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    for (auto& member : *object) removed = remove_secret_keys(member.value()) || removed;
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) removed = remove_secret_keys(element) || removed;
  }
  return removed;
}

std::string remove_secrets_from_json(std::string bytes) {
  // Repeated keys are read (the last one wins), so that no copy of a secret member escapes.
  auto parsed = json::parse_strict(bytes);
  if (!parsed) return bytes;
  if (!remove_secret_keys(*parsed)) return bytes;
  return json::to_pretty(sorted_keys(*parsed));
}

bool has_text_extension(std::string_view rel) {
  return ascii_iends_with(rel, ".json") || ascii_iends_with(rel, ".txt") || ascii_iends_with(rel, ".csv") ||
         ascii_iends_with(rel, ".toml");
}

bool has_json_extension(std::string_view rel) { return ascii_iends_with(rel, ".json"); }

}  // namespace trovalen::backup
