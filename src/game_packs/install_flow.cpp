#include "game_packs/install_flow.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "game_packs/download.h"
#include "game_packs/manifest.h"
#include "game_packs/pack_files.h"
#include "game_packs/pack_ids.h"
#include "packages/folder_tree.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>
#include <vector>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto install_log = logging::logger<"trovalen_app::mods::game_pack">;

using Result = std::expected<fs::path, std::string>;

std::string task_failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return fmt::format("tâche interrompue ({})", e.what());
  } catch (...) {
    return "tâche interrompue";
  }
}

// Runs `work` on the blocking pool; an exception becomes the text of the task's failure.
template <class F>
boost::asio::awaitable<std::expected<std::invoke_result_t<F&>, std::string>> on_pool(GamePackInstaller& installer,
                                                                                     F work) {
  std::exception_ptr failure;
  try {
    co_return co_await async::spawn_blocking(installer.blocking_pool(), std::move(work));
  } catch (...) {
    failure = std::current_exception();
  }
  co_return std::unexpected(task_failure_text(failure));
}

boost::asio::awaitable<void> remove_folder_quietly(GamePackInstaller& installer, fs::path folder) {
  auto work = [folder] { return packages::remove_tree(folder).has_value(); };
  (void)co_await on_pool(installer, std::move(work));
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

boost::asio::awaitable<Result> run_install_steps(std::shared_ptr<GamePackInstaller> installer,
                                                 const InstallRequest& request, async::CancellationToken install) {
  GamePackInstaller& in = *installer;
  const std::string& game = request.game;
  in.publish_status(game, [](GamePackStatus& s) {
    s.phase = GamePackPhase::checking;
    s.error.reset();
    s.done_bytes = 0;
    s.total_bytes = 0;
  });
  auto fetched = co_await fetch_pack_manifest(installer, game);
  if (!fetched) co_return std::unexpected(fetched.error());
  const PackManifest manifest = std::move(*fetched);
  in.publish_status(game, [&](GamePackStatus& s) { s.latest_version = manifest.version; });

  const fs::path folder = game_folder_of(in.root(), game);
  const auto check_file = join_relative_path(folder, request.check_path);
  if (!check_file) co_return std::unexpected(std::string("chemin de vérification invalide"));
  const auto installed = installed_version_of(in.root(), game);
  std::error_code ec;
  if (installed == manifest.version && fs::exists(*check_file, ec)) co_return folder;
  // The manifest is not signed: a version below the installed one is never taken for an update.
  if (installed && manifest.version < *installed) {
    co_return std::unexpected(fmt::format("version en ligne {} plus ancienne que celle installée ({}) : refusée",
                                          manifest.version, *installed));
  }

  const fs::path downloads = downloads_folder(in.root());
  auto make_downloads = [downloads] {
    std::error_code error;
    files::make_folders(downloads, error);
    return error ? std::optional(files::cause_text(error)) : std::nullopt;
  };
  auto made = co_await on_pool(in, std::move(make_downloads));
  if (!made) co_return std::unexpected(fmt::format("dossier des jeux impossible à créer ({})", made.error()));
  if (*made) co_return std::unexpected(fmt::format("dossier des jeux impossible à créer ({})", **made));

  fs::path part = downloads / (manifest.file + ".part");
  auto clean = [downloads, game, part] {
    remove_downloads_of(downloads, game, part);
    return true;
  };
  (void)co_await on_pool(in, std::move(clean));

  if (auto downloaded = co_await download_game_pack(installer, game, part, manifest, install); !downloaded) {
    co_return std::unexpected(downloaded.error());
  }

  in.publish_status(game, [&](GamePackStatus& s) {
    s.phase = GamePackPhase::verifying;
    s.done_bytes = manifest.size;
    s.total_bytes = manifest.size;
  });
  std::vector<std::string> keys;
  if (in.collab().is_collaborator_game(game)) {
    keys = in.config().collab_keys;
  } else {
    keys = {in.config().pack_key};
  }
  auto verify = [keys, manifest, part] { return verify_game_pack(keys, manifest, part); };
  auto verified = co_await on_pool(in, std::move(verify));
  if (!verified) co_return std::unexpected(verified.error());
  if (!*verified) {
    remove_quietly(part);
    co_return std::unexpected(verified->error());
  }

  in.publish_status(game, [&](GamePackStatus& s) {
    s.phase = GamePackPhase::extracting;
    s.done_bytes = 0;
    s.total_bytes = manifest.unpacked_bytes;
  });
  const fs::path staging = packages::sibling_with_suffix(folder, ".nouveau");
  if (packages::entry_exists(staging)) co_await remove_folder_quietly(in, staging);
  auto cancel_flag = std::make_shared<std::atomic<bool>>(false);
  // The extraction cannot await the token: its cancellation raises the flag the extraction reads.
  auto watch = install.on_cancel([cancel_flag] { cancel_flag->store(true); });
  auto extract = [installer, part, staging, cancel_flag, game] {
    return extract_game_pack(part, staging, *cancel_flag, *installer, game);
  };
  auto extracted = co_await on_pool(in, std::move(extract));
  watch.reset();
  if (!extracted) co_return std::unexpected(extracted.error());
  if (!*extracted) {
    co_await remove_folder_quietly(in, staging);
    // The same signed file would be refused again: it does not stay to fill the disk.
    if (extracted->error().archive_at_fault) remove_quietly(part);
    co_return std::unexpected(extracted->error().text);
  }

  const auto staged_check = join_relative_path(staging, request.check_path);
  if (!staged_check || !fs::exists(*staged_check, ec)) {
    co_await remove_folder_quietly(in, staging);
    remove_quietly(part);
    co_return std::unexpected(fmt::format("paquet incomplet : {} absent", request.check_path));
  }

  in.publish_status(game, [](GamePackStatus& s) { s.phase = GamePackPhase::installing; });
  if (fs::exists(folder, ec) && request.game_running && request.game_running(folder)) {
    co_await remove_folder_quietly(in, staging);
    co_return std::unexpected(std::string(kGameOpenText));
  }
  auto swap = [folder, staging] { return swap_game_folder(folder, staging); };
  auto swapped = co_await on_pool(in, std::move(swap));
  if (!swapped) co_return std::unexpected(swapped.error());
  if (!*swapped) {
    co_await remove_folder_quietly(in, staging);
    co_return std::unexpected(swapped->error());
  }
  if (auto recorded = write_installed_record(in.root(), game, manifest.version, manifest.sha256); !recorded) {
    co_return std::unexpected(recorded.error());
  }
  remove_quietly(part);
  install_log().info("jeux : {} v{} installé dans {}", game, manifest.version, path_text(folder));
  co_return folder;
}

}  // namespace

