#include "mods/mods_state.h"

#include "async/channel.h"
#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "base/text.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <mutex>

namespace trovalen::mods {
namespace {

namespace asio = boost::asio;

std::string unknown_mod(const std::string& game) { return "Mod inconnu : « " + text_excerpt(game) + " »."; }

bool printable_version(std::string_view text) {
  return !text.empty() && text.size() <= 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '!' && c <= '~'; });
}

std::vector<std::shared_ptr<const catalog::GameCatalog>> share(std::vector<catalog::GameCatalog> games) {
  std::vector<std::shared_ptr<const catalog::GameCatalog>> shared;
  shared.reserve(games.size());
  for (catalog::GameCatalog& game : games)
    shared.push_back(std::make_shared<const catalog::GameCatalog>(std::move(game)));
  return shared;
}

}  // namespace

bool is_mod_capable(const catalog::GameCatalog& game) {
  return game.own_game || game.steam_app_id || game.installer_app_id || game.uninstall_registry_key;
}

ModsState::ModsState(ModsStateOptions options)
    : registry_(options.registry ? std::move(options.registry) : make_system_registry_reader()),
      processes_(options.processes ? std::move(options.processes) : make_system_process_source()),
      runner_(options.runner ? std::move(options.runner) : platform::make_system_process_runner()),
      steam_home_roots_(std::move(options.steam_home_roots)),
      builds_path_(std::move(options.builds_path)),
      timings_(options.timings),
      blocking_(std::move(options.blocking)),
      now_(std::move(options.now)),
      games_(share(std::move(options.games))),
      builds_(std::move(options.builds)) {}

// ---- Games ----

std::vector<std::shared_ptr<const catalog::GameCatalog>> ModsState::games() const {
  std::shared_lock lock(games_mutex_);
  return games_;
}

std::shared_ptr<const catalog::GameCatalog> ModsState::find_game(std::string_view id) const {
  std::shared_lock lock(games_mutex_);
  const auto found = std::find_if(games_.begin(), games_.end(), [id](const auto& game) { return game->game == id; });
  return found == games_.end() ? nullptr : *found;
}

void ModsState::replace_games(std::vector<catalog::GameCatalog> games) {
  auto shared = share(std::move(games));
  std::unique_lock lock(games_mutex_);
  games_ = std::move(shared);
}

void ModsState::sync_collab_games(const std::vector<std::string>& previous_ids,
                                  const std::vector<catalog::GameCatalog>& games) {
  std::vector<std::shared_ptr<const catalog::GameCatalog>> joining;
  for (const catalog::GameCatalog& game : games) {
    if (is_mod_capable(game)) joining.push_back(std::make_shared<const catalog::GameCatalog>(game));
  }
  std::unique_lock lock(games_mutex_);
  std::erase_if(games_, [&](const auto& game) {
    const auto leaves = [&](const std::string& id) { return game->game == id; };
    return std::any_of(previous_ids.begin(), previous_ids.end(), leaves) ||
           std::any_of(joining.begin(), joining.end(), [&](const auto& other) { return other->game == game->game; });
  });
  games_.insert(games_.end(), joining.begin(), joining.end());
}

// ---- Slot ----

std::optional<std::string> ModsState::mod_busy_begin(const std::string& game) {
  return busy_.with([&](std::optional<std::string>& holder) -> std::optional<std::string> {
    if (holder) return *holder;
    holder = game;
    return std::nullopt;
  });
}

void ModsState::mod_busy_end() {
  busy_.with([](std::optional<std::string>& holder) { holder.reset(); });
}

std::optional<std::string> ModsState::busy_game() const { return busy_.snapshot(); }

// ---- Detection ----

std::optional<GameInstall> ModsState::cached_detection(const std::string& game) const {
  const auto now = now_();
  return detections_.with([&](const std::map<std::string, Detection>& cache) -> std::optional<GameInstall> {
    const auto found = cache.find(game);
    if (found == cache.end()) return std::nullopt;
    // A moment in the future (a clock that went back) counts as fresh.
    if (found->second.at > now || now - found->second.at < timings_.detection_max_age) return found->second.install;
    return std::nullopt;
  });
}

std::optional<GameInstall> ModsState::detect_game_install(const std::string& game, bool fresh) {
  const auto entry = find_game(game);
  if (!entry) return std::nullopt;
  if (!fresh) {
    if (auto cached = cached_detection(game)) return cached;
  }
  const DetectionSources sources{*registry_, steam_home_roots_};
  GameInstall install = find_game_folder(*entry, sources, chosen_game_folder(game));
  detections_.with([&](std::map<std::string, Detection>& cache) { cache[game] = Detection{now_(), install}; });
  return install;
}

