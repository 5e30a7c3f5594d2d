// The maker's game-pack and catalogue services for tests, on one local TLS server answering for
// their host names (and for a collaborator's download host): each pack's "current.json" and its
// archive, served with Range requests as a real storage service answers them, and the signed
// catalogue "courant.json" with its cards. Every answer can be replaced to stage faults; every
// request is recorded.
#pragma once

#include "fakes/fake_http_server.h"
#include "fakes/minisign_signer.h"
#include "net/http_client.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

// The host names the fake answers for.
inline constexpr std::string_view kFakePackHost = "paquets.trovalen.test";
inline constexpr std::string_view kFakeCollabHost = "jeux.collab.test";
inline constexpr std::string_view kFakeCatalogueHost = "catalogue.trovalen.test";

// How the archive of a pack is answered.
struct ArchiveBehaviour {
  bool honour_range = true;                       // false: every request gets the whole file with 200
  std::optional<std::string> content_range;       // replaces the Content-Range of a 206
  std::optional<std::uint64_t> cut_after_bytes;   // the connection ends after this many body bytes
  std::string extra_bytes;                        // sent after the file's bytes
  std::optional<std::uint64_t> short_body_bytes;  // the body is only this many of the file's bytes
  bool no_length = false;                         // no Content-Length: the body ends with the connection
  std::chrono::milliseconds piece_delay{0};
  std::size_t piece_bytes = 16 * 1024;
  std::optional<int> status;  // replaces the status (the body is then a short text)
};

class FakePackService {
 public:
  FakePackService();

  // Publishes `archive` as version `version` of `game`: "current.json" names it with its size,
  // SHA-256 and a signature by `signer` (its trusted comment naming the archive's file), and the
  // archive is served under "/games/<game>/v<version>/<game>-v<version>.zip". `extra` adds to (or
  // replaces) manifest keys.
  void publish(std::string_view game, std::uint32_t version, const std::string& archive, const MinisignSigner& signer,
               const boost::json::object& extra = {});
  // The manifest publish would write.
  [[nodiscard]] boost::json::object manifest(std::string_view game, std::uint32_t version, const std::string& archive,
                                             const MinisignSigner& signer) const;
  // Serves `archive` at `path` (on any of the hosts).
  void serve_archive(std::string path, std::string archive);
  void set_manifest_response(std::string_view game, FakeHttpResponse response);
  void set_archive_behaviour(ArchiveBehaviour behaviour);
  // Runs before each archive answer (to start a live, cancel an install...).
  void on_archive_request(std::function<void(const FakeHttpRequest&)> hook);

  // The catalogue: "courant.json" with `index` and its signature by `signer` (trusted comment
  // "file:index.json" unless `trusted_comment` says otherwise), and the cards by game id.
  void publish_catalogue(const std::string& index, const MinisignSigner& signer,
                         std::optional<std::string> trusted_comment = std::nullopt);
  void set_courant_response(FakeHttpResponse response);
  void set_card(std::string game, std::string bytes);
  void remove_card(std::string_view game);

  // "https://paquets.trovalen.test/games/" and "https://catalogue.trovalen.test/catalogue/".
  [[nodiscard]] std::string games_url() const;
  [[nodiscard]] std::string catalogue_url() const;
  // "https://jeux.collab.test/<path>".
  [[nodiscard]] std::string collab_url(std::string_view path) const;
  // The client settings every test client needs: the test root and the three hosts on this server.
  void configure_client(net::HttpClientOptions& options) const;

  [[nodiscard]] std::vector<FakeHttpRequest> requests() const { return server_.requests(); }
  // The requests whose path begins with `prefix`.
  [[nodiscard]] std::vector<FakeHttpRequest> requests_to(std::string_view prefix) const;
  [[nodiscard]] FakeHttpServer& http() { return server_; }

 private:
  FakeHttpResponse archive_answer(const std::string& path, const FakeHttpRequest& request);

  FakeHttpServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> archives_;        // path -> bytes
  std::map<std::string, FakeHttpResponse, std::less<>> manifests_;  // game -> answer
  std::map<std::string, std::string, std::less<>> cards_;           // game -> bytes
  std::optional<FakeHttpResponse> courant_;
  ArchiveBehaviour behaviour_;
  std::function<void(const FakeHttpRequest&)> archive_hook_;
};

// A small valid WebP file (its first bytes are "RIFF", then the size, then "WEBP").
[[nodiscard]] std::string webp_card(std::string_view seed = "carte");

}  // namespace trovalen::testing
