// The news list kept current: the download of news.json from the maker's host (https, no
// redirect, 10 s, 256 KiB at most), one refresh at start and again 30 minutes after each one
// ends, the list replaced, written to the cache and sent to the interface only when it changed.
#pragma once

#include "async/cancellation_token.h"
#include "net/http_client.h"
#include "news/news_file.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::news {

// Where the news task downloads from: the document's bytes, or why not (a French text).
class NewsSource {
 public:
  virtual ~NewsSource() = default;
  virtual boost::asio::awaitable<std::expected<std::string, std::string>> fetch() = 0;
};

// Every fetch fails with "téléchargement désactivé" (the client could not be built).
class DisabledNewsSource final : public NewsSource {
 public:
  boost::asio::awaitable<std::expected<std::string, std::string>> fetch() override;
};

// The download over HTTPS on the blocking pool.
class NewsClient final : public NewsSource {
 public:
  NewsClient(net::HttpClient client, std::string url, boost::asio::any_io_executor blocking)
      : client_(std::move(client)), url_(std::move(url)), blocking_(std::move(blocking)) {}
  boost::asio::awaitable<std::expected<std::string, std::string>> fetch() override;

 private:
  net::HttpClient client_;
  std::string url_;
  boost::asio::any_io_executor blocking_;
};

// The client's settings: the maker's user agent, no redirect, 10 s to connect and for the whole
// request, HTTP/1.1, the body capped at kNewsMaxBytes.
[[nodiscard]] net::HttpClientOptions news_client_options();

// The one shared list, guarded by its mutex (held only to copy or replace it).
class NewsStore {
 public:
  using Emitter = std::function<void(const std::vector<NewsItem>&)>;
  NewsStore(std::filesystem::path path, std::shared_ptr<NewsSource> source, Emitter emitter,
            std::vector<NewsItem> items)
      : path_(std::move(path)), source_(std::move(source)), emitter_(std::move(emitter)), items_(std::move(items)) {}

  [[nodiscard]] std::vector<NewsItem> items() const;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] NewsSource& source() const { return *source_; }
  void emit(const std::vector<NewsItem>& items) const {
    if (emitter_) emitter_(items);
  }
  // Replaces the list unless it equals `next`: whether it was replaced.
  bool replace_if_different(const std::vector<NewsItem>& next);

 private:
  std::filesystem::path path_;
  std::shared_ptr<NewsSource> source_;
  Emitter emitter_;
  mutable std::mutex mutex_;
  std::vector<NewsItem> items_;
};

enum class RefreshOutcome { updated, unchanged };

// One refresh: fetch, read, and when the list differs, replace it, write the cache (on
// `blocking`) and emit it, whatever the write gave.
[[nodiscard]] boost::asio::awaitable<std::expected<RefreshOutcome, std::string>> refresh_news(
    std::shared_ptr<NewsStore> store, boost::asio::any_io_executor blocking);

// Refreshes at once, then `pause` after each refresh ends, until the token fires; logs each
// outcome.
[[nodiscard]] boost::asio::awaitable<void> news_task(std::shared_ptr<NewsStore> store,
                                                     boost::asio::any_io_executor blocking,
                                                     std::chrono::milliseconds pause, async::CancellationToken token);

}  // namespace trovalen::news