bool is_download_of(std::string_view name, std::string_view game) {
  if (!name.starts_with(game)) return false;
  name.remove_prefix(game.size());
  if (!name.starts_with("-v")) return false;
  name.remove_prefix(2);
  if (name.ends_with(".part")) name.remove_suffix(5);
  if (!name.ends_with(".zip")) return false;
  name.remove_suffix(4);
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<DownloadName> download_name_parts(std::string_view name) {
  if (name.ends_with(".part")) name.remove_suffix(5);
  if (!name.ends_with(".zip")) return std::nullopt;
  name.remove_suffix(4);
  const auto last_other = name.find_last_not_of("0123456789");
  if (last_other == std::string_view::npos || last_other + 1 == name.size()) return std::nullopt;
  const std::string_view digits = name.substr(last_other + 1);
  std::string_view game = name.substr(0, last_other + 1);
  if (!game.ends_with("-v")) return std::nullopt;
  game.remove_suffix(2);
  std::uint32_t version = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (!is_fixed_pack_id(game) && !is_collab_game_id(game)) return std::nullopt;
  return DownloadName{std::string(game), version};
}

void remove_downloads_of(const fs::path& downloads, std::string_view game, const fs::path& kept) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(downloads, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path() != kept && is_download_of(it->path().filename().string(), game)) found.push_back(it->path());
  }
  for (const fs::path& file : found) remove_quietly(file);
}

boost::asio::awaitable<Result> install_game_pack(std::shared_ptr<GamePackInstaller> installer, InstallRequest request) {
  auto guard = installer->begin_install(request.game);
  if (!guard) co_return std::unexpected(guard.error());
  // Nothing to fetch or verify in this build: the status stays as it was, nothing is asked.
  if (!installer->pack_available(request.game)) co_return std::unexpected(std::string(kNotInThisVersionText));
  if (request.during_live) installer->raise_allow_flag();
  async::CancellationToken install = installer->install_token();
  // The application's shutdown stops the install too.
  auto shutdown_link = installer->config().shutdown.on_cancel([install] { install.cancel(); });

  Result result = co_await run_install_steps(installer, request, install);

  shutdown_link.reset();
  if (!result) install_log().warn("jeux : installation de {} arrêtée : {}", request.game, result.error());
  installer->publish_status(request.game, [&](GamePackStatus& s) {
    if (result) {
      s.phase = GamePackPhase::idle;
      s.error.reset();
      s.done_bytes = 0;
      s.total_bytes = 0;
    } else {
      s.phase = GamePackPhase::error;
      s.error = result.error();
    }
  });
  co_return result;
}

}  // namespace trovalen::game_packs
