// The news' start-up: the client built (or downloads disabled, with an error line), the cache
// read, the task started on the shared token, "news_updated" on each change, and "get_news" (in a
// build without the news' address, only "get_news", which says so); and
// the dashboard's upload of finished lives, off unless the build names its address.
#pragma once

#include "net/http_client.h"

#include <boost/json/value.hpp>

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
  std::string url;  // empty: no announcements in this build
  net::HttpClientOptions client;
  std::chrono::milliseconds pause = std::chrono::minutes(30);
};

// The test override of the dashboard's address (the build's setting otherwise).
inline constexpr std::string_view kCockpitService = "cockpit";
struct CockpitSetupOptions {
  std::string url;
  std::string token;
  net::HttpClientOptions client;
  std::chrono::milliseconds pause = std::chrono::minutes(5);
};

// What "get_news" answers in a build that names no news address: the page says the announcements
// are not in this version, and nothing is read or downloaded.
[[nodiscard]] boost::json::value news_not_configured_answer();

[[nodiscard]] std::shared_ptr<NewsStore> setup_news(StartupContext& ctx);

// Starts the upload of finished lives when the build (or a test) names the dashboard's address
// and it can be used; logs why not otherwise.
void start_cockpit(StartupContext& ctx);

}  // namespace trovalen::news
