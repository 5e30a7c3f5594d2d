// The two requests to the maker's mods server: the latest published versions of the mods, and a
// game's mod package streamed to a file, with redirects decided here (another origin only over
// https, at most 5), size limits and the package's signature header. Blocking: run on the pool.
#pragma once

#include "mods/mods_state.h"
#include "net/http_client.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::mods {

// The text where installs cannot work in this build (no server address or no signing key).
inline constexpr std::string_view kModsUnavailable = "Installation des mods indisponible dans cette version.";
// The text of a request to the mods server stopped by its cancel flag (the application's exit).
inline constexpr std::string_view kModsRequestCancelled = "Installation du mod annulée.";

// The versions reply's bound, and the package's.
inline constexpr std::uint64_t kVersionsMaxBytes = 65'536;
inline constexpr std::uint64_t kPackageMaxBytes = 2'147'483'648;

// The bounds of the requests to the mods server once connected (settings, for tests).
struct ModsServerTimings {
  // The longest silence of the server during a request (headers or body): a stalled download
  // ends instead of holding the one install slot for good.
  std::chrono::milliseconds idle{45'000};
  // The whole versions request: its reply is small, a trickle of it must not hold the install.
  std::chrono::milliseconds versions_total{30'000};
};

struct ModsServer {
  std::string base;  // https address; its trailing "/" do not count
  std::optional<net::HttpClient> client;
  std::string signing_key;  // Base64 of the minisign public-key file
  ModsServerTimings timings;

  // Whether mods can be installed with this server (an address, a key and a client).
  [[nodiscard]] bool available() const { return !base.empty() && !signing_key.empty() && client.has_value(); }
};

// The client of the mods server: it hands redirects back (the download decides them).
[[nodiscard]] net::HttpClientOptions mods_client_options();

// The French text of a failed request to the mods server.
[[nodiscard]] std::string mods_server_error_text(const net::HttpError& error);
// The refusal of a download reply's status; none for 200.
[[nodiscard]] std::optional<std::string> download_status_error(int status);

// {"versions": {game: version}}: the map, or "réponse des versions illisible".
[[nodiscard]] std::expected<std::map<std::string, std::string>, std::string> parse_versions_reply(
    std::string_view body);

// The latest versions; on success also kept in `mods` as its latest-versions cache. Raising
// `cancel` stops the request.
[[nodiscard]] std::expected<std::map<std::string, std::string>, std::string> fetch_mod_versions(
    const ModsServer& server, ModsState* mods, const net::CancelFlag* cancel = nullptr);

struct DownloadedPackage {
  std::uint64_t size = 0;
  std::optional<std::string> signature;  // the x-mod-signature-mods header, trimmed
};

// Told each whole percentage as the download advances (only when the length was announced).
using DownloadProgress = std::function<void(int percent)>;

// The game's package written to `file`. Raising `cancel` stops the download.
[[nodiscard]] std::expected<DownloadedPackage, std::string> download_mod_package(
    const ModsServer& server, const std::string& game, const std::filesystem::path& file,
    const DownloadProgress& progress, const net::CancelFlag* cancel = nullptr);

}  // namespace trovalen::mods
