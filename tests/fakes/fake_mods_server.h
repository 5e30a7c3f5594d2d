// The maker's mods server on 127.0.0.1 over TLS: the latest versions on /mods/versions and each
// game's package on /mods/download/<game> with its signature in "x-mod-signature-mods", signed
// by a test key; any path can be scripted instead (redirects, failures) or made to fall silent.
#pragma once

#include "fakes/fake_http_server.h"
#include "fakes/minisign_signer.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace trovalen::testing {

class FakeModsServer {
 public:
  // The host name the client is pointed at with a host override.
  static constexpr std::string_view kHost = "mods.test";

  FakeModsServer();

  // "https://mods.test:<port>/": the server's address for the client's host override.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::uint16_t port() const { return server_.port(); }
  [[nodiscard]] const std::string& root_pem() const { return server_.root_pem(); }
  [[nodiscard]] const MinisignSigner& signer() const { return signer_; }

  // The game's package, signed for "<game>-<version>.zip" (or for `signed_name`).
  void publish(const std::string& game, const std::string& version, std::string bytes,
               const std::string& signed_name = {});
  // The package served as it is with this signature header (none: no header).
  void serve_package(const std::string& game, std::string bytes, std::optional<std::string> signature);
  void set_versions(std::map<std::string, std::string> versions);
  // Answers `path` with `response`, before any published package.
  void answer(const std::string& path, FakeHttpResponse response);
  // Drops every scripted answer and stall.
  void clear_answers();

  // How the server falls silent on a path, whatever it answers there: it holds its headers, or
  // stops after the first 10 bytes of the body (announced whole), for `hold`.
  enum class Stall { headers, after_ten_bytes };
  void stall(const std::string& path, Stall how, std::chrono::milliseconds hold = std::chrono::hours(1));

  [[nodiscard]] std::vector<FakeHttpRequest> requests() const { return server_.requests(); }

 private:
  struct Package {
    std::string bytes;
    std::optional<std::string> signature;
  };
  FakeHttpResponse reply(const FakeHttpRequest& request);
  FakeHttpResponse answer_for(const FakeHttpRequest& request);

  MinisignSigner signer_{"fake mods server"};
  mutable std::mutex mutex_;
  std::map<std::string, Package> packages_;
  std::map<std::string, std::string> versions_;
  std::map<std::string, FakeHttpResponse> answers_;
  std::map<std::string, std::pair<Stall, std::chrono::milliseconds>> stalls_;
  FakeHttpServer server_{{.tls = true, .extra_dns_names = {std::string(kHost)}}};
};

}  // namespace trovalen::testing
