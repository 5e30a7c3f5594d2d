// The mods' shared state, one per application: the mod-capable games and what is known of each
// (where it is installed, what the application started for it, whether its actions are force-sent,
// its mod's versions, the verified builds), the install/uninstall slot, and the two caches (folder
// detection, running processes).
#pragma once

#include "async/semaphore.h"
#include "base/locked.h"
#include "catalog/records.h"
#include "desktop/companion_watchdog.h"
#include "mods/detection.h"
#include "mods/process_check.h"
#include "mods/registry.h"
#include "mods/verified_builds.h"
#include "platform/process_runner.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace trovalen::mods {

using SteadyClock = std::chrono::steady_clock;

// Whether a catalogue entry is a game the mods manage: one of the maker's own games, a Steam game,
// or one with an installer or an Uninstall entry.
[[nodiscard]] bool is_mod_capable(const catalog::GameCatalog& game);

struct ModsTimings {
  std::chrono::milliseconds snapshot_max_age{3'000};  // a process list younger than this is reused
  std::chrono::milliseconds detection_max_age{30'000};
  std::chrono::milliseconds readiness_budget{500};
  std::chrono::milliseconds running_check_wait{5'000};
  std::chrono::milliseconds server_stop_grace{15'000};
  std::chrono::milliseconds companion_watch{1'500};
};

struct ModsStateOptions {
  std::vector<catalog::GameCatalog> games;  // mod-capable, in catalogue order
  std::shared_ptr<RegistryReader> registry;
  std::shared_ptr<ProcessSource> processes;
  std::shared_ptr<platform::ProcessRunner> runner;
  std::vector<std::filesystem::path> steam_home_roots;
  std::optional<std::filesystem::path> builds_path;  // "mod-builds.json" in the data folder
  VerifiedBuilds builds;
  ModsTimings timings;
  boost::asio::any_io_executor blocking;  // the pool for blocking work
  std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };
};

// A program the application started for a game (a server, a companion).
using StartedProcesses = Locked<std::map<std::string, std::unique_ptr<platform::ChildProcess>>>;

class ModsState {
 public:
  explicit ModsState(ModsStateOptions options);

  // ---- Games ----
  [[nodiscard]] std::vector<std::shared_ptr<const catalog::GameCatalog>> games() const;
  [[nodiscard]] std::shared_ptr<const catalog::GameCatalog> find_game(std::string_view id) const;
  // Replaces the games list (the collaborators' games change after start-up); the known state of
  // games that stay is kept.
  void replace_games(std::vector<catalog::GameCatalog> games);
  // The collaborators' games changed: those of `previous_ids` leave, the mod-capable ones of
  // `games` join (after the others, in their order).
  void sync_collab_games(const std::vector<std::string>& previous_ids, const std::vector<catalog::GameCatalog>& games);

  // ---- The install/uninstall slot (one at a time, for every game) ----
  // Nothing when the slot was free and now holds `game`; else the id that holds it.
  [[nodiscard]] std::optional<std::string> mod_busy_begin(const std::string& game);
  void mod_busy_end();
  [[nodiscard]] std::optional<std::string> busy_game() const;

  // ---- Detection (blocking) ----
  // Through the 30 s cache unless `fresh`; nothing for a game the mods do not manage.
  [[nodiscard]] std::optional<GameInstall> detect_game_install(const std::string& game, bool fresh);
  [[nodiscard]] std::optional<GameInstall> cached_detection(const std::string& game) const;
  // A fresh detection that found the mod installed, or the French refusal.
  [[nodiscard]] std::expected<std::pair<std::shared_ptr<const catalog::GameCatalog>, GameInstall>, std::string>
  find_mod_game(const std::string& game);
  [[nodiscard]] const RegistryReader& registry() const { return *registry_; }
  [[nodiscard]] const std::vector<std::filesystem::path>& steam_home_roots() const { return steam_home_roots_; }

  // ---- The folders the streamer chose (own games only) ----
  [[nodiscard]] std::optional<std::filesystem::path> chosen_game_folder(const std::string& game) const;
  [[nodiscard]] std::map<std::string, std::filesystem::path> chosen_game_folders() const;
  // Records or forgets the folder; the refusal for an unknown game or one that is not an own game.
  [[nodiscard]] std::expected<void, std::string> set_chosen_folder(const std::string& game,
                                                                   const std::optional<std::filesystem::path>& folder);
  // Held across a folder choice's save and its change here, so that two choices made at once end
  // the same in memory and in "settings.json".
  std::mutex& folder_choice_mutex() { return folder_choice_mutex_; }

  // ---- Force-send ----
  [[nodiscard]] bool force_send_enabled(const std::string& game) const;
  [[nodiscard]] std::expected<void, std::string> set_force_send(const std::string& game, bool on);

  // ---- Versions ----
  // Keeps a version of 1 to 32 printable ASCII characters (trimmed); anything else forgets it.
  void set_installed_mod_version(const std::string& game, std::string_view version);
  [[nodiscard]] std::optional<std::string> remembered_mod_version(const std::string& game) const;
  [[nodiscard]] std::optional<std::string> latest_mod_version(const std::string& game) const;
  // The latest versions the mods server published, in place of those held (printable ones only).
  void store_latest_versions(const std::map<std::string, std::string>& versions);
  // Whether a background refresh of the latest versions is due (none ended yet, or the last one
  // ended `period` ago or more) and none runs: true marks one as running, until it ends.
  [[nodiscard]] bool begin_versions_refresh(std::chrono::seconds period);
  // The refresh ended (its versions stored when it succeeded): its time is kept either way.
  void end_versions_refresh();

  // ---- Verified builds ----
  [[nodiscard]] VerifiedBuilds verified_builds() const;
  void set_verified_builds(VerifiedBuilds builds);
  [[nodiscard]] const std::optional<std::filesystem::path>& builds_path() const { return builds_path_; }

  // ---- Processes ----
  // The shared list of running processes no older than `max_age`, waiting at most `wait` for a
  // new one (one listing at a time; a listing that outlives the wait still fills the cache).
  [[nodiscard]] boost::asio::awaitable<ProcessSnapshot> process_snapshot(std::chrono::milliseconds max_age,
                                                                         std::chrono::milliseconds wait);
  StartedProcesses& companions_started() { return companions_; }
  StartedProcesses& servers_started() { return servers_; }
  // Whether the program started here for `game` still runs; an ended one is forgotten.
  [[nodiscard]] bool started_here_alive(StartedProcesses& started, const std::string& game);
  [[nodiscard]] const std::shared_ptr<platform::ProcessRunner>& runner() const { return runner_; }
  // The games being launched now: one launch per game at a time, so that two overlapping
  // launches never start two programs and lose the handle of one.
  Locked<std::set<std::string>>& launching() { return launching_; }
  // The games whose companion the watchdog keeps alive.
  desktop::CompanionWatch& companion_watch() { return companion_watch_; }
  // A new list of the running processes, from the source itself (blocking).
  [[nodiscard]] ProcessSnapshot list_processes_now();

  // ---- Readiness (awaitable, never fails) ----
  // A refusal reason when the game (or its required companion) is seen stopped; none when it runs
  // or nothing is known. Bounded by the readiness budget.
  [[nodiscard]] boost::asio::awaitable<std::optional<std::string>> game_readiness(std::string game);

  [[nodiscard]] const ModsTimings& timings() const { return timings_; }
  [[nodiscard]] const boost::asio::any_io_executor& blocking() const { return blocking_; }

 private:
  struct Detection {
    SteadyClock::time_point at;
    GameInstall install;
  };
  struct SnapshotCache {
    std::optional<SteadyClock::time_point> at;
    ProcessSnapshot snapshot;
  };
  [[nodiscard]] std::optional<ProcessSnapshot> fresh_snapshot(std::chrono::milliseconds max_age) const;
  [[nodiscard]] boost::asio::awaitable<std::optional<std::string>> readiness_reason(std::string game);

  std::shared_ptr<RegistryReader> registry_;
  std::shared_ptr<ProcessSource> processes_;
  std::shared_ptr<platform::ProcessRunner> runner_;
  std::vector<std::filesystem::path> steam_home_roots_;
  std::optional<std::filesystem::path> builds_path_;
  ModsTimings timings_;
  boost::asio::any_io_executor blocking_;
  std::function<SteadyClock::time_point()> now_;

  mutable std::shared_mutex games_mutex_;
  std::vector<std::shared_ptr<const catalog::GameCatalog>> games_;

  Locked<std::optional<std::string>> busy_;
  Locked<std::map<std::string, Detection>> detections_;
  Locked<std::map<std::string, std::filesystem::path>> chosen_folders_;
  std::mutex folder_choice_mutex_;
  Locked<std::set<std::string>> force_send_;
  Locked<std::map<std::string, std::string>> installed_versions_;
  Locked<std::map<std::string, std::string>> latest_versions_;
  Locked<std::optional<SteadyClock::time_point>> versions_refreshed_at_;
  std::atomic<bool> versions_refreshing_{false};
  Locked<VerifiedBuilds> builds_;
  std::shared_ptr<Locked<SnapshotCache>> snapshot_cache_ = std::make_shared<Locked<SnapshotCache>>();
  async::Semaphore refresh_gate_{1};
  StartedProcesses companions_;
  StartedProcesses servers_;
  Locked<std::set<std::string>> launching_;
  desktop::CompanionWatch companion_watch_;
};

}  // namespace trovalen::mods
