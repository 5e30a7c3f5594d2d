#include "game_packs/installer.h"

#include "base/masked_text.h"
#include "base/text.h"
#include "game_packs/addresses.h"
#include "game_packs/build_settings.h"
#include "game_packs/pack_ids.h"
#include "net/http_clients.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::game_packs {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kPackKey = mask_text<build_settings::kGamePackKey.size()>(build_settings::kGamePackKey, 0x51ED270B);
constexpr auto kCollabKey1 = mask_text<build_settings::kCollabKey1.size()>(build_settings::kCollabKey1, 0x2545F491);
constexpr auto kCollabKey2 = mask_text<build_settings::kCollabKey2.size()>(build_settings::kCollabKey2, 0x9E3779B9);

}  // namespace

GamePackConfig game_pack_config(fs::path root, std::function<bool()> live_probe) {
  GamePackConfig config;
  config.root = std::move(root);
  config.base_url = std::string(build_settings::kGamePacksUrl);
  config.pack_key = kPackKey.unmask();
  config.collab_keys = {kCollabKey1.unmask(), kCollabKey2.unmask()};
  config.live_probe = std::move(live_probe);
  config.client = net::app_client_options("TrovalenZEZA-games", 20s, 0ms, public_redirects());
  return config;
}

bool CollabTables::is_collaborator_game(std::string_view id) const {
  if (is_fixed_pack_id(id)) return false;
  std::shared_lock lock(ids_mutex_);
  return ids_.contains(id);
}

std::optional<PackManifest> CollabTables::manifest(std::string_view id) const {
  if (is_fixed_pack_id(id)) return std::nullopt;
  std::shared_lock lock(manifests_mutex_);
  const auto found = manifests_.find(id);
  if (found == manifests_.end()) return std::nullopt;
  return found->second;
}

std::set<std::string, std::less<>> CollabTables::ids() const {
  std::shared_lock lock(ids_mutex_);
  return ids_;
}

void CollabTables::replace(std::set<std::string, std::less<>> ids,
                           std::map<std::string, PackManifest, std::less<>> manifests) {
  {
    std::unique_lock lock(ids_mutex_);
    ids_ = std::move(ids);
  }
  std::unique_lock lock(manifests_mutex_);
  manifests_ = std::move(manifests);
}

InstallGuard::~InstallGuard() {
  if (installer_ != nullptr) installer_->end_install();
}

std::expected<std::shared_ptr<GamePackInstaller>, std::string> GamePackInstaller::build(
    GamePackConfig config, boost::asio::any_io_executor blocking_pool) {
  auto client = net::HttpClient::create(config.client);
  if (!client) return std::unexpected(fmt::format("client des jeux non créé ({})", client.error().message));
  return std::make_shared<GamePackInstaller>(std::move(config), std::move(*client), std::move(blocking_pool));
}

GamePackInstaller::GamePackInstaller(GamePackConfig config, net::HttpClient client,
                                     boost::asio::any_io_executor blocking_pool)
    : config_(std::move(config)), client_(std::move(client)), blocking_pool_(std::move(blocking_pool)) {}

std::chrono::steady_clock::time_point GamePackInstaller::now() const {
  return config_.now ? config_.now() : std::chrono::steady_clock::now();
}

bool GamePackInstaller::is_pack_id(std::string_view id) const {
  return is_fixed_pack_id(id) || collab_.is_collaborator_game(id);
}

bool GamePackInstaller::pack_available(std::string_view game) const {
  if (collab_.is_collaborator_game(game)) {
    return std::any_of(config_.collab_keys.begin(), config_.collab_keys.end(),
                       [](const std::string& key) { return !key.empty(); });
  }
  return !config_.base_url.empty() && !config_.pack_key.empty();
}

std::expected<InstallGuard, std::string> GamePackInstaller::begin_install(std::string_view game) {
  if (!is_pack_id(game))
    return std::unexpected(fmt::format("Le jeu « {} » ne s'installe pas depuis Trovalen ZEZA.", text_excerpt(game)));
  std::lock_guard busy(busy_mutex_);
  if (busy_) return std::unexpected(std::string(kBusyText));
  busy_ = std::string(game);
  std::lock_guard token(token_mutex_);
  install_token_ = async::CancellationToken();
  return InstallGuard(this);
}

