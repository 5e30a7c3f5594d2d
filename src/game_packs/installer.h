// The one game-pack installer of the application: its configuration (the games root, the
// service, the trusted keys, the live probe, the timings), its own HTTP client, the per-pack
// statuses and their publishing to the interface, the busy guard that lets one install or
// uninstall run at a time, the cancellation token of the install in progress, the permission to
// install during a live, and the collaborators' games the catalogue registered.
#pragma once

#include "async/cancellation_token.h"
#include "base/hook_slot.h"
#include "game_packs/records.h"
#include "net/http_client.h"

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
#include <string_view>
#include <vector>

namespace trovalen::game_packs {

// Every duration of the game packs is a setting, for tests.
struct GamePackTimings {
  std::chrono::milliseconds live_wait{5000};         // how often a waiting install looks at the live again
  std::chrono::milliseconds chunk_wait{45000};       // the longest wait for the next piece of a download
  std::chrono::milliseconds retry_step{1500};        // the wait before a new attempt, times the attempts failed
  std::chrono::milliseconds publish_interval{250};   // at most one progress event this often
  std::chrono::milliseconds request_timeout{30000};  // a manifest or catalogue request
};

struct GamePackConfig {
  std::filesystem::path root;            // the games root
  std::string base_url;                  // the game-pack service: an https address whose path ends with "/games/"
  std::string pack_key;                  // trusted for every pack that is not a collaborator's game
  std::vector<std::string> collab_keys;  // both trusted for collaborators' games, in this order
  // Whether a live is connecting, connected or reconnecting.
  std::function<bool()> live_probe;
  // Cancelled at exit: a running install stops.
  async::CancellationToken shutdown;
  // The download rate while a live runs and the install was allowed during it.
  std::uint64_t pacing_bytes_per_second = 1'500'000;
  GamePackTimings timings;
  // The client's settings: user agent "TrovalenZEZA-games", 20 s to connect, no overall time-out,
  // https only; tests add their trust anchor and host overrides.
  net::HttpClientOptions client;
  // Test hook, never set by the shipped program: downloads may reach loopback peers.
  bool loopback_peers_for_testing = false;
  // The monotonic clock of the progress throttle.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// What the game packs answer, asking nothing online, in a build that names no pack service or
// lacks the key that signs its packs (a collaborator's game: the collaborators' keys).
inline constexpr std::string_view kNotInThisVersionText = "Installation des jeux indisponible dans cette version.";

// The configuration of the shipped program over `root`: the service's address and the keys of
// the build, the client's settings and the documented timings.
[[nodiscard]] GamePackConfig game_pack_config(std::filesystem::path root, std::function<bool()> live_probe);

// The collaborators' games the installed catalogue registered: their ids, which count as game
// packs, and the download manifests their entries carry. Each load replaces both whole.
class CollabTables {
 public:
  // A registered collaborator's game; never one of the fixed game-pack ids.
  [[nodiscard]] bool is_collaborator_game(std::string_view id) const;
  [[nodiscard]] std::optional<PackManifest> manifest(std::string_view id) const;
  [[nodiscard]] std::set<std::string, std::less<>> ids() const;
  void replace(std::set<std::string, std::less<>> ids, std::map<std::string, PackManifest, std::less<>> manifests);

 private:
  mutable std::shared_mutex ids_mutex_;
  std::set<std::string, std::less<>> ids_;
  mutable std::shared_mutex manifests_mutex_;
  std::map<std::string, PackManifest, std::less<>> manifests_;
};

class GamePackInstaller;

// Held by an install or an uninstall from its start to its end: while it lives no other runs.
class [[nodiscard]] InstallGuard {
 public:
  InstallGuard(InstallGuard&& other) noexcept : installer_(std::exchange(other.installer_, nullptr)) {}
  InstallGuard& operator=(InstallGuard&&) = delete;
  InstallGuard(const InstallGuard&) = delete;
  InstallGuard& operator=(const InstallGuard&) = delete;
  ~InstallGuard();

 private:
  friend class GamePackInstaller;
  explicit InstallGuard(GamePackInstaller* installer) : installer_(installer) {}
  GamePackInstaller* installer_;
};

inline constexpr std::string_view kBusyText = "Une installation de jeu est déjà en cours : attends qu'elle se termine.";
inline constexpr std::string_view kCancelledText = "installation annulée";

class GamePackInstaller {
 public:
  // Fails only when its HTTP client cannot be built.
  [[nodiscard]] static std::expected<std::shared_ptr<GamePackInstaller>, std::string> build(
      GamePackConfig config, boost::asio::any_io_executor blocking_pool);

