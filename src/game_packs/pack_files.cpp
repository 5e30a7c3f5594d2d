#include "game_packs/pack_files.h"

#include "base/files.h"
#include "base/logging.h"
#include "base/text.h"
#include "game_packs/install_flow.h"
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

// Whether the archive's own content made the extraction fail (not the disk, not a cancellation).
bool archive_at_fault(packages::ExtractFailureKind kind) {
  using Kind = packages::ExtractFailureKind;
  switch (kind) {
    case Kind::not_zip:
    case Kind::entry_count:
    case Kind::entry_unreadable:
    case Kind::unsafe_name:
    case Kind::method:
    case Kind::duplicate:
    case Kind::too_large:
    case Kind::damaged: return true;
    case Kind::open_failed:
    case Kind::staging:
    case Kind::write:
    case Kind::create_file:
    case Kind::cancelled: return false;
  }
  return false;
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

std::expected<std::uint64_t, ExtractRefusal> extract_game_pack(const fs::path& part, const fs::path& staging,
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
  if (!extracted) {
    return std::unexpected(ExtractRefusal{extract_text(extracted.error()), archive_at_fault(extracted.error().kind)});
  }
  return *extracted;
}

std::expected<void, std::string> swap_game_folder(const fs::path& game_folder, const fs::path& staging) {
  const fs::path old = packages::sibling_with_suffix(game_folder, ".ancien");
  if (packages::entry_exists(old)) {
    if (auto removed = packages::remove_tree(old); !removed) {
      return std::unexpected(
          fmt::format("ancien dossier impossible à retirer ({})", files::cause_text(removed.error())));
    }
  }
  bool moved = false;
  if (packages::entry_exists(game_folder)) {
    if (auto renamed = rename_entry(game_folder, old); !renamed) {
      return std::unexpected(fmt::format("le dossier du jeu est utilisé (jeu ou logiciel encore ouvert ?) : {}",
                                         files::cause_text(renamed.error())));
    }
    moved = true;
  }
  if (auto renamed = rename_entry(staging, game_folder); !renamed) {
    if (moved) (void)rename_entry(old, game_folder);
    return std::unexpected(fmt::format("mise en place impossible ({})", files::cause_text(renamed.error())));
  }
  if (moved) {
    if (auto removed = packages::remove_tree(old); !removed) {
      pack_files_log().warn("jeux : ancienne version non retirée ({}) : {}", path_text(old), removed.error().message());
    }
  }
  return {};
}

RootRepair repair_games_root(const fs::path& root) {
  RootRepair repair;
  std::error_code ec;
  std::vector<fs::path> old_folders;
  std::vector<fs::path> staging_folders;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    if (name.size() > 7 && name.ends_with(".ancien")) old_folders.push_back(it->path());
    if (name.size() > 8 && name.ends_with(".nouveau")) staging_folders.push_back(it->path());
  }
  const auto remove_folder = [&repair](const fs::path& folder) {
    if (auto removed = packages::remove_tree(folder); !removed) {
      pack_files_log().warn("jeux : {} non retiré : {}", path_text(folder), removed.error().message());
      return;
    }
    repair.removed.push_back(folder.filename().string());
  };
  for (const fs::path& old : old_folders) {
    std::string name = old.filename().string();
    name.resize(name.size() - 7);
    const fs::path folder = root / name;
    // The swap had put the new version in place: what is left aside is only the old one.
    if (packages::entry_exists(folder)) {
      remove_folder(old);
      continue;
    }
    if (auto renamed = rename_entry(old, folder); !renamed) {
      pack_files_log().warn("jeux : {} non remis en place : {}", path_text(old), renamed.error().message());
      continue;
    }
    pack_files_log().warn("jeux : {} remis en place après une mise à jour interrompue", name);
    repair.put_back.push_back(name);
  }
  // An install extracts into a fresh staging folder; nothing resumes a half-filled one.
  for (const fs::path& staging : staging_folders) remove_folder(staging);

  // Only what lies in the downloads folder itself: a downloads folder that is a link, or an entry
  // in it that is one, leads to files that are not ours to remove.
  const fs::path downloads = downloads_folder(root);
  std::vector<fs::path> obsolete;
  std::error_code status_error;
  if (fs::symlink_status(downloads, status_error).type() == fs::file_type::directory) {
    for (fs::directory_iterator it(downloads, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (it->symlink_status(kind).type() != fs::file_type::regular) continue;
      const auto archive = download_name_parts(it->path().filename().string());
      if (!archive) continue;
      const auto installed = installed_version_of(root, archive->game);
      if (installed && archive->version <= *installed) obsolete.push_back(it->path());
    }
  }
  for (const fs::path& file : obsolete) {
    std::error_code removed;
    if (fs::remove(file, removed)) repair.removed.push_back(file.filename().string());
  }
  if (!repair.removed.empty()) {
    std::string names;
    for (const std::string& name : repair.removed) names += (names.empty() ? "" : ", ") + name;
    pack_files_log().info("jeux : restes d'installations interrompues retirés : {}", names);
  }
  return repair;
}

}  // namespace trovalen::game_packs