std::expected<std::pair<std::shared_ptr<const catalog::GameCatalog>, GameInstall>, std::string>
ModsState::find_mod_game(const std::string& game) {
  const auto entry = find_game(game);
  if (!entry) return std::unexpected(unknown_mod(game));
  const auto install = detect_game_install(game, true);
  if (!install || !install->installed || !install->folder) return std::unexpected(entry->label + " : mod non installé");
  return std::pair{entry, *install};
}

// ---- Chosen folders ----

std::optional<std::filesystem::path> ModsState::chosen_game_folder(const std::string& game) const {
  return chosen_folders_.with([&](const auto& folders) -> std::optional<std::filesystem::path> {
    const auto found = folders.find(game);
    if (found == folders.end()) return std::nullopt;
    return found->second;
  });
}

std::map<std::string, std::filesystem::path> ModsState::chosen_game_folders() const {
  return chosen_folders_.snapshot();
}

std::expected<void, std::string> ModsState::set_chosen_folder(const std::string& game,
                                                              const std::optional<std::filesystem::path>& folder) {
  const auto entry = find_game(game);
  if (!entry) return std::unexpected("Jeu inconnu : « " + text_excerpt(game) + " ».");
  if (!entry->own_game) {
    return std::unexpected(entry->label + " : le dossier est trouvé automatiquement (Steam ou installateur)");
  }
  chosen_folders_.with([&](auto& folders) {
    if (folder) {
      folders[game] = *folder;
    } else {
      folders.erase(game);
    }
  });
  detections_.with([&](auto& cache) { cache.erase(game); });
  return {};
}

// ---- Force-send ----

bool ModsState::force_send_enabled(const std::string& game) const {
  return force_send_.with([&](const auto& set) { return set.contains(game); });
}

std::expected<void, std::string> ModsState::set_force_send(const std::string& game, bool on) {
  if (!find_game(game)) return std::unexpected(unknown_mod(game));
  force_send_.with([&](auto& set) {
    if (on) {
      set.insert(game);
    } else {
      set.erase(game);
    }
  });
  return {};
}

// ---- Versions ----

void ModsState::set_installed_mod_version(const std::string& game, std::string_view version) {
  const std::string_view trimmed = trim_white_space(version);
  installed_versions_.with([&](auto& versions) {
    if (printable_version(trimmed)) {
      versions[game] = std::string(trimmed);
    } else {
      versions.erase(game);
    }
  });
}

std::optional<std::string> ModsState::remembered_mod_version(const std::string& game) const {
  return installed_versions_.with([&](const auto& versions) -> std::optional<std::string> {
    const auto found = versions.find(game);
    if (found == versions.end()) return std::nullopt;
    return found->second;
  });
}

std::optional<std::string> ModsState::latest_mod_version(const std::string& game) const {
  return latest_versions_.with([&](const auto& versions) -> std::optional<std::string> {
    const auto found = versions.find(game);
    if (found == versions.end()) return std::nullopt;
    return found->second;
  });
}

void ModsState::store_latest_versions(const std::map<std::string, std::string>& versions) {
  std::map<std::string, std::string> kept;
  for (const auto& [game, version] : versions) {
    const std::string_view trimmed = trim_white_space(version);
    if (printable_version(trimmed)) kept.emplace(game, std::string(trimmed));
  }
  latest_versions_.with([&](auto& held) { held = std::move(kept); });
}

bool ModsState::begin_versions_refresh(std::chrono::seconds period) {
  const auto now = now_();
  const bool stale = versions_refreshed_at_.with([&](const auto& at) { return !at || now - *at >= period; });
  if (!stale) return false;
  bool expected = false;
  return versions_refreshing_.compare_exchange_strong(expected, true);
}

void ModsState::end_versions_refresh() {
  versions_refreshed_at_.with([&](auto& at) { at = now_(); });
  versions_refreshing_.store(false, std::memory_order_release);
}

// ---- Builds ----

VerifiedBuilds ModsState::verified_builds() const { return builds_.snapshot(); }

void ModsState::set_verified_builds(VerifiedBuilds builds) {
  builds_.with([&](VerifiedBuilds& held) { held = std::move(builds); });
}

// ---- Processes ----

