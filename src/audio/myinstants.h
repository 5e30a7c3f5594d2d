// The MyInstants sound search: the site's French search page read with four fixed patterns,
// sounds downloaded only from the site's own https origin (MP3 only, 2 MiB at most, within 8
// seconds, at most two redirects that stay on the site), and their import into the library.
#pragma once

#include "net/http_client.h"

#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::audio {

class SoundLibrary;

struct MyInstantsResult {
  std::string title;
  std::string mp3_url_path;
  std::optional<std::string> page_url;
  friend bool operator==(const MyInstantsResult&, const MyInstantsResult&) = default;
};
[[nodiscard]] boost::json::value to_json(const std::vector<MyInstantsResult>& results);

struct FetchAnswer {
  int status = 0;
  std::string body;
};

// Every request to the site goes through the one fetcher of the run.
class MyInstantsFetcher {
 public:
  virtual ~MyInstantsFetcher() = default;
  // Blocking; the status and body, or a French text.
  [[nodiscard]] virtual std::expected<FetchAnswer, std::string> fetch(const std::string& url) = 0;
};

// The fetcher of the run: the site's HTTP client, or one that always answers "MyInstants est
// indisponible." when the client cannot be built (logged). `options` defaults to the shipped
// client; tests point the site's host at a local fake.
[[nodiscard]] std::shared_ptr<MyInstantsFetcher> make_myinstants_fetcher(
    std::optional<net::HttpClientOptions> options = std::nullopt);

inline constexpr std::uint64_t kMaxMyInstantsBytes = 2'097'152;

[[nodiscard]] bool is_myinstants_url(std::string_view url);
[[nodiscard]] bool is_myinstants_sound_path(std::string_view path);
[[nodiscard]] std::string myinstants_error_text(const net::HttpError& error);
[[nodiscard]] std::string decode_html_entities(std::string_view text);
[[nodiscard]] std::string clean_result_title(std::string_view raw);
// The results of a search page that answered 200 (steps of reading the buttons and their links).
[[nodiscard]] std::expected<std::vector<MyInstantsResult>, std::string> read_search_page(std::string_view html);

[[nodiscard]] std::expected<std::vector<MyInstantsResult>, std::string> myinstants_search(
    MyInstantsFetcher& fetcher, std::string_view query, std::optional<std::int64_t> page);
[[nodiscard]] std::expected<std::string, std::string> download_myinstants_sound(MyInstantsFetcher& fetcher,
                                                                                std::string_view path);

struct MyInstantsCommandDeps {
  std::shared_ptr<MyInstantsFetcher> fetcher;
  std::shared_ptr<SoundLibrary> library;
};
void register_myinstants_commands(commands::CommandTable& table, MyInstantsCommandDeps deps);

}  // namespace trovalen::audio
