#include "fakes/fake_update_server.h"

#include "base/text.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace trovalen::testing {
namespace {

std::string sha256_hex(std::string_view data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest_hex(digest);
}

FakeHttpServerOptions tls_options() {
  FakeHttpServerOptions options;
  options.tls = true;
  return options;
}

}  // namespace

FakeUpdateServer::FakeUpdateServer() : server_(tls_options()) {}

std::string FakeUpdateServer::manifest_for(const MinisignSigner& signer, const FakeRelease& release) const {
  boost::json::object package{
      {"url", package_url(release.file_name)},
      {"size", release.package.size()},
      {"sha256", sha256_hex(release.package)},
      {"signature", base64_encode(signer.sign_file(release.package, release.file_name))},
  };
  boost::json::object platforms;
  platforms[release.platform] = std::move(package);
  boost::json::object manifest{{"version", release.version}, {"notes", release.notes}, {"platforms", platforms}};
  return boost::json::serialize(manifest);
}

void FakeUpdateServer::publish(const MinisignSigner& signer, const FakeRelease& release) {
  const std::string manifest = manifest_for(signer, release);
  set_manifest(manifest, signer.sign_file(manifest, "latest.json"));
  set_package_response(release.file_name, FakeHttpResponse::text(release.package, 200, "application/octet-stream"));
}

void FakeUpdateServer::set_manifest(std::string body, std::string signature_file) {
  set_manifest_response(FakeHttpResponse::text(std::move(body), 200, "application/json"));
  set_signature_response(FakeHttpResponse::text(std::move(signature_file)));
}

void FakeUpdateServer::set_manifest_response(FakeHttpResponse response) {
  server_.route("GET", "/updates/latest.json", [response](const FakeHttpRequest&) { return response; });
}

void FakeUpdateServer::set_signature_response(FakeHttpResponse response) {
  server_.route("GET", "/updates/latest.json.minisig", [response](const FakeHttpRequest&) { return response; });
}

void FakeUpdateServer::set_package_response(std::string_view file_name, FakeHttpResponse response) {
  server_.route("GET", "/files/" + std::string(file_name), [response](const FakeHttpRequest&) { return response; });
}

std::string FakeUpdateServer::endpoint() const { return server_.url("/updates/latest.json"); }

std::string FakeUpdateServer::package_url(std::string_view file_name) const {
  return server_.url("/files/" + std::string(file_name));
}

const std::string& FakeUpdateServer::root_pem() const { return server_.root_pem(); }

}  // namespace trovalen::testing
