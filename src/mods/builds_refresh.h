// Keeping the verified builds list up to date: fetched from the mods server at start-up and every
// 1800 s, stored in the mods state and in "mod-builds.json".
#pragma once

#include "async/cancellation_token.h"
#include "mods/mods_state.h"
#include "net/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::mods {

// Where the list is served: the origin of the mods server's address (its scheme kept) with
// "/updates/mod-builds.json"; nothing for an address that is not https (or http in tests).
[[nodiscard]] std::optional<std::string> verified_builds_url(std::string_view mods_endpoint);

// The client the refresh uses all its life: 15 s to connect, 30 s of silence at most.
[[nodiscard]] net::HttpClientOptions builds_client_options();

// One fetch: the new list (empty for a 404: the server has none), nothing to keep the list held
// (a reply too large or not a list), or the failure's text.
[[nodiscard]] std::expected<std::optional<VerifiedBuilds>, std::string> fetch_verified_builds(
    const net::HttpClient& client, const std::string& url);

// Stores what a fetch gave, in the file first, then in the state; logs what failed.
void apply_verified_builds(ModsState& mods, const std::expected<std::optional<VerifiedBuilds>, std::string>& fetched);

// Refreshes at once, then every `period`, until `token` is cancelled.
[[nodiscard]] boost::asio::awaitable<void> builds_task(std::shared_ptr<ModsState> mods, net::HttpClient client,
                                                       std::string url, async::CancellationToken token,
                                                       std::chrono::steady_clock::duration period);

}  // namespace trovalen::mods
