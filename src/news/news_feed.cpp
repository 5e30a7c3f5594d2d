#include "news/news_feed.h"

#include "async/spawn_blocking.h"
#include "net/http_clients.h"
#include "news/news_log.h"

#include <fmt/format.h>

namespace trovalen::news {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

}  // namespace

asio::awaitable<std::expected<std::string, std::string>> DisabledNewsSource::fetch() {
  co_return std::unexpected(std::string("téléchargement désactivé"));
}

asio::awaitable<std::expected<std::string, std::string>> NewsClient::fetch() {
  net::HttpRequest request;
  request.url = url_;
  net::HttpResult result = co_await client_.async_perform(std::move(request), blocking_);
  if (!result) {
    if (result.error().kind == net::HttpErrorKind::too_large)
      co_return std::unexpected(std::string("réponse trop grande"));
    co_return std::unexpected(result.error().message);
  }
  if (result->status != 200) co_return std::unexpected(fmt::format("réponse HTTP {}", result->status));
  co_return std::move(result->body);
}

net::HttpClientOptions news_client_options() {
  net::HttpClientOptions options = net::app_client_options(net::kMakerUserAgent, 10s, 10s, net::RedirectPolicy::none());
  options.http1_only = true;
  options.max_response_bytes = kNewsMaxBytes;
  return options;
}

std::vector<NewsItem> NewsStore::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

bool NewsStore::replace_if_different(const std::vector<NewsItem>& next) {
  std::lock_guard lock(mutex_);
  if (items_ == next) return false;
  items_ = next;
  return true;
}

asio::awaitable<std::expected<RefreshOutcome, std::string>> refresh_news(std::shared_ptr<NewsStore> store,
                                                                         asio::any_io_executor blocking) {
  auto bytes = co_await store->source().fetch();
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  auto items = parse_news(*bytes);
  if (!items) co_return std::unexpected(std::move(items.error()));
  if (!store->replace_if_different(*items)) co_return RefreshOutcome::unchanged;
  auto write = [path = store->path(), list = *items] { return save_news_cache(path, list); };
  try {
    auto saved = co_await async::spawn_blocking(blocking, std::move(write));
    if (!saved) news_log().warn("nouveautés : enregistrement du cache impossible : {}", saved.error().message());
  } catch (const std::exception& e) {
    news_log().warn("nouveautés : enregistrement du cache interrompu : {}", e.what());
  }
  store->emit(*items);
  co_return RefreshOutcome::updated;
}

asio::awaitable<void> news_task(std::shared_ptr<NewsStore> store, asio::any_io_executor blocking,
                                std::chrono::milliseconds pause, async::CancellationToken token) {
  for (;;) {
    auto outcome = co_await async::run_until_cancelled(token, refresh_news(store, blocking));
    // A refresh that the exit cut short says nothing.
    if (!outcome || token.is_cancelled()) co_return;
    if (!*outcome) {
      const std::string& text = outcome->error();
      if (text.find("HTTP 404") != std::string::npos) {
        news_log().debug("pas de nouveautés en ligne");
      } else {
        news_log().warn("nouveautés non mises à jour : {}", text);
      }
    } else if (**outcome == RefreshOutcome::updated) {
      news_log().info("nouveautés mises à jour ({} entrée(s))", store->items().size());
    }
    if (!co_await async::sleep_for(token, pause)) co_return;
  }
}

}  // namespace trovalen::news
