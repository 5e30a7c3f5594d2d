#include "game_packs/uninstall.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "game_packs/install_flow.h"
#include "game_packs/pack_ids.h"
#include "packages/folder_tree.h"
#include "platform/processes.h"

#include <fmt/format.h>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto uninstall_log = logging::logger<"trovalen_app::mods::game_pack">;

using Report = std::expected<std::string, std::string>;

bool same_folder(const fs::path& a, const fs::path& b) {
  const platform::ProcessInfo in_a{0, std::string(), b};
  const platform::ProcessInfo in_b{0, std::string(), a};
  return platform::folder_in_use(a, std::span(&in_a, 1)) && platform::folder_in_use(b, std::span(&in_b, 1));
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// Blocking: the folders that are still there after their removal.
std::vector<fs::path> remove_game_data_folders(const std::vector<fs::path>& folders) {
  std::vector<fs::path> left;
  for (const fs::path& folder : folders) {
    if (auto removed = packages::remove_tree(folder); !removed) {
      uninstall_log().warn("jeux : données {} non supprimées : {}", path_text(folder), removed.error().message());
      left.push_back(folder);
    }
  }
  return left;
}

template <class F>
boost::asio::awaitable<std::expected<std::invoke_result_t<F&>, std::string>> blocking(GamePackInstaller& installer,
                                                                                      F work) {
  std::string failure;
  try {
    co_return co_await async::spawn_blocking(installer.blocking_pool(), std::move(work));
  } catch (const std::exception& e) {
    failure = fmt::format("tâche interrompue ({})", e.what());
  } catch (...) {
    failure = "tâche interrompue";
  }
  co_return std::unexpected(std::move(failure));
}

}  // namespace

std::expected<void, std::string> remove_game_folder(const fs::path& folder, const fs::path& root,
                                                    std::string_view game) {
  if (packages::entry_exists(folder)) {
    const fs::path trash = packages::sibling_with_suffix(folder, ".supprime");
    (void)packages::remove_tree(trash);
    if (auto moved = files::rename_durably(folder, trash); !moved) {
      return std::unexpected(
          fmt::format("le dossier du jeu est utilisé (jeu encore ouvert ?) : {}", moved.error().detail));
    }
    if (auto removed = packages::remove_tree(trash); !removed) {
      uninstall_log().warn("jeux : {} non retiré entièrement : {}", path_text(trash), removed.error().message());
    }
  }
  std::error_code ignored;
  fs::remove(installed_record_path(root, game), ignored);
  // A download kept for a later install (resumable, or refused at the extraction) has no use once
  // the game is gone.
  remove_downloads_of(downloads_folder(root), game);
  return {};
}

boost::asio::awaitable<Report> uninstall_game_pack(const UninstallDeps& deps, std::string game, bool wipe_data) {
  GamePackInstaller& installer = *deps.installer;
  auto label = game_pack_label(installer, deps.catalogs, game);
  if (!label) co_return std::unexpected(label.error());
  // The catalogue's folder is the catalogue refresh's: it is replaced there, never removed here.
  if (game == kCataloguePackId) {
    co_return std::unexpected(fmt::format("{} : se met à jour tout seul et ne se désinstalle pas", *label));
  }
  const fs::path folder = game_folder_of(installer.root(), game);
  std::optional<std::string> note;
  {
    auto guard = installer.begin_install(game);
    if (!guard) co_return std::unexpected(guard.error());
    auto fail = [&](std::string text) -> Report {
      installer.publish_status(game, [&text](GamePackStatus& s) {
        s.phase = GamePackPhase::error;
        s.error = text;
      });
      return std::unexpected(std::move(text));
    };
    installer.publish_status(game, [](GamePackStatus& s) {
      s.phase = GamePackPhase::uninstalling;
      s.error.reset();
    });
    std::error_code ec;
    if (fs::exists(folder, ec) && deps.game_running && deps.game_running(folder)) {
      co_return fail(std::string(kGameOpenUninstallText));
    }
    // The mod payload leaves the Steam game only once nothing runs from the pack and no other
    // install or uninstall is under way.
    if (auto remove_payload = deps.hooks->remove_mod_payload.get()) {
      auto work = [remove_payload, game] { return (*remove_payload)(game); };
      auto payload = co_await blocking(installer, std::move(work));
      if (!payload) co_return fail(payload.error());
      if (!*payload) co_return fail(payload->error());
      note = **payload;
    }
    auto remove = [folder, root = installer.root(), game] { return remove_game_folder(folder, root, game); };
    auto removed = co_await blocking(installer, std::move(remove));
    if (!removed) co_return fail(removed.error());
    if (!*removed) co_return fail(removed->error());
    installer.publish_status(game, [](GamePackStatus& s) {
      s.phase = GamePackPhase::idle;
      s.error.reset();
      s.done_bytes = 0;
      s.total_bytes = 0;
    });
  }

  if (const auto chosen = deps.hooks->chosen_game_folder.call(game).value_or(std::nullopt);
      chosen && same_folder(*chosen, folder)) {
    if (auto set_folder = deps.hooks->set_game_folder.get()) {
      auto work = [set_folder, game] { return (*set_folder)(game, std::nullopt); };
      auto cleared = co_await blocking(installer, std::move(work));
      if (!cleared) co_return std::unexpected(cleared.error());
      if (!*cleared) co_return std::unexpected(cleared->error());
    }
  }

  std::vector<std::string> parts{fmt::format("{} désinstallé", *label)};
  if (note) parts.push_back(*note);
  if (!wipe_data) {
    parts.emplace_back("tes classements et réglages sont conservés");
    co_return joined(parts) + ".";
  }
  const DataFolders data = game_data_folders(deps.catalogs, game, deps.kept_folders);
  auto wipe = [folders = data.folders] { return remove_game_data_folders(folders); };
  auto left = co_await blocking(installer, std::move(wipe));
  if (!left) co_return std::unexpected(left.error());
  if (!left->empty()) {
    co_return std::unexpected(
        fmt::format("{} ; données encore présentes (jeu ouvert ?) : {}", joined(parts), path_text(left->front())));
  }
  parts.emplace_back("classements et réglages supprimés");
  if (!data.refused.empty()) {
    std::vector<std::string> names;
    for (const fs::path& refused : data.refused) names.push_back(path_text(refused));
    parts.push_back(
        fmt::format("dossiers laissés en place (dossier de l'application ou d'un autre jeu) : {}", joined(names)));
  }
  co_return joined(parts) + ".";
}

}  // namespace trovalen::game_packs