  GamePackInstaller(GamePackConfig config, net::HttpClient client, boost::asio::any_io_executor blocking_pool);
  GamePackInstaller(const GamePackInstaller&) = delete;
  GamePackInstaller& operator=(const GamePackInstaller&) = delete;

  [[nodiscard]] const GamePackConfig& config() const { return config_; }
  [[nodiscard]] const std::filesystem::path& root() const { return config_.root; }
  [[nodiscard]] const net::HttpClient& client() const { return client_; }
  [[nodiscard]] boost::asio::any_io_executor blocking_pool() const { return blocking_pool_; }
  [[nodiscard]] CollabTables& collab() { return collab_; }
  [[nodiscard]] const CollabTables& collab() const { return collab_; }

  // Told every published status, after every lock is released (set once at start-up).
  HookSlot<void(const GamePackStatus&)> status_emitter;
  // The game's data folders that an uninstall with its data would remove (shown with its status).
  HookSlot<std::vector<std::string>(const std::string&)> data_folders;

  // A fixed game-pack id or a registered collaborator's game.
  [[nodiscard]] bool is_pack_id(std::string_view id) const;
  // Whether this build can fetch and verify the pack: a collaborator's game needs a
  // collaborators' key, any other pack the service's address and the packs' key.
  [[nodiscard]] bool pack_available(std::string_view game) const;

  // The busy guard: refuses an id that is not a game pack ("Le jeu « {} » ne s'installe pas depuis
  // Trovalen ZEZA"), then any id while an install or an uninstall runs (kBusyText); a fresh
  // install token takes the place of the last one.
  [[nodiscard]] std::expected<InstallGuard, std::string> begin_install(std::string_view game);
  // The game whose install or uninstall runs, if any.
  [[nodiscard]] std::optional<std::string> busy_game() const;

  // The token of the install in progress (or of the last one).
  [[nodiscard]] async::CancellationToken install_token() const;
  // Cancels that token: the running install stops (an uninstall does not watch it).
  void cancel_install();

  // Raises the permission to install during a live and wakes the installs waiting for the end of
  // one. It stays up until the install or uninstall in progress (or the next one) ends.
  void allow_during_live();
  void raise_allow_flag() { allow_flag_.store(true); }
  [[nodiscard]] bool allow_flag() const { return allow_flag_.load(); }
  [[nodiscard]] bool live_in_progress() const { return config_.live_probe && config_.live_probe(); }

  // A copy of the pack's status (the default one for a pack nothing touched, which is not kept),
  // its installed version read from the disk.
  [[nodiscard]] GamePackStatus status_of(std::string_view game) const;
  [[nodiscard]] GamePackStatus default_status(std::string_view game) const;

  using Change = std::function<void(GamePackStatus&)>;
  // Applies `change` to the pack's status, recomputes `during_zeza` and the installed version, and
  // pushes the status.
  // Returns the copy pushed.
  GamePackStatus publish_status(std::string_view game, const Change& change);
  // The same for byte progress: the status changes every time, but an event goes out only on a
  // change of phase or when the last one is at least the publish interval old.
  void publish_progress(std::string_view game, const Change& change);
  // One wait of an install that a live holds back: publishes waiting_zeza, then waits for the
  // live wait interval, the permission to install during the live, or the cancellation of
  // `install` (then kCancelledText).
  boost::asio::awaitable<std::expected<void, std::string>> zeza_wait(std::string game,
                                                                     async::CancellationToken install);

 private:
  friend class InstallGuard;
  void end_install();
  GamePackStatus publish(std::string_view game, const Change& change, bool throttled);
  [[nodiscard]] GamePackStatus fresh_status(std::string_view game) const;
  [[nodiscard]] std::chrono::steady_clock::time_point now() const;

  GamePackConfig config_;
  net::HttpClient client_;
  boost::asio::any_io_executor blocking_pool_;
  CollabTables collab_;

  struct Statuses {
    std::map<std::string, GamePackStatus, std::less<>> map;
    std::optional<std::chrono::steady_clock::time_point> last_publish;
  };
  mutable std::mutex status_mutex_;
  Statuses statuses_;

  mutable std::mutex busy_mutex_;
  std::optional<std::string> busy_;
  mutable std::mutex token_mutex_;
  async::CancellationToken install_token_;

  std::atomic<bool> allow_flag_{false};
  // Cancelled to wake the waiters, then replaced by a fresh one.
  mutable std::mutex allow_mutex_;
  async::CancellationToken allow_notice_;
};

}  // namespace trovalen::game_packs
