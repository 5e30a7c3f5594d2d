// Keeps the local copy of the collaborators' catalogue up to date: "courant.json" of the catalogue
// service fetched 20 s after start-up and then hourly, its signature checked, its sequence number
// compared with the installed one, and a newer catalogue (or one whose cards are missing) built
// beside the installed one with only the cards that changed fetched, then swapped in; after an
// installed update the collaborators' games are registered again.
#pragma once

#include "async/cancellation_token.h"
#include "game_packs/collab_index.h"
#include "game_packs/collab_sync.h"
#include "game_packs/installer.h"
#include "net/http_client.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::game_packs {

inline constexpr std::uint64_t kCourantMaxBytes = 16'785'408;

struct CatalogueService {
  std::string base_url;  // an https address whose path ends with "/catalogue/"
  std::string key_text;  // the key that signs "index.json"
  net::HttpClientOptions client;
  std::chrono::milliseconds first_wait{20'000};
  std::chrono::milliseconds interval{3'600'000};
  std::chrono::milliseconds request_timeout{30'000};
};

// Whether the build names the catalogue service and the key that signs it; without both the task
// asks nothing.
[[nodiscard]] bool catalogue_configured(const CatalogueService& service);

// The shipped service: the build's address, the second collaborators' key, a client with
// "TrovalenZEZA-games", 15 s to connect, HTTP/1.1 and https only.
[[nodiscard]] CatalogueService catalogue_service(const GamePackConfig& config);

// A verified "courant.json": the index text as it will be stored, and its reading.
struct CheckedCourant {
  std::string index_text;
  CollabIndex index;
};

// Reads "courant.json" and checks it: the record, the signature of its index by `key_text` naming
// "index.json", the index's size, reading and format. The failure is the update's text.
[[nodiscard]] std::expected<CheckedCourant, std::string> check_courant(std::string_view key_text,
                                                                       std::string_view body);

// One GET of a catalogue file, its body at most `limit` bytes, or a French failure text.
[[nodiscard]] boost::asio::awaitable<std::expected<std::string, std::string>> fetch_catalogue_file(
    const net::HttpClient& client, std::string url, std::uint64_t limit, std::chrono::milliseconds timeout,
    boost::asio::any_io_executor pool);

// One update: true when a new catalogue was installed, false when the installed one is current,
// else the failure's text; the installed catalogue is left as it was on failure. The swap holds the
// installer's busy guard, so that no install or uninstall of a pack runs meanwhile.
[[nodiscard]] boost::asio::awaitable<std::expected<bool, std::string>> update_collab_catalogue(
    std::shared_ptr<GamePackInstaller> installer, const CatalogueService& service, const net::HttpClient& client);

// What the task registers after an installed update.
struct CatalogueRegistration {
  std::shared_ptr<GamePackInstaller> installer;
  std::shared_ptr<CollabRegistry> registry;
  std::vector<std::string> builtin_ids;
};

// The long-lived task: ends when `cancel` is cancelled (between updates), at once when the
// service is not configured (one line says the catalogue is not in this version), or when its
// client cannot be built.
boost::asio::awaitable<void> collab_catalogue_task(CatalogueRegistration registration, CatalogueService service,
                                                   async::CancellationToken cancel);

// Loads the installed catalogue's games and applies them: whether the registered games changed.
bool register_installed_catalogue(const CatalogueRegistration& registration);

}  // namespace trovalen::game_packs