std::optional<ProcessSnapshot> ModsState::fresh_snapshot(std::chrono::milliseconds max_age) const {
  const auto now = now_();
  return snapshot_cache_->with([&](const SnapshotCache& cache) -> std::optional<ProcessSnapshot> {
    // A maximum age of 0 asks for a new list every time.
    if (max_age.count() > 0 && cache.at && now >= *cache.at && now - *cache.at <= max_age) return cache.snapshot;
    return std::nullopt;
  });
}

asio::awaitable<ProcessSnapshot> ModsState::process_snapshot(std::chrono::milliseconds max_age,
                                                             std::chrono::milliseconds wait) {
  if (auto cached = fresh_snapshot(max_age)) co_return *cached;
  const auto deadline = SteadyClock::now() + wait;
  auto permit = co_await async::with_deadline(refresh_gate_.acquire(), wait);
  if (!permit) co_return nullptr;
  if (auto cached = fresh_snapshot(max_age)) co_return *cached;
  // The listing runs on its own: when the caller stops waiting, it still fills the cache for the
  // callers that come after.
  async::Channel<ProcessSnapshot> done(1);
  auto gate = std::make_shared<async::Semaphore::Permit>(std::move(*permit));
  asio::post(blocking_, [source = processes_, cache = snapshot_cache_, now = now_, gate, done]() mutable {
    ProcessSnapshot snapshot;
    try {
      if (auto listed = source->list_processes()) {
        snapshot = std::make_shared<const std::vector<platform::ProcessInfo>>(std::move(*listed));
      }
      cache->with([&](SnapshotCache& held) {
        held.at = now();
        held.snapshot = snapshot;
      });
    } catch (...) {
      // A failed listing leaves the cache as it was; the next caller tries again.
    }
    gate->release();
    (void)done.try_send(std::move(snapshot));
  });
  auto received = co_await done.receive_until(deadline);
  if (!received || !*received) co_return nullptr;
  co_return std::move(**received);
}

ProcessSnapshot ModsState::list_processes_now() {
  auto listed = processes_->list_processes();
  if (!listed) return nullptr;
  return std::make_shared<const std::vector<platform::ProcessInfo>>(std::move(*listed));
}

bool ModsState::started_here_alive(StartedProcesses& started, const std::string& game) {
  std::unique_ptr<platform::ChildProcess> ended;
  const bool alive = started.with([&](auto& map) {
    const auto found = map.find(game);
    if (found == map.end()) return false;
    if (found->second->is_running()) return true;
    ended = std::move(found->second);
    map.erase(found);
    return false;
  });
  return alive;  // `ended` is released here, outside the lock
}

// ---- Readiness ----

asio::awaitable<std::optional<std::string>> ModsState::readiness_reason(std::string game) {
  const auto entry = find_game(game);
  if (!entry) co_return std::nullopt;
  std::optional<GameInstall> install = cached_detection(game);
  if (!install) {
    // A detection that fails leaves the folder unknown.
    auto detect = [this, game]() -> std::optional<GameInstall> {
      try {
        return detect_game_install(game, false);
      } catch (...) {
        return std::nullopt;
      }
    };
    install = co_await async::spawn_blocking(blocking_, std::move(detect));
  }
  const std::optional<std::filesystem::path> folder = install ? install->folder : std::nullopt;
  const ProcessSnapshot snapshot = co_await process_snapshot(timings_.snapshot_max_age, timings_.readiness_budget);
  const RunCheck running = game_is_running(*entry, folder, snapshot);
  std::optional<std::string> reason;
  if (running == RunCheck::not_running) {
    if (entry->transport == catalog::GameTransport::rcon) {
      reason = "serveur arrêté";
    } else if (entry->steam_app_id || !entry->game_process_names.empty()) {
      reason = "jeu non lancé";
    } else {
      reason = entry->label + " non lancé";
    }
  } else if (entry->companion_required) {
    RunCheck companion = RunCheck::unknown;
    if (entry->companion_exe) {
      companion = started_here_alive(companions_, game) ? RunCheck::running
                                                        : companion_at_path_running(*entry, folder, snapshot);
    }
    if (companion == RunCheck::not_running) reason = "compagnon non lancé";
  }
  if (reason && force_send_enabled(game)) co_return std::nullopt;
  co_return reason;
}

asio::awaitable<std::optional<std::string>> ModsState::game_readiness(std::string game) {
  auto answer = co_await async::with_deadline(readiness_reason(std::move(game)), timings_.readiness_budget);
  if (!answer) co_return std::nullopt;  // the budget ran out: nothing is known
  co_return std::move(*answer);
}

}  // namespace trovalen::mods
