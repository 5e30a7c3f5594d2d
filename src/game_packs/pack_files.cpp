#include "game_packs/pack_files.h"

#include "base/files.h"
#include "base/logging.h"
#include "base/text.h"
#include "packages/folder_tree.h"
#include "packages/package_check.h"
#include "packages/zip_archive.h"

#include <fmt/format.h>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto pack_files_log = logging::logger<"trovalen_app::mods::game_pack">;

std::string check_text(const packages::CheckFailure& failure, std::uint64_t size) {
  using Kind = packages::CheckFailureKind;
  switch (failure.kind) {
    case Kind::no_key: return "aucune clé de vérification";
    case Kind::bad_key: return "clé de vérification illisible";
    case Kind::bad_signature: return "signature illisible";
    case Kind::other_key: return "signature d'une autre clé (ou ancien format) : refusée";
    case Kind::unreadable: return fmt::format("téléchargement illisible ({})", failure.detail);
    case Kind::wrong_size: return fmt::format("téléchargement incomplet ({} octets sur {})", failure.count, size);
    case Kind::wrong_digest: return "fichier reçu différent de la version en ligne (sha256) : refusé";
    case Kind::invalid_signature: return "signature invalide : le fichier ne vient pas de PEMBLOR, refusé";
    case Kind::wrong_file: return "signature d'un autre fichier : refusée";
  }
  return "signature invalide : le fichier ne vient pas de PEMBLOR, refusé";
}

std::string extract_text(const packages::ExtractFailure& failure) {
  using Kind = packages::ExtractFailureKind;
  switch (failure.kind) {
    case Kind::open_failed: return fmt::format("archive illisible ({})", failure.detail);
    case Kind::not_zip: return "archive illisible";
    case Kind::entry_count: return "archive : nombre de fichiers refusé";
    case Kind::entry_unreadable: return "archive : entrée illisible";
    case Kind::unsafe_name: return fmt::format("archive : chemin refusé ({})", failure.name);
    case Kind::method: return fmt::format("archive : compression non prise en charge ({})", failure.name);
    case Kind::duplicate: return fmt::format("archive : fichier en double ({})", failure.name);
    case Kind::too_large: return "archive : trop volumineuse une fois décompressée";
    case Kind::staging: return fmt::format("dossier d'installation impossible à créer ({})", failure.detail);
    case Kind::write: return fmt::format("écriture impossible ({})", failure.detail);
    case Kind::create_file: return fmt::format("écriture impossible : {} ({})", failure.name, failure.detail);
    case Kind::damaged: return fmt::format("archive abîmée : {}", failure.name);
    case Kind::cancelled: return std::string(kCancelledText);
  }
  return "archive illisible";
}

std::expected<void, std::error_code> rename_entry(const fs::path& from, const fs::path& to) {
  if (auto renamed = files::rename_durably(from, to); !renamed) return std::unexpected(renamed.error().code);
  return {};
}

}  // namespace

std::optional<fs::path> join_relative_path(const fs::path& base, std::string_view relative) {
  const std::string_view text = trim_white_space(relative);
  if (text.empty() || text.starts_with('/') || text.starts_with('\\') || text.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path out = base;
  std::size_t start = 0;
  for (;;) {
    const auto cut = text.find_first_of("/\\", start);
    const std::string_view part =
        trim_white_space(text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= fs::path(std::string(part));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  return out;
}

std::expected<void, std::string> verify_game_pack(std::span<const std::string> keys, const PackManifest& manifest,
                                                  const fs::path& part) {
  const packages::PackageExpectation expected{manifest.file, manifest.size, manifest.sha256};
  if (auto checked = packages::check_package_file(keys, manifest.signature, part, expected); !checked) {
    return std::unexpected(check_text(checked.error(), manifest.size));
  }
  return {};
}

std::expected<std::uint64_t, std::string> extract_game_pack(const fs::path& part, const fs::path& staging,
                                                            const std::atomic<bool>& cancel,
                                                            GamePackInstaller& installer, std::string_view game) {
  const std::string id(game);
  auto progress = [&installer, &id](std::uint64_t done, std::uint64_t total) {
    installer.publish_progress(id, [done, total](GamePackStatus& s) {
      s.done_bytes = done;
      s.total_bytes = total;
    });
  };
  auto extracted = packages::extract_zip(part, staging, &cancel, progress);
  if (!extracted) return std::unexpected(extract_text(extracted.error()));
  return *extracted;
}

std::expected<void, std::string> swap_game_folder(const fs::path& game_folder, const fs::path& staging) {
  const fs::path old = packages::sibling_with_suffix(game_folder, ".ancien");
  if (packages::entry_exists(old)) {
    if (auto removed = packages::remove_tree(old); !removed) {
      return std::unexpected(fmt::format("ancien dossier impossible à retirer ({})", removed.error().message()));
    }
  }
  bool moved = false;
  if (packages::entry_exists(game_folder)) {
    if (auto renamed = rename_entry(game_folder, old); !renamed) {
      return std::unexpected(fmt::format("le dossier du jeu est utilisé (jeu ou logiciel encore ouvert ?) : {}",
                                         renamed.error().message()));
    }
    moved = true;
  }
  if (auto renamed = rename_entry(staging, game_folder); !renamed) {
    if (moved) (void)rename_entry(old, game_folder);
    return std::unexpected(fmt::format("mise en place impossible ({})", renamed.error().message()));
  }
  if (moved) {
    if (auto removed = packages::remove_tree(old); !removed) {
      pack_files_log().warn("jeux : ancienne version non retirée ({}) : {}", path_text(old), removed.error().message());
    }
  }
  return {};
}

std::vector<std::string> recover_interrupted_swaps(const fs::path& root) {
  std::vector<std::string> repaired;
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 7 && name.ends_with(".ancien") && it->is_directory(ec) && !it->is_symlink(ec)) {
      leftovers.push_back(it->path());
    }
  }
  for (const fs::path& old : leftovers) {
    std::string name = old.filename().string();
    name.resize(name.size() - 7);
    const fs::path folder = root / name;
    if (packages::entry_exists(folder)) continue;
    if (auto renamed = rename_entry(old, folder); !renamed) {
      pack_files_log().warn("jeux : {} non remis en place : {}", path_text(old), renamed.error().message());
      continue;
    }
    pack_files_log().warn("jeux : {} remis en place après une mise à jour interrompue", name);
    repaired.push_back(name);
  }
  return repaired;
}

}  // namespace trovalen::game_packs
