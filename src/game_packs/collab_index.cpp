#include "game_packs/collab_index.h"

#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "game_packs/pack_ids.h"
#include "packages/digests.h"

#include <boost/json/object.hpp>

#include <limits>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto collab_index_log = logging::logger<"trovalen_app::mods::collab">;

std::optional<std::uint64_t> whole(const boost::json::value* value, std::uint64_t max) {
  if (value == nullptr) return std::nullopt;
  if (value->is_uint64()) return value->get_uint64() <= max ? std::optional(value->get_uint64()) : std::nullopt;
  if (value->is_int64() && value->get_int64() >= 0 && static_cast<std::uint64_t>(value->get_int64()) <= max) {
    return static_cast<std::uint64_t>(value->get_int64());
  }
  return std::nullopt;
}

bool string_member(const boost::json::object& object, std::string_view key, std::string& to) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_string()) return false;
  to = std::string(value->get_string());
  return true;
}

std::optional<IndexEntry> read_entry(const boost::json::value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::nullopt;
  IndexEntry entry;
  if (!string_member(*object, "game", entry.game) || !string_member(*object, "auteur", entry.auteur) ||
      !string_member(*object, "version", entry.version) || !string_member(*object, "carte", entry.carte)) {
    return std::nullopt;
  }
  const auto* catalog = object->if_contains("catalog");
  if (catalog == nullptr) return std::nullopt;
  entry.catalog = *catalog;
  if (const auto* digest = object->if_contains("carte_sha256"); digest != nullptr && !digest->is_null()) {
    if (!digest->is_string()) return std::nullopt;
    entry.carte_sha256 = std::string(digest->get_string());
  }
  if (const auto* download = object->if_contains("telechargement"); download != nullptr && !download->is_null()) {
    entry.telechargement = *download;
  }
  return entry;
}

}  // namespace

std::optional<CollabIndex> parse_index(std::string_view text) {
  const auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const boost::json::object& root = parsed->get_object();
  CollabIndex index;
  const auto format = whole(root.if_contains("format"), std::numeric_limits<std::uint32_t>::max());
  if (!format) return std::nullopt;
  index.format = static_cast<std::uint32_t>(*format);
  if (const auto* version = root.if_contains("version")) {
    const auto number = whole(version, std::numeric_limits<std::uint64_t>::max());
    if (!number) return std::nullopt;
    index.version = *number;
  }
  const auto* jeux = root.if_contains("jeux");
  if (jeux == nullptr || !jeux->is_array()) return std::nullopt;
  for (const auto& value : jeux->get_array()) {
    auto entry = read_entry(value);
    if (!entry) return std::nullopt;
    index.jeux.push_back(std::move(*entry));
  }
  return index;
}

std::optional<CollabIndex> read_installed_index(const fs::path& catalogue_folder) {
  const fs::path file = catalogue_folder / "index.json";
  const auto status = files::entry_status(file);
  if (!status) return std::nullopt;
  if (status->size_bytes > kIndexMaxBytes) {
    collab_index_log().warn("jeux collaborateurs : index trop gros, ignoré");
    return std::nullopt;
  }
  const auto text = files::read_file_prefix(file, kIndexMaxBytes + 1);
  std::optional<CollabIndex> index;
  if (text && text->size() <= kIndexMaxBytes) index = parse_index(*text);
  if (!index) {
    collab_index_log().warn("jeux collaborateurs : index illisible, ignoré");
    return std::nullopt;
  }
  if (index->format != 1) {
    collab_index_log().warn("jeux collaborateurs : format {} inconnu (app trop ancienne ?)", index->format);
    return std::nullopt;
  }
  return index;
}

std::vector<std::pair<std::string, std::string>> card_digests(std::string_view index_text) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto index = parse_index(index_text);
  if (!index) return out;
  for (const IndexEntry& entry : index->jeux) {
    if (!is_collab_game_id(entry.game) || !entry.carte_sha256 || !packages::sha256_from_hex(*entry.carte_sha256)) {
      continue;
    }
    out.emplace_back(entry.game, *entry.carte_sha256);
  }
  return out;
}

}  // namespace trovalen::game_packs
