#include "gift_fx/installer.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "net/network_failure.h"

#include <fmt/format.h>

namespace trovalen::gift_fx {

namespace {

constexpr auto installer_log = logging::logger<"trovalen_app::gift_fx">;

// The cause the streamer reads; the transfer's own text (English, naming the host) goes to the log.
std::string transfer_error_text(const net::HttpError& error) {
  installer_log().info("animation : téléchargement échoué ({})", error.message);
  if (error.kind == net::HttpErrorKind::too_large) return "animation trop volumineuse";
  return net::request_failure_text(error);
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> UnavailableEffectDownloader::download(
    std::string) const {
  co_return std::unexpected(std::string("téléchargement désactivé"));
}

CdnEffectDownloader::CdnEffectDownloader(EffectHosts hosts, net::HttpClient client, boost::asio::any_io_executor pool,
                                         DownloaderOptions options)
    : hosts_(std::move(hosts)),
      client_(std::move(client)),
      pool_(std::move(pool)),
      options_(options),
      slots_(options.slots) {}

std::expected<std::shared_ptr<CdnEffectDownloader>, std::string> CdnEffectDownloader::create(
    EffectHosts hosts, boost::asio::any_io_executor pool, DownloaderOptions options, net::HttpClientOptions tune) {
  net::HttpClientOptions client_options = std::move(tune);
  client_options.connect_timeout = std::chrono::seconds(10);
  client_options.total_timeout = options.timeout;
  client_options.redirects = effect_redirect_policy(hosts);
  client_options.schemes = net::AllowedSchemes::https_only;
  client_options.max_response_bytes = kMaxArchiveBytes;
  auto client = net::HttpClient::create(std::move(client_options));
  if (!client) return std::unexpected(client.error().message);
  return std::make_shared<CdnEffectDownloader>(std::move(hosts), std::move(*client), std::move(pool), options);
}

boost::asio::awaitable<std::expected<std::string, std::string>> CdnEffectDownloader::download(std::string url) const {
  auto checked = check_effect_download_url(url, hosts_);
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  // The time limit starts with the slot: waiting for one does not count. The permit goes back
  // when the download ends or is abandoned.
  const auto permit = co_await slots_.acquire();
  net::HttpRequest request;
  request.url = std::string(trim_white_space(url));
  request.total_timeout = options_.timeout;
  auto response = co_await client_.async_perform(std::move(request), pool_);
  if (!response) co_return std::unexpected(transfer_error_text(response.error()));
  if (response->status < 200 || response->status > 299)
    co_return std::unexpected(fmt::format("HTTP {}", response->status));
  if (response->body.size() > kMaxArchiveBytes) co_return std::unexpected(std::string("animation trop volumineuse"));
  co_return std::move(response->body);
}

EffectInstaller::EffectInstaller(std::filesystem::path fx_dir, std::shared_ptr<EffectCache> cache,
                                 std::shared_ptr<const EffectDownloader> downloader, boost::asio::any_io_executor pool,
                                 NotifyDownloaded notify_downloaded)
    : fx_dir_(std::move(fx_dir)),
      cache_(std::move(cache)),
      downloader_(std::move(downloader)),
      pool_(std::move(pool)),
      notify_downloaded_(std::move(notify_downloaded)) {}

bool EffectInstaller::installed_effect_is_current(std::uint64_t id) const {
  const auto record = gift_animation_asset(fx_dir_, id);
  if (!record) return false;
  const auto cached = cache_->cached_effect(id);
  const auto* asset = std::get_if<EffectAsset>(&cached);
  if (asset == nullptr || !asset->md5 || !record->zip_md5) return true;
  return ascii_iequals(*asset->md5, *record->zip_md5);
}

std::optional<VapConfig> EffectInstaller::installed(std::uint64_t id, bool interactive) const {
  if (!interactive && !installed_effect_is_current(id)) return std::nullopt;
  if (auto record = gift_animation_asset(fx_dir_, id)) return record->config;
  return std::nullopt;
}

boost::asio::awaitable<std::expected<VapConfig, std::string>> EffectInstaller::ensure_effect_installed(
    std::uint64_t id, bool interactive) {
  if (id == 0) co_return std::unexpected(std::string("Ce cadeau n'a pas d'animation."));
  if (auto layout = installed(id, interactive)) co_return *layout;
  // Counted until this installation ends, however it ends.
  struct InteractiveMark {
    EffectInstaller* installer = nullptr;
    ~InteractiveMark() {
      if (!installer) return;
      installer->interactive_.fetch_sub(1);
      installer->interactive_ended_.notify();
    }
  } mark;
  if (interactive) {
    interactive_.fetch_add(1);
    mark.installer = this;
  }
  std::shared_ptr<async::Semaphore> lock;
  {
    std::lock_guard guard(mutex_);
    auto& entry = install_locks_[id];
    if (!entry) entry = std::make_shared<async::Semaphore>(1);
    lock = entry;
  }
  const auto held = co_await lock->acquire();
  // Another task may have installed it while this one waited.
  if (auto layout = installed(id, interactive)) co_return *layout;
  auto result = co_await fetch_and_install(id);
  if (!result) {
    installer_log().warn("animation {} non téléchargée : {}", id, result.error());
    std::lock_guard guard(mutex_);
    failed_[id] = cache_->now_ms();
  } else {
    {
      std::lock_guard guard(mutex_);
      failed_.erase(id);
    }
    if (notify_downloaded_) notify_downloaded_(id);
  }
  std::function<void()> hook;
  {
    std::lock_guard guard(mutex_);
    if (auto it = install_locks_.find(id); it != install_locks_.end() && it->second == lock) install_locks_.erase(it);
    hook = attempt_hook_;
  }
  if (hook) hook();
  co_return result;
}

boost::asio::awaitable<std::expected<VapConfig, std::string>> EffectInstaller::fetch_and_install(std::uint64_t id) {
  std::vector<std::uint64_t> ids(1, id);
  if (auto refreshed = co_await cache_->refresh(std::move(ids), RefreshKind::interactive); !refreshed) {
    co_return std::unexpected("Liste des animations TikTok indisponible (" + refreshed.error() + ").");
  }
  const auto cached = cache_->cached_effect(id);
  const auto* found = std::get_if<EffectAsset>(&cached);
  if (found == nullptr) co_return std::unexpected(std::string("Cette animation TikTok n'est pas une vidéo jouable."));
  const EffectAsset asset = *found;
  auto archive = co_await downloader_->download(asset.url);
  if (!archive) {
    cache_->forget(id);
    co_return std::unexpected("Téléchargement de l'animation impossible (" + archive.error() + ").");
  }
  const bool md5_match = asset.md5 && ascii_iequals(md5_hex(*archive), *asset.md5);
  if (!asset.md5) installer_log().info("animation {} : archive sans MD5 annoncé, intégrité non vérifiée", id);
  auto shared_archive = std::make_shared<std::string>(std::move(*archive));
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  auto verify = [shared_archive, md5 = asset.md5] { return verify_effect_archive(*shared_archive, md5); };
  auto verified = co_await async::spawn_blocking(pool_, std::move(verify));
  shared_archive.reset();
  if (!verified) {
    if (md5_match) {
      bool first = false;
      {
        std::lock_guard guard(mutex_);
        first = !refused_.contains(id);
        refused_[id] = *asset.md5;
      }
      if (first) {
        installer_log().warn("animation {} refusée ({}) : ignorée tant que TikTok ne change pas le fichier", id,
                             verified.error());
      }
    }
    co_return std::unexpected("Animation refusée : " + verified.error() + ".");
  }
  auto effect = std::make_shared<VerifiedEffect>(std::move(*verified));
  auto store = [effect, dir = fx_dir_, id, md5 = asset.md5] {
    return store_verified_effect(dir, id, effect->config, effect->video, md5);
  };
  auto stored = co_await async::spawn_blocking(pool_, std::move(store));
  if (!stored) co_return std::unexpected("Animation non enregistrée : " + stored.error() + ".");
  co_return effect->config;
}

std::map<std::uint64_t, std::int64_t> EffectInstaller::failed_installs() const {
  std::lock_guard guard(mutex_);
  return failed_;
}

std::map<std::uint64_t, std::string> EffectInstaller::refused_archives() const {
  std::lock_guard guard(mutex_);
  return refused_;
}

void EffectInstaller::clear_refused_archives() {
  std::lock_guard guard(mutex_);
  refused_.clear();
}

void EffectInstaller::clear_install_failures() {
  std::lock_guard guard(mutex_);
  failed_.clear();
}

void EffectInstaller::on_attempt(std::function<void()> hook) {
  std::lock_guard guard(mutex_);
  attempt_hook_ = std::move(hook);
}

}  // namespace trovalen::gift_fx
