// Getting one effect from the CDN into the effect cache folder: the archive downloader (address
// check, three download slots, 30 MiB, a time limit counted from the slot) and the installation
// flow, which answers from an installed copy when it is good enough, lets one task at a time
// install a given effect while the others wait for it, and remembers failures and refused
// archives. Nothing is written before the archive passed its checks.
#pragma once

#include "async/change_channel.h"
#include "async/semaphore.h"
#include "gift_fx/archive.h"
#include "gift_fx/effect_cache.h"
#include "gift_fx/effect_list.h"
#include "gift_fx/effect_store.h"
#include "net/http_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trovalen::gift_fx {

// Where archives are downloaded from.
class EffectDownloader {
 public:
  virtual ~EffectDownloader() = default;
  // The whole archive, or the French reason it could not be had.
  virtual boost::asio::awaitable<std::expected<std::string, std::string>> download(std::string url) const = 0;
};

// When no download client could be built: every download fails with "téléchargement désactivé".
class UnavailableEffectDownloader final : public EffectDownloader {
 public:
  boost::asio::awaitable<std::expected<std::string, std::string>> download(std::string url) const override;
};

// The limits of the CDN downloads.
struct DownloaderOptions {
  std::chrono::milliseconds timeout{90'000};  // counted from the moment a slot is held
  std::size_t slots = 3;
};

// Downloads from the webcast CDN, at most `slots` at a time, each archive whole into memory.
class CdnEffectDownloader final : public EffectDownloader {
 public:
  // The archive client: https only, redirects by effect_redirect_policy, 30 MiB, 10 s to connect.
  // `tune` lets tests point the CDN hosts at a local fake.
  [[nodiscard]] static std::expected<std::shared_ptr<CdnEffectDownloader>, std::string> create(
      EffectHosts hosts, boost::asio::any_io_executor pool, DownloaderOptions options = {},
      net::HttpClientOptions tune = {});

  boost::asio::awaitable<std::expected<std::string, std::string>> download(std::string url) const override;

  CdnEffectDownloader(EffectHosts hosts, net::HttpClient client, boost::asio::any_io_executor pool,
                      DownloaderOptions options);
  [[nodiscard]] std::size_t free_slots() const { return slots_.available(); }

 private:
  EffectHosts hosts_;
  net::HttpClient client_;
  boost::asio::any_io_executor pool_;
  DownloaderOptions options_;
  async::Semaphore slots_;
};

// Installs effects on demand.
class EffectInstaller {
 public:
  using NotifyDownloaded = std::function<void(std::uint64_t effect_id)>;

  EffectInstaller(std::filesystem::path fx_dir, std::shared_ptr<EffectCache> cache,
                  std::shared_ptr<const EffectDownloader> downloader, boost::asio::any_io_executor pool,
                  NotifyDownloaded notify_downloaded);

  // The effect's layout, installing it when needed. `interactive` (a person, or a play about to
  // happen) takes any installed copy; background work wants one agreeing with TikTok's list.
  boost::asio::awaitable<std::expected<VapConfig, std::string>> ensure_effect_installed(std::uint64_t id,
                                                                                        bool interactive);

  // Whether the installed copy may serve a background request (its MD5 agrees with the list).
  [[nodiscard]] bool installed_effect_is_current(std::uint64_t id) const;

  // The failed installations, by effect id: when they failed (ms since the epoch).
  [[nodiscard]] std::map<std::uint64_t, std::int64_t> failed_installs() const;
  // The MD5 of the announced archives that failed verification, by effect id.
  [[nodiscard]] std::map<std::uint64_t, std::string> refused_archives() const;
  void clear_refused_archives();
  void clear_install_failures();
  // The interactive installations in progress (a play, a preview), and what moves when one ends:
  // background work waits for none to run.
  [[nodiscard]] std::size_t interactive_installs() const { return interactive_.load(); }
  [[nodiscard]] const async::ChangeSignal& interactive_ended() const { return interactive_ended_; }
  // Called after every installation attempt that reached the download (a progress report).
  void on_attempt(std::function<void()> hook);

  [[nodiscard]] const std::filesystem::path& fx_dir() const { return fx_dir_; }
  [[nodiscard]] const std::shared_ptr<EffectCache>& cache() const { return cache_; }

 private:
  boost::asio::awaitable<std::expected<VapConfig, std::string>> fetch_and_install(std::uint64_t id);
  [[nodiscard]] std::optional<VapConfig> installed(std::uint64_t id, bool interactive) const;

  std::filesystem::path fx_dir_;
  std::shared_ptr<EffectCache> cache_;
  std::shared_ptr<const EffectDownloader> downloader_;
  boost::asio::any_io_executor pool_;
  NotifyDownloaded notify_downloaded_;
  mutable std::mutex mutex_;  // each table's look-ups only, never across a wait
  std::unordered_map<std::uint64_t, std::shared_ptr<async::Semaphore>> install_locks_;
  std::map<std::uint64_t, std::string> refused_;
  std::map<std::uint64_t, std::int64_t> failed_;
  std::function<void()> attempt_hook_;
  std::atomic<std::size_t> interactive_{0};
  async::ChangeSignal interactive_ended_;
};

}  // namespace trovalen::gift_fx
