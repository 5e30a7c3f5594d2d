// The news document, news.json: the same form on the maker's host and in the data folder, where
// the last list accepted stays as a cache. Any document is read by the same rules: refused whole
// when it is too large, not JSON, of another version or without its list; an item that breaks a
// rule is dropped alone; the items are cleaned, their ids unique, the newest first, ten at most.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trovalen::news {

// The largest document read, in bytes (the file or the downloaded body).
inline constexpr std::size_t kNewsMaxBytes = 262'144;
inline constexpr std::size_t kNewsMaxItems = 10;

struct NewsItem {
  std::string id;
  std::string date;  // "YYYY-MM-DD", a real day
  std::string kind;  // "nouveau-mod", "mise-a-jour" or "info"
  std::string title;
  std::string body;  // text with line breaks, may be empty
  friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

// The cleaned list of a document, or why it is refused (a French text).
[[nodiscard]] std::expected<std::vector<NewsItem>, std::string> parse_news(std::string_view bytes);

// The list as the interface receives it: an array of {id, date, kind, title, body}.
[[nodiscard]] boost::json::value news_json(const std::vector<NewsItem>& items);

// The cache file's text: {"version": 1, "items": [...]}, pretty.
[[nodiscard]] std::string news_file_text(const std::vector<NewsItem>& items);

// The list of the cache file; empty when it is missing (nothing logged) or cannot be used (a
// warning). A refused cache stays where it is until the next download replaces it.
[[nodiscard]] std::vector<NewsItem> load_news_cache(const std::filesystem::path& path);

// Writes the list to the cache file (blocking).
[[nodiscard]] std::expected<void, std::error_code> save_news_cache(const std::filesystem::path& path,
                                                                   const std::vector<NewsItem>& items);

}  // namespace trovalen::news
