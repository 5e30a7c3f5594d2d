// The application's updater: checks the signed update manifest, downloads the offered package
// with progress reports, verifies it, and carries out what installing means on this platform.
// Free of the desktop shell: the shell binds check and download_and_install to the pages.
#pragma once

#include "net/http_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::updater {

// The time-out pages pass to a check.
inline constexpr std::chrono::milliseconds kCheckTimeout{30'000};
// The largest manifest and manifest signature accepted.
inline constexpr std::uint64_t kMaxManifestBytes = 1'048'576;
inline constexpr std::uint64_t kMaxManifestSignatureBytes = 16'384;

struct UpdaterConfig {
  std::string endpoint;               // the manifest's https address; its signature is at "<endpoint>.minisig"
  std::string public_key_text;        // Base64 of the minisign public-key file that signs every update
  std::string current_version;        // the running build's version
  std::string platform;               // which entry of the manifest's "platforms" is this build's
  std::filesystem::path staging_dir;  // where a verified package is kept
  std::chrono::milliseconds download_timeout{std::chrono::minutes(30)};
  // TLS, user agent, connect time-out and redirects of every request; the updater sets the size
  // caps and the whole-request time-outs itself.
  net::HttpClientOptions client_options;
};

// The settings of this build: the endpoint and the key chosen when it was built, its version,
// its platform, and "updates" under the application's local folder.
[[nodiscard]] UpdaterConfig default_updater_config();

// The update-signature key of this build, put together from the two tables the program carries
// (the text is never stored whole); empty when the build was given no key.
[[nodiscard]] std::string updater_public_key();

// A newer release offered by the manifest.
struct AvailableUpdate {
  std::string version;
  std::string notes;
};

enum class UpdateErrorKind {
  kNotConfigured,       // no usable key or endpoint in this build
  kTimeout,             // the check took longer than its time-out
  kNetwork,             // a request failed or was answered with an error status
  kBadManifest,         // the manifest cannot be read
  kSignature,           // the manifest's signature does not verify
  kNoUpdate,            // nothing to install: no newer release was found by the last check
  kNoPackage,           // the release has no package for this platform
  kBusy,                // a download is already running
  kVerification,        // the downloaded package failed its size, digest or signature check
  kFile,                // the staging folder cannot be prepared or written
  kInstallUnsupported,  // verified and kept, but this platform does not install updates in place
};

// A failure: its kind and one French sentence.
struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::kNetwork;
  std::string message;
};

// Progress of a download: one start (with the announced length, when there is one), one report
// per received piece, then one end.
struct DownloadStarted {
  std::optional<std::uint64_t> content_length;
};
struct DownloadChunk {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using DownloadEvent = std::variant<DownloadStarted, DownloadChunk, DownloadFinished>;
// Called from the back end's threads, one call at a time, in order.
using ProgressFn = std::function<void(const DownloadEvent&)>;

template <class T>
using UpdateResult = std::expected<T, UpdateError>;

// Shareable: copies drive the same updater.
class Updater {
 public:
  // `blocking_pool` runs the transfers and the file work.
  Updater(UpdaterConfig config, boost::asio::any_io_executor blocking_pool);

  // Fetches the manifest and its signature within `timeout`, verifies both, and answers the
  // newer release it offers, or nothing when this build is up to date. The answer is remembered
  // for download_and_install.
  boost::asio::awaitable<UpdateResult<std::optional<AvailableUpdate>>> check(
      std::chrono::milliseconds timeout = kCheckTimeout) const;

  // Downloads the package of the release the last check offered, with progress reports, and
  // verifies its size, SHA-256 and signature. On Linux the program is built from source and is
  // not replaced while it runs: the verified package is kept in the staging folder (replacing an
  // earlier one) and the result is kInstallUnsupported, naming where it is.
  boost::asio::awaitable<UpdateResult<void>> download_and_install(ProgressFn progress) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::updater
