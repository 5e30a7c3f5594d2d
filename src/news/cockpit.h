// The upload of finished lives to the dashboard, only in a build that names its address: each
// live's document posted once, and again when its figures change (cockpit-uploaded.json in the
// lives folder keeps, per live, the digest of what was accepted). A pass every 300 s; it stops at
// the first connection failure and at exit, even mid-request. The address is https (plain http
// only to 127.0.0.1), no redirect is followed, and the token is never logged.
#pragma once

#include "async/cancellation_token.h"
#include "net/http_client.h"
#include "news/cockpit_body.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::news {

inline constexpr std::string_view kSentIndexFile = "cockpit-uploaded.json";

// The dashboard's index of accepted lives: id -> digest of what was sent.
using SentIndex = std::map<std::string, std::uint64_t>;
[[nodiscard]] std::expected<SentIndex, std::string> parse_sent_index(std::string_view text);
[[nodiscard]] std::string sent_index_text(const SentIndex& index);
// The index of the lives folder; empty when missing, its backup when damaged (set aside).
[[nodiscard]] SentIndex load_sent_index(const std::filesystem::path& lives);

// Where the uploads go and with what token, as the build and the environment decide: none when
// the build names no address (or names one beginning with "TODO"); the environment's values count
// only in a build that names one, and only when valid UTF-8 and not empty.
struct CockpitTarget {
  std::string url;
  std::string token;
};
[[nodiscard]] std::optional<CockpitTarget> cockpit_target(std::string_view build_url, const char* env_url,
                                                          const char* env_token);

// Why a target cannot be used (a French sentence), or nothing: the address must be https, or
// http to 127.0.0.1; the token may hold no control character.
[[nodiscard]] std::optional<std::string> cockpit_target_refusal(const CockpitTarget& target);

// The install's random identifier, in "cockpit-id" in the data folder, made the first time.
[[nodiscard]] std::expected<MachineIdentity, std::string> install_identity(const std::filesystem::path& data_folder);

struct CockpitRun {
  CockpitTarget target;
  std::filesystem::path lives;
  MachineIdentity identity;
  net::HttpClientOptions client;  // https only, 30 s, the maker's user agent, no redirect
  std::chrono::milliseconds pause = std::chrono::seconds(300);
};

// The client's settings for `target` (plain http allowed only to 127.0.0.1).
[[nodiscard]] net::HttpClientOptions cockpit_client_options(const CockpitTarget& target);

// One pass: each finished live whose digest the index lacks is posted (per id, the record with
// the latest activity); the index written when one was accepted. Ends early at the first failure
// to reach the dashboard, or when the token fires (an upload in flight is abandoned).
[[nodiscard]] boost::asio::awaitable<void> upload_pass(const CockpitRun& run, const net::HttpClient& client,
                                                       boost::asio::any_io_executor blocking,
                                                       async::CancellationToken token);

// A pass at once, then one `pause` after each ends, until the token fires.
[[nodiscard]] boost::asio::awaitable<void> cockpit_upload_task(CockpitRun run, boost::asio::any_io_executor blocking,
                                                               async::CancellationToken token);

}  // namespace trovalen::news
