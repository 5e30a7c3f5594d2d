// A local update host for tests: an HTTPS server on 127.0.0.1 that serves a signed update
// manifest at "/updates/latest.json", its detached signature at "/updates/latest.json.minisig",
// and release packages under "/files/". Everything it serves can be replaced to stage faults.
#pragma once

#include "fakes/fake_http_server.h"
#include "fakes/minisign_signer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trovalen::testing {

struct FakeRelease {
  std::string version = "1.0.95";
  std::string notes = "Nouveautés de la version.";
  std::string platform = "linux-x86_64";
  std::string file_name = "trovalen-app-1.0.95.tar.gz";
  std::string package;  // the package's bytes
};

class FakeUpdateServer {
 public:
  FakeUpdateServer();

  // Serves `release`: its package at "/files/<file_name>", and a manifest offering it with its
  // size, SHA-256 and Base64 signature, signed as "latest.json" by `signer`.
  void publish(const MinisignSigner& signer, const FakeRelease& release);

  // The manifest JSON that publish would serve.
  [[nodiscard]] std::string manifest_for(const MinisignSigner& signer, const FakeRelease& release) const;

  // Replace what is served.
  void set_manifest(std::string body, std::string signature_file);
  void set_manifest_response(FakeHttpResponse response);
  void set_signature_response(FakeHttpResponse response);
  void set_package_response(std::string_view file_name, FakeHttpResponse response);

  // "https://127.0.0.1:<port>/updates/latest.json".
  [[nodiscard]] std::string endpoint() const;
  [[nodiscard]] std::string package_url(std::string_view file_name) const;
  // The root certificate the client must trust.
  [[nodiscard]] const std::string& root_pem() const;
  [[nodiscard]] FakeHttpServer& http() { return server_; }

 private:
  FakeHttpServer server_;
};

}  // namespace trovalen::testing