void GamePackInstaller::end_install() {
  {
    std::lock_guard busy(busy_mutex_);
    busy_.reset();
  }
  allow_flag_.exchange(false);
}

std::optional<std::string> GamePackInstaller::busy_game() const {
  std::lock_guard busy(busy_mutex_);
  return busy_;
}

async::CancellationToken GamePackInstaller::install_token() const {
  std::lock_guard lock(token_mutex_);
  return install_token_;
}

void GamePackInstaller::cancel_install() {
  std::lock_guard lock(token_mutex_);
  install_token_.cancel();
}

void GamePackInstaller::allow_during_live() {
  allow_flag_.exchange(true);
  async::CancellationToken notice;
  {
    std::lock_guard lock(allow_mutex_);
    notice = std::exchange(allow_notice_, async::CancellationToken());
  }
  notice.cancel();
}

GamePackStatus GamePackInstaller::fresh_status(std::string_view game) const {
  GamePackStatus status;
  status.game = std::string(game);
  status.folder = path_text(game_folder_of(config_.root, game));
  status.available = pack_available(game);
  return status;
}

GamePackStatus GamePackInstaller::default_status(std::string_view game) const {
  GamePackStatus status = fresh_status(game);
  status.installed_version = installed_version_of(config_.root, game);
  status.data_folders = data_folders.call(std::string(game)).value_or(std::vector<std::string>{});
  return status;
}

GamePackStatus GamePackInstaller::status_of(std::string_view game) const {
  std::optional<GamePackStatus> copy;
  {
    std::lock_guard lock(status_mutex_);
    if (const auto found = statuses_.map.find(game); found != statuses_.map.end()) copy = found->second;
  }
  if (!copy) return default_status(game);
  copy->installed_version = installed_version_of(config_.root, game);
  copy->available = pack_available(game);
  return *copy;
}

GamePackStatus GamePackInstaller::publish_status(std::string_view game, const Change& change) {
  return publish(game, change, false);
}

void GamePackInstaller::publish_progress(std::string_view game, const Change& change) { publish(game, change, true); }

GamePackStatus GamePackInstaller::publish(std::string_view game, const Change& change, bool throttled) {
  GamePackStatus copy;
  {
    std::lock_guard lock(status_mutex_);
    auto found = statuses_.map.find(game);
    if (found == statuses_.map.end()) found = statuses_.map.emplace(std::string(game), default_status(game)).first;
    GamePackStatus& entry = found->second;
    const GamePackPhase before = entry.phase;
    change(entry);
    entry.during_zeza = allow_flag_.load() && is_busy(entry.phase);
    entry.available = pack_available(game);
    const bool phase_changed = entry.phase != before;
    if (!throttled || phase_changed) {
      entry.installed_version = installed_version_of(config_.root, game);
      entry.data_folders = data_folders.call(std::string(game)).value_or(std::vector<std::string>{});
    }
    copy = entry;
    const auto at = now();
    if (throttled && !phase_changed && statuses_.last_publish) {
      const auto since = at > *statuses_.last_publish ? at - *statuses_.last_publish : std::chrono::nanoseconds(0);
      if (since < config_.timings.publish_interval) return copy;
    }
    statuses_.last_publish = at;
  }
  status_emitter.call(copy);
  return copy;
}

boost::asio::awaitable<std::expected<void, std::string>> GamePackInstaller::zeza_wait(
    std::string game, async::CancellationToken install) {
  publish_progress(game, [](GamePackStatus& s) { s.phase = GamePackPhase::waiting_zeza; });
  async::CancellationToken notice;
  {
    std::lock_guard lock(allow_mutex_);
    notice = allow_notice_;
  }
  async::CancellationToken wake;
  auto on_install = install.on_cancel([wake] { wake.cancel(); });
  auto on_notice = notice.on_cancel([wake] { wake.cancel(); });
  // The flag may have risen between the caller's look and the notice taken here.
  if (!allow_flag_.load()) co_await async::sleep_for(wake, config_.timings.live_wait);
  if (install.is_cancelled()) co_return std::unexpected(std::string(kCancelledText));
  co_return std::expected<void, std::string>{};
}

}  // namespace trovalen::game_packs
