#include "mods/game_folder.h"

#include "base/text.h"

#include <map>
#include <mutex>
#include <system_error>

namespace trovalen::mods {

namespace fs = std::filesystem;

std::optional<std::string> clean_folder_text(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::expected<void, std::string> save_game_folder(ModsState& mods, SettingsStore* settings, const std::string& game,
                                                  const std::optional<fs::path>& folder) {
  const auto entry = mods.find_game(game);
  if (!entry) return std::unexpected("Jeu inconnu : « " + text_excerpt(game) + " ».");
  if (!entry->own_game) {
    return std::unexpected(entry->label + " : le dossier est trouvé automatiquement (Steam ou installateur)");
  }
  // The save and the change in memory go together: two choices made at once never leave memory
  // holding one and "settings.json" the other.
  std::lock_guard choosing(mods.folder_choice_mutex());
  if (settings) {
    auto saved = settings->update([&](AppSettings& next) {
      // The file keeps its choices in ascending order of game id.
      std::map<std::string, std::string> folders(next.game_folders.begin(), next.game_folders.end());
      if (folder) {
        folders.insert_or_assign(game, folder->string());
      } else {
        folders.erase(game);
      }
      next.game_folders.clear();
      for (auto& [id, text] : folders) next.game_folders.insert_or_assign(id, std::move(text));
    });
    if (!saved) return std::unexpected(std::move(saved.error()));
  }
  return mods.set_chosen_folder(game, folder);
}

std::expected<void, std::string> apply_game_folder(SettingsStore* settings, ModsState& mods, const std::string& game,
                                                   const std::optional<std::string>& folder) {
  const std::optional<std::string> cleaned = folder ? clean_folder_text(*folder) : std::nullopt;
  std::optional<fs::path> chosen;
  if (cleaned) {
    chosen = fs::path(*cleaned);
    std::error_code error;
    // The entry itself, not what a link leads to: a link may later point elsewhere.
    const fs::file_status status = fs::symlink_status(*chosen, error);
    if (!chosen->is_absolute() || error || status.type() != fs::file_type::directory) {
      return std::unexpected("Dossier introuvable : " + *cleaned);
    }
  }
  return save_game_folder(mods, settings, game, chosen);
}

}  // namespace trovalen::mods
