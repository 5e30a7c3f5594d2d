#include "creations/load.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "creation_kit/image_names.h"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <system_error>
#include <unordered_set>

namespace trovalen::creations {
namespace {

namespace fs = std::filesystem;

constexpr auto load_log = logging::logger<"trovalen_app::creations">;

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string repair_text(const RepairCounts& counts) {
  std::vector<std::string> parts;
  if (counts.bad_keys > 0) {
    parts.push_back(
        plural(counts.bad_keys, "création à la clé invalide retirée", "créations à la clé invalide retirées"));
  }
  if (counts.twins > 0) {
    parts.push_back(plural(counts.twins, "création en double renommée", "créations en double renommées"));
  }
  if (counts.relinked > 0) parts.push_back(plural(counts.relinked, "lien de page défait", "liens de page défaits"));
  if (counts.over_limit > 0) {
    parts.push_back(
        plural(counts.over_limit, "création au-delà des 50 pages retirée", "créations au-delà des 50 pages retirées"));
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += i + 1 == parts.size() ? " et " : ", ";
    joined += parts[i];
  }
  return fmt::format(
      "Créations : le fichier {} a été réparé au chargement ({}) ; sa version d'origine sera mise de côté ({}.bak-…) "
      "avant le prochain enregistrement, et aucune image n'est supprimée à ce démarrage.",
      kFileName, joined, kFileName);
}

// Copies the pictures a re-keyed twin names from the folder of its old key to its new one.
void copy_named_pictures(const fs::path& images_dir, const std::string& old_key, const Creation& renamed) {
  const auto names = creation_image_files(renamed.elements);
  if (names.empty()) return;
  std::error_code ec;
  const fs::path from = images_dir / old_key;
  const fs::path to = images_dir / renamed.key;
  files::make_folders(to, ec);
  for (std::string_view name : names) {
    if (!is_creation_image_name(name)) continue;
    const fs::path source = from / std::string(name);
    if (fs::symlink_status(source, ec).type() != fs::file_type::regular) continue;
    files::copy_file_as_own(source, to / std::string(name), fs::copy_options::skip_existing, ec);
    if (ec) load_log().warn("image {} de la création {} non copiée : {}", name, renamed.key, ec.message());
  }
}

}  // namespace

RepairCounts repair_creations(CreationList& list, const NewShortId& new_id,
                              const std::function<void(const std::string&, const Creation&)>& on_rekey) {
  RepairCounts counts;
  // Keys that are short ids only.
  const std::size_t before = list.size();
  std::erase_if(list, [](const Creation& c) { return !is_short_id(c.key); });
  counts.bad_keys = before - list.size();

  // One key per creation: a later twin takes a new key, its links and pictures with it.
  std::unordered_set<std::string> keys;
  for (const Creation& c : list) keys.insert(c.key);
  std::unordered_set<std::string> seen;
  for (Creation& c : list) {
    if (seen.insert(c.key).second) continue;
    const std::string old_key = c.key;
    do {
      c.key = new_id();
    } while (keys.contains(c.key));
    keys.insert(c.key);
    seen.insert(c.key);
    ++counts.twins;
    if (on_rekey) on_rekey(old_key, c);
  }

  // A WIN page is never a page of a tile.
  for (Creation& c : list) {
    if (!c.win_of.empty() && !c.tile_of.empty()) {
      c.tile_of.clear();
      ++counts.relinked;
    }
  }
  // A WIN page names a page (no WIN page) that has no earlier WIN page.
  std::unordered_set<std::string> pages;
  for (const Creation& c : list) {
    if (c.win_of.empty()) pages.insert(c.key);
  }
  std::unordered_set<std::string> owners;
  for (Creation& c : list) {
    if (c.win_of.empty()) continue;
    if (c.win_of != c.key && pages.contains(c.win_of) && owners.insert(c.win_of).second) continue;
    c.win_of.clear();
    ++counts.relinked;
  }
  // At most 50 pages, each with its WIN page.
  std::unordered_set<std::string> kept_pages;
  for (const Creation& c : list) {
    if (c.win_of.empty() && kept_pages.size() < kMaxPages) kept_pages.insert(c.key);
  }
  const std::size_t before_limit = list.size();
  std::erase_if(list, [&](const Creation& c) { return !kept_pages.contains(c.win_of.empty() ? c.key : c.win_of); });
  counts.over_limit = before_limit - list.size();
  // A page of a tile names a first page.
  std::unordered_set<std::string> first_pages;
  for (const Creation& c : list) {
    if (c.win_of.empty() && c.tile_of.empty()) first_pages.insert(c.key);
  }
  for (Creation& c : list) {
    if (c.tile_of.empty()) continue;
    if (c.win_of.empty() && c.tile_of != c.key && first_pages.contains(c.tile_of)) continue;
    c.tile_of.clear();
    ++counts.relinked;
  }
  return counts;
}

CreationsLoad load_creations(const fs::path& data_folder, const NewShortId& new_id) {
  const StoreFolders folders{data_folder / kFileName, data_folder / kImagesFolderName};
  jsonfile::LoadOptions options;
  options.label = {.feature = "Créations", .shown_name = std::string(kFileName)};
  auto outcome = jsonfile::load_store_value<CreationsFile>(
      folders.file, options, [](std::string_view text) -> std::expected<CreationsFile, std::string> {
        auto file = read_creations_file(text);
        if (!file) return std::unexpected(file.error().to_string());
        return std::move(*file);
      });
  const std::optional<CreationsFile>& read = outcome.value;
  CreationList list;
  if (read) list = read->creations;
  if (outcome.from_backup && read) {
    // The file itself was set aside: the backup's text is written back as it was read, so that
    // the next start finds it.
    if (auto saved = save_creations_file(folders.file, read->creations); !saved) {
      load_log().warn("{} non réécrit depuis sa sauvegarde : {}", folders.file.string(), saved.error());
    }
  }

  const RepairCounts counts = repair_creations(list, new_id, [&](const std::string& old_key, const Creation& renamed) {
    copy_named_pictures(folders.images_dir, old_key, renamed);
  });

  std::vector<std::string> warnings;
  if (outcome.notice) warnings.push_back(*outcome.notice);
  if (counts.any()) warnings.push_back(repair_text(counts));
  CreationsLoad load;
  if (!warnings.empty()) {
    std::string joined = warnings[0];
    for (std::size_t i = 1; i < warnings.size(); ++i) joined += " " + warnings[i];
    load.warning = std::move(joined);
  }
  load.store = std::make_shared<CreationsStore>(
      folders, std::move(list), LoadState{.loaded_cleanly = warnings.empty(), .set_aside_before_save = counts.any()});
  return load;
}

void sweep_creation_images(const CreationsStore& store, std::int64_t now_seconds) {
  const auto list = store.snapshot();
  if (!store.loaded_cleanly() || list->empty()) return;
  const fs::path& root = store.images_dir();
  std::error_code ec;
  fs::directory_iterator entries(root, ec);
  if (ec) return;
  std::vector<fs::path> unknown;
  for (const auto& entry : entries) {
    const std::string name = utf8_lossy(entry.path().filename().native());
    if (!is_short_id(name)) continue;
    const Creation* owner = nullptr;
    for (const Creation& c : *list) {
      if (c.key == name) {
        owner = &c;
        break;
      }
    }
    const auto type = entry.symlink_status(ec).type();
    if (ec) continue;
    if (!owner) {
      unknown.push_back(entry.path());
      continue;
    }
    if (type != fs::file_type::directory) continue;  // a link is not followed
    const auto used = creation_image_files(owner->elements);
    fs::directory_iterator files(entry.path(), ec);
    if (ec) continue;
    for (const auto& file : files) {
      const auto file_type = file.symlink_status(ec).type();
      if (ec || file_type == fs::file_type::directory) continue;
      const std::string file_name = utf8_lossy(file.path().filename().native());
      if (used.contains(file_name)) continue;
      std::error_code ignored;
      fs::permissions(file.path(), fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
      fs::remove(file.path(), ignored);  // removes a link, never what it names
    }
  }
  const fs::path trash = root / std::string(kTrashFolderName);
  if (!unknown.empty()) {
    files::make_folders(trash, ec);
    for (const fs::path& folder : unknown) {
      const std::string base = fmt::format("{}-{}", utf8_lossy(folder.filename().native()), now_seconds);
      fs::path target = trash / base;
      for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) target = trash / fmt::format("{}-{}", base, n);
      std::error_code ignored;
      fs::rename(folder, target, ignored);  // a link is moved as a link
    }
  }
  // Entries of the trash older than 30 days go for good.
  fs::directory_iterator kept(trash, ec);
  if (ec) return;
  for (const auto& entry : kept) {
    const std::string name = utf8_lossy(entry.path().filename().native());
    if (name.size() < 10 || name[8] != '-') continue;
    std::string_view digits = std::string_view(name).substr(9);
    digits = digits.substr(0, digits.find('-'));
    std::int64_t moved = 0;
    bool valid = !digits.empty() && digits.size() < 19;
    for (char c : digits) {
      if (c < '0' || c > '9') valid = false;
      moved = moved * 10 + (c - '0');
    }
    if (!valid || now_seconds - moved < kTrashKept.count()) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);  // links inside are removed, never followed
  }
}

}  // namespace trovalen::creations
