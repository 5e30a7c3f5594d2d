#include "game_packs/collab_games.h"

#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "catalog/reading.h"
#include "catalog/validation.h"
#include "game_packs/addresses.h"
#include "game_packs/collab_index.h"
#include "game_packs/manifest.h"
#include "game_packs/pack_ids.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto collab_games_log = logging::logger<"trovalen_app::mods::collab">;

// The author as shown: trimmed, without control characters, at most 40 characters.
std::string clean_author(std::string_view text) {
  std::string out;
  std::size_t count = 0;
  const std::string_view trimmed = trim_white_space(text);
  std::size_t at = 0;
  while (at < trimmed.size() && count < 40) {
    std::size_t length = 1;
    const auto first = static_cast<unsigned char>(trimmed[at]);
    if (first >= 0xF0) {
      length = 4;
    } else if (first >= 0xE0) {
      length = 3;
    } else if (first >= 0xC0) {
      length = 2;
    }
    const std::string_view character = trimmed.substr(at, length);
    at += length;
    if (!has_control_char(character)) {
      out += character;
      ++count;
    }
  }
  return out;
}

bool version_text(std::string_view version) {
  return !version.empty() && version.size() <= 20 &&
         std::all_of(version.begin(), version.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

struct Accepted {
  catalog::GameCatalog game;
  std::optional<PackManifest> manifest;
};

std::expected<Accepted, std::string> check_entry(const IndexEntry& entry, const fs::path& folder,
                                                 const std::set<std::string, std::less<>>& seen,
                                                 std::span<const std::string> builtin_ids) {
  const std::string& id = entry.game;
  // Until the id passed its check it is shown escaped: it may hold anything.
  const std::string shown = is_collab_game_id(id) ? id : quoted_text(id);
  std::optional<PackManifest> manifest;
  if (entry.telechargement) {
    const auto* object = entry.telechargement->if_object();
    const auto* url = object != nullptr ? object->if_contains("url") : nullptr;
    if (url == nullptr || !url->is_string() || !is_public_https_url(url->get_string())) {
      return std::unexpected(fmt::format("{} : adresse de téléchargement refusée", shown));
    }
    auto read = parse_remote_json(id, json::to_compact(*entry.telechargement));
    if (!read) return std::unexpected(fmt::format("{} : {}", shown, read.error()));
    read->download_url = std::string(url->get_string());
    manifest = std::move(*read);
  }
  if (!is_collab_game_id(id) || is_reserved_collab_id(id, builtin_ids)) {
    return std::unexpected(fmt::format("identifiant {} refusé", quoted_text(id)));
  }
  if (seen.contains(id)) return std::unexpected(fmt::format("{} : identifiant déjà pris", id));
  std::string author = clean_author(entry.auteur);
  if (author.empty()) return std::unexpected(fmt::format("{} : auteur manquant", id));
  const std::string_view version = trim_white_space(entry.version);
  if (!version_text(version)) return std::unexpected(fmt::format("{} : version {} refusée", id, quoted_text(version)));
  if (entry.carte != fmt::format("cartes/{}.webp", id)) {
    return std::unexpected(fmt::format("{} : carte {} refusée", id, quoted_text(entry.carte)));
  }
  const fs::path card_path = folder / "cartes" / (id + ".webp");
  const auto card_size = files::regular_file_size(card_path);
  if (!card_size) return std::unexpected(fmt::format("{} : carte absente", id));
  if (*card_size > kCardMaxBytes) return std::unexpected(fmt::format("{} : carte trop lourde", id));
  const auto card = files::read_file_prefix(card_path, kCardMaxBytes + 1);
  if (!card || card->size() > kCardMaxBytes) return std::unexpected(fmt::format("{} : carte illisible", id));
  if (card->size() <= 16 || !card->starts_with("RIFF") || card->substr(8, 4) != "WEBP") {
    return std::unexpected(fmt::format("{} : la carte n'est pas un webp", id));
  }
  auto game = catalog::parse_game_catalog_value(entry.catalog);
  if (!game) return std::unexpected(fmt::format("{} : catalogue illisible ({})", id, game.error()));
  if (game->transport != catalog::GameTransport::webhook) {
    return std::unexpected(fmt::format("{} : seuls les jeux à webhook local sont acceptés", id));
  }
  game->game = id;
  game->own_game = true;
  game->pack = true;
  game->author = std::move(author);
  game->mod_version = std::string(version);
  game->art = "data:image/webp;base64," + encode_base64(*card);
  game->steam_app_id.reset();
  game->installer_app_id.reset();
  game->installer_type.reset();
  game->uninstall_registry_key.reset();
  game->sandbox_session_path.reset();
  game->companion_exe.reset();
  game->connect_address.reset();
  game->companion_required = false;
  game->companion_args.clear();
  if (!game->launch_relative_path) return std::unexpected(fmt::format("{} : exe du jeu manquant", id));
  if (auto refused = catalog::validate_catalog(*game)) return std::unexpected(fmt::format("{} : {}", id, *refused));
  return Accepted{std::move(*game), std::move(manifest)};
}

}  // namespace

std::vector<catalog::GameCatalog> load_collab_games(const fs::path& catalogue_folder,
                                                    const std::set<std::string, std::less<>>& taken,
                                                    std::span<const std::string> builtin_ids, CollabTables& tables) {
  std::vector<catalog::GameCatalog> games;
  const auto index = read_installed_index(catalogue_folder);
  if (!index) return games;
  std::set<std::string, std::less<>> seen = taken;
  std::set<std::string, std::less<>> ids;
  std::map<std::string, PackManifest, std::less<>> manifests;
  for (const IndexEntry& entry : index->jeux) {
    auto accepted = check_entry(entry, catalogue_folder, seen, builtin_ids);
    if (!accepted) {
      collab_games_log().warn("jeux collaborateurs : {} — ignoré", accepted.error());
      continue;
    }
    seen.insert(entry.game);
    ids.insert(entry.game);
    if (accepted->manifest) manifests.emplace(entry.game, std::move(*accepted->manifest));
    games.push_back(std::move(accepted->game));
  }
  tables.replace(std::move(ids), std::move(manifests));
  return games;
}

}  // namespace trovalen::game_packs
