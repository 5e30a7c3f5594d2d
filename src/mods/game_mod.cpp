#include "mods/game_mod.h"

#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "mods/detection.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using files::FileError;
using files::FileErrorKind;
using files::read_file;
using files::replace_file;
constexpr auto game_mod_log = logging::logger<"trovalen_app::mods::game_mod">;

bool path_less(const fs::path& a, const fs::path& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// A configuration file of the mod loader: the game's own settings, kept as the streamer set them.
bool is_loader_config(const fs::path& relative) {
  auto it = relative.begin();
  if (it == relative.end() || ascii_lower(it->string()) != "bepinex") return false;
  ++it;
  return it != relative.end() && ascii_lower(it->string()) == "config";
}

std::set<std::string> read_record(const fs::path& record) {
  std::set<std::string> names;
  const auto text = read_file(record);
  if (!text) return names;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.insert(line);
  }
  return names;
}

std::expected<void, FileError> write_record(const fs::path& record, const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return replace_file(record, fs::path(record.string() + ".tmp"), text);
}

}  // namespace

std::expected<std::vector<fs::path>, std::error_code> list_mod_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    const fs::path relative = pending.back();
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(folder / relative, error);
    if (error) return std::unexpected(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
      const fs::path entry = relative / it->path().filename();
      const fs::file_status status = it->symlink_status(error);
      if (error) return std::unexpected(error);
      if (fs::is_directory(status)) {
        pending.push_back(entry);
      } else {
        files.push_back(entry);
      }
    }
    if (error) return std::unexpected(error);
  }
  std::ranges::sort(files, path_less);
  return files;
}

std::expected<std::vector<fs::path>, std::error_code> files_to_copy(const fs::path& payload,
                                                                    const fs::path& game_folder) {
  auto files = list_mod_files(payload);
  if (!files) return files;
  std::vector<fs::path> kept;
  for (const fs::path& file : *files) {
    std::error_code error;
    const auto game_size = fs::file_size(game_folder / file, error);
    if (error) {
      kept.push_back(file);
      continue;
    }
    if (is_loader_config(file)) continue;
    const auto payload_size = fs::file_size(payload / file, error);
    if (error || payload_size != game_size) kept.push_back(file);
  }
  return kept;
}

