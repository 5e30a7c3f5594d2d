// The news' start-up: the client built (or downloads disabled, with an error line), the cache
// read, the task started on the shared token, "news_updated" on each change, and "get_news".
#pragma once

#include "net/http_client.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::news {

class NewsStore;

// The test override of the download: where the document is and how the client reaches it; given,
// the task runs even in a start-up kept offline.
inline constexpr std::string_view kNewsService = "news";
struct NewsSetupOptions {
  std::string url;
  net::HttpClientOptions client;
  std::chrono::milliseconds pause = std::chrono::minutes(30);
};

[[nodiscard]] std::shared_ptr<NewsStore> setup_news(StartupContext& ctx);

}  // namespace trovalen::news
