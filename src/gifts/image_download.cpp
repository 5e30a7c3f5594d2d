#include "gifts/image_download.h"

#include "async/cancellation_token.h"
#include "async/channel.h"
#include "async/deadline.h"
#include "base/logging.h"
#include "gifts/image_urls.h"
#include "gifts/internal/cache_save.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

namespace trovalen::gifts {
namespace {

constexpr auto image_download_log = logging::logger<"trovalen_app::gifts">;

constexpr std::size_t kPassParallelism = 4;
constexpr std::uint64_t kSaveEveryImages = 100;

struct WorkItem {
  std::uint64_t id = 0;
  std::string url;
};

// How one download task ended: the fetch's answer, or the reason it did not complete.
struct TaskResult {
  std::uint64_t id = 0;
  std::string url;
  std::variant<std::expected<FetchedImage, std::string>, std::string> outcome;  // index 1: interrupted
};

asio::awaitable<void> download_one(std::shared_ptr<GiftImageFetcher> fetcher, WorkItem item,
                                   async::Channel<TaskResult> results, async::CancellationToken stop) {
  TaskResult result{item.id, item.url, std::string()};
  try {
    if (!fetcher) throw std::runtime_error("aucun téléchargeur d'images");
    auto fetch = fetcher->fetch_gift_image(item.url);
    auto fetched = co_await async::run_until_cancelled(stop, std::move(fetch));
    if (!fetched) co_return;  // the pass was abandoned: nothing is reported
    result.outcome = std::move(*fetched);
  } catch (const std::exception& e) {
    result.outcome = std::string(e.what());
  }
  (void)results.try_send(std::move(result));
}

// Tells the in-flight downloads of an abandoned pass to stop.
struct StopOnExit {
  async::CancellationToken token;
  ~StopOnExit() { token.cancel(); }
};

}  // namespace

net::HttpClientOptions gift_image_client_options(const GiftImageFetcherSettings& settings) {
  net::HttpClientOptions options;
  options.connect_timeout = settings.timeout;
  options.total_timeout = settings.timeout;
  options.schemes = net::AllowedSchemes::https_only;
  options.redirects = net::RedirectPolicy::rule(download_redirect_rule(settings.local_test));
  options.max_response_bytes = kMaxGiftImageBytes;
  options.loopback_test_mode = settings.local_test;
  return options;
}

HttpGiftImageFetcher::HttpGiftImageFetcher(net::HttpClient client, asio::any_io_executor pool,
                                           GiftImageFetcherSettings settings)
    : client_(std::move(client)),
      pool_(std::move(pool)),
      settings_(settings),
      permits_(std::max<std::size_t>(settings.permits, 1)) {}

asio::awaitable<std::expected<FetchedImage, std::string>> HttpGiftImageFetcher::fetch_gift_image(std::string url) {
  auto checked = check_cdn_download_url(settings_.local_test, url);
  if (!checked) co_return std::unexpected(std::move(checked.error()));

  // Waiting for a slot does not count against the deadline.
  async::Semaphore::Permit permit = co_await permits_.acquire();
  net::HttpRequest request;
  request.method = "GET";
  request.url = checked->url;
  auto perform = client_.async_perform(std::move(request), pool_);
  auto bounded = co_await async::with_deadline(std::move(perform), settings_.timeout);
  if (!bounded) co_return std::unexpected(std::string("délai dépassé"));
  net::HttpResult& result = *bounded;
  if (!result) {
    switch (result.error().kind) {
      // A transfer cancelled here was stopped by the deadline (an abandoned pass drops the result).
      case net::HttpErrorKind::timeout:
      case net::HttpErrorKind::cancelled: co_return std::unexpected(std::string("délai dépassé"));
      case net::HttpErrorKind::too_large: co_return std::unexpected(std::string("image trop volumineuse"));
      case net::HttpErrorKind::redirect_refused:
      case net::HttpErrorKind::too_many_redirects:
        co_return std::unexpected(fmt::format("redirection refusée ({})", result.error().message));
      default: co_return std::unexpected(fmt::format("téléchargement échoué ({})", result.error().message));
    }
  }
  if (result->status < 200 || result->status > 299) co_return std::unexpected(fmt::format("HTTP {}", result->status));
  if (result->body.size() > kMaxGiftImageBytes) co_return std::unexpected(std::string("image trop volumineuse"));
  auto kind = sniff_image_kind(result->body);
  if (!kind) co_return std::unexpected(std::string("contenu non reconnu comme image (png/webp/jpeg/gif)"));
  co_return FetchedImage{std::move(result->body), *kind};
}

asio::awaitable<std::expected<FetchedImage, std::string>> DisabledGiftImageFetcher::fetch_gift_image(std::string) {
  co_return std::unexpected(std::string("téléchargement désactivé"));
}

asio::awaitable<ImagePassResult> download_gift_images(std::shared_ptr<GiftCatalogue> catalogue, GiftReason mode) {
  GiftCatalogue& cat = *catalogue;

  // Selection: every gift with an address and no picture, except addresses that already failed.
  std::vector<WorkItem> work = cat.failed_image_urls.with([&](const std::unordered_set<std::string>& failed) {
    return cat.entries.with([&](const GiftEntries& entries) {
      std::vector<WorkItem> items;
      for (const auto& [id, entry] : entries) {
        if (entry.image || !entry.image_url) continue;
        if (!failed.empty() && failed.contains(*entry.image_url)) continue;
        items.push_back(WorkItem{id, *entry.image_url});
      }
      return items;
    });
  });
  std::sort(work.begin(), work.end(), [](const WorkItem& a, const WorkItem& b) { return a.id < b.id; });

  ImagePassResult counts;
  const std::uint64_t total = work.size();
  auto report = [&](std::uint64_t done) {
    if (mode == GiftReason::refresh) cat.on_progress.call(done, total);
  };
  if (total == 0) co_return counts;
  report(0);
  auto last_report = std::chrono::steady_clock::now();

  auto executor = co_await asio::this_coro::executor;
  async::Channel<TaskResult> results(kPassParallelism);
  StopOnExit stop{async::CancellationToken()};
  std::size_t next = 0;
  std::size_t in_flight = 0;

  for (;;) {
    while (in_flight < kPassParallelism && next < work.size()) {
      asio::co_spawn(executor, download_one(cat.image_fetcher, std::move(work[next]), results, stop.token),
                     asio::detached);
      ++next;
      ++in_flight;
    }
    if (in_flight == 0) break;
    std::optional<TaskResult> received = co_await results.receive();
    if (!received) break;
    --in_flight;
    TaskResult& result = *received;

    bool raised_downloaded = false;
    if (result.outcome.index() == 1) {
      image_download_log().warn("téléchargement d'image interrompu : {}", std::get<1>(result.outcome));
      ++counts.failed;
    } else if (auto& fetched = std::get<0>(result.outcome); !fetched) {
      image_download_log().warn("image du cadeau {} indisponible : {}", result.id, fetched.error());
      cat.failed_image_urls.with([&](std::unordered_set<std::string>& failed) { failed.insert(result.url); });
      ++counts.failed;
    } else {
      std::string data_url = image_data_url(fetched->kind, fetched->bytes);
      const std::uint64_t size = fetched->bytes.size();
      std::optional<std::string> file_name;
      if (cat.folder) {
        auto write = [folder = *cat.folder, id = result.id, kind = fetched->kind, bytes = std::move(fetched->bytes)] {
          return write_gift_image(folder, id, kind, bytes);
        };
        try {
          auto written = co_await run_file_work(cat, std::move(write));
          if (written) {
            file_name = std::move(*written);
          } else {
            image_download_log().warn("image du cadeau {} non enregistrée : {}", result.id, written.error());
          }
        } catch (const std::exception& e) {
          image_download_log().warn("image du cadeau {} non enregistrée : {}", result.id, e.what());
        }
      }
      raised_downloaded = cat.entries.with([&](GiftEntries& entries) {
        auto it = entries.find(result.id);
        if (it == entries.end()) return false;
        it->second.image = std::move(data_url);
        it->second.image_bytes = file_name ? size : 0;
        it->second.image_file = std::move(file_name);
        return true;
      });
      if (raised_downloaded) ++counts.downloaded;
    }

    const std::uint64_t processed = counts.downloaded + counts.failed;
    const auto now = std::chrono::steady_clock::now();
    if (processed >= total || now - last_report >= cat.timings.progress_interval) {
      report(processed);
      last_report = now;
    }

    if (raised_downloaded && counts.downloaded % kSaveEveryImages == 0 && processed < total) {
      auto saved = co_await save_gift_cache(cat);
      GiftsUpdated update;
      update.message = fmt::format("{} image(s) de cadeaux téléchargée(s) sur {}…", counts.downloaded, total);
      update.count = gift_count(cat);
      update.new_gifts = 0;
      update.reason = mode;
      update.ok = saved.has_value();
      update.partial = true;
      cat.on_updated.call(update);
    }
  }
  co_return counts;
}

}  // namespace trovalen::gifts