std::expected<std::optional<std::size_t>, std::string> install_mod_into_game(const fs::path& payload,
                                                                             const fs::path& game_folder,
                                                                             const std::string& label,
                                                                             const fs::path& record) {
  const auto files = files_to_copy(payload, game_folder);
  if (!files)
    return std::unexpected(
        fmt::format("{} : fichiers du mod illisibles ({})", label, files::cause_text(files.error())));
  if (files->empty()) return std::nullopt;
  std::set<std::string> created = read_record(record);
  const std::size_t recorded = created.size();
  std::optional<std::string> failure;
  for (const fs::path& file : *files) {
    const fs::path target = game_folder / file;
    std::error_code error;
    // The game's own folder: what the mod adds to it has the rights the umask gives, as the game's.
    files::make_folders(target.parent_path(), error, files::FolderAccess::standard);
    const fs::file_status before = error ? fs::file_status() : fs::symlink_status(target, error);
    error.clear();
    // A link in the game's place is replaced, never written through.
    if (fs::is_symlink(before)) fs::remove(target, error);
    if (!error) fs::copy_file(payload / file, target, fs::copy_options::overwrite_existing, error);
    if (error) {
      failure =
          error == std::errc::permission_denied
              ? fmt::format("{} : dossier du jeu protégé : copie du mod impossible ({})", label,
                            files::cause_text(error))
              : fmt::format("{} : installation du mod dans le jeu impossible ({})", label, files::cause_text(error));
      break;
    }
    if (!fs::exists(before)) created.insert(file.generic_string());
  }
  // What was created is recorded even after a failure, so that a removal takes it out.
  if (created.size() != recorded) {
    if (auto written = write_record(record, created); !written) {
      game_mod_log().warn("{} : liste des fichiers du mod non enregistrée : {}", label, written.error().detail);
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  const auto left = files_to_copy(payload, game_folder);
  if (!left)
    return std::unexpected(
        fmt::format("{} : vérification du mod impossible ({})", label, files::cause_text(left.error())));
  if (!left->empty()) {
    return std::unexpected(
        fmt::format("{} : le mod n'a pas pu être copié dans le jeu ({} fichier(s) manquant(s), dont {})", label,
                    left->size(), left->front().generic_string()));
  }
  game_mod_log().info("{} : mod installé dans {} ({} fichier(s))", label, game_folder.string(), files->size());
  return files->size();
}

std::expected<std::optional<std::size_t>, std::string> remove_mod_from_game(const fs::path& record,
                                                                            const fs::path& game_folder,
                                                                            const std::string& label) {
  const std::set<std::string> names = read_record(record);
  std::vector<fs::path> targets;
  for (const std::string& name : names) {
    // A recorded name that would leave the game folder is not this copy's.
    const auto target = join_game_relative_path(game_folder, name);
    if (!target) continue;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(*target, error);
    if (!error && (fs::is_regular_file(status) || fs::is_symlink(status))) targets.push_back(*target);
  }
  if (targets.empty()) return std::nullopt;
  std::set<fs::path> parents;
  for (const fs::path& target : targets) {
    std::error_code error;
    fs::remove(target, error);
    if (error) {
      return std::unexpected(fmt::format("{} : mod du jeu non retiré ({}: {} — jeu encore ouvert ?)", label,
                                         target.string(), files::cause_text(error)));
    }
    for (fs::path parent = target.parent_path();
         parent != game_folder && parent.native().size() > game_folder.native().size(); parent = parent.parent_path()) {
      parents.insert(parent);
    }
  }
  // The folders the copy made and that are now empty go too, deepest first.
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    std::error_code error;
    if (fs::is_empty(*it, error) && !error) fs::remove(*it, error);
  }
  if (auto written = write_record(record, {}); !written) {
    game_mod_log().warn("{} : liste des fichiers du mod non vidée : {}", label, written.error().detail);
  }
  game_mod_log().info("{} : mod retiré de {} ({} élément(s))", label, game_folder.string(), targets.size());
  return targets.size();
}

std::expected<bool, std::string> write_game_exe_setting(const fs::path& settings_file, const fs::path& exe) {
  boost::json::object settings;
  const auto text = read_file(settings_file);
  if (!text) {
    if (text.error().kind != FileErrorKind::not_found) {
      return std::unexpected(fmt::format("réglages du logiciel illisibles ({})", text.error().detail));
    }
  } else {
    const auto parsed = json::parse_strict(*text);
    if (!parsed || !parsed->is_object()) return false;
    settings = parsed->as_object();
    if (const auto* current = settings.if_contains("gameExe"); current && current->is_string()) {
      std::error_code error;
      const std::string named(current->as_string());
      if (!named.empty() && fs::is_regular_file(fs::path(named), error)) return false;
    }
  }
  settings["gameExe"] = exe.string();
  std::error_code error;
  files::make_folders(settings_file.parent_path(), error, files::FolderAccess::standard);
  if (error) return std::unexpected(fmt::format("dossier des réglages impossible ({})", files::cause_text(error)));
  // Sorted keys, two spaces of indent; written beside and renamed, so a stop halfway keeps the old file.
  std::vector<std::string> keys;
  for (const auto& member : settings) keys.emplace_back(member.key());
  std::ranges::sort(keys);
  boost::json::object sorted;
  for (const std::string& key : keys) sorted[key] = settings.at(key);
  if (auto written = replace_file(settings_file, fs::path(settings_file.string() + ".tmp"), json::to_pretty(sorted));
      !written) {
    return std::unexpected(fmt::format("réglages du logiciel non écrits ({})", written.error().detail));
  }
  return true;
}

}  // namespace trovalen::mods
