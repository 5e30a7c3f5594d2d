#include "fakes/fake_pack_service.h"

#include <boost/json/serialize.hpp>
#include <openssl/evp.h>

#include <cstdio>

namespace trovalen::testing {
namespace {

std::string hex_sha256(std::string_view bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

FakeHttpServerOptions options() {
  FakeHttpServerOptions o;
  o.tls = true;
  o.extra_dns_names = {std::string(kFakePackHost), std::string(kFakeCollabHost), std::string(kFakeCatalogueHost)};
  return o;
}

// "bytes=<n>-": the offset, or nothing.
std::optional<std::uint64_t> range_start(const FakeHttpRequest& request) {
  const auto range = request.header("Range");
  if (!range || !range->starts_with("bytes=") || !range->ends_with("-")) return std::nullopt;
  const std::string number = range->substr(6, range->size() - 7);
  if (number.empty()) return std::nullopt;
  return std::stoull(number);
}

}  // namespace

std::string webp_card(std::string_view seed) {
  std::string body = "WEBPVP8L" + std::string(seed) + std::string(24, '\x11');
  std::string file = "RIFF";
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) file += static_cast<char>(size >> (8 * i) & 0xFF);
  return file + body;
}

FakePackService::FakePackService() : server_(options()) {
  server_.route("GET", "*", [this](const FakeHttpRequest& request) -> FakeHttpResponse {
    const std::string& path = request.path;
    std::lock_guard lock(mutex_);
    if (path.starts_with("/games/") && path.ends_with("/current.json")) {
      const std::string game = path.substr(7, path.size() - 7 - 13);
      const auto found = manifests_.find(game);
      if (found == manifests_.end()) return FakeHttpResponse::text("introuvable", 404);
      return found->second;
    }
    if (path == "/catalogue/courant.json") {
      if (!courant_) return FakeHttpResponse::text("introuvable", 404);
      return *courant_;
    }
    if (path.starts_with("/catalogue/cartes/") && path.ends_with(".webp")) {
      const std::string game = path.substr(18, path.size() - 18 - 5);
      const auto found = cards_.find(game);
      if (found == cards_.end()) return FakeHttpResponse::text("introuvable", 404);
      return FakeHttpResponse::text(found->second, 200, "image/webp");
    }
    if (archives_.contains(path)) return archive_answer(path, request);
    return FakeHttpResponse::text("introuvable", 404);
  });
}

FakeHttpResponse FakePackService::archive_answer(const std::string& path, const FakeHttpRequest& request) {
  if (archive_hook_) {
    auto hook = archive_hook_;
    mutex_.unlock();
    hook(request);
    mutex_.lock();
  }
  const std::string& archive = archives_.at(path);
  if (behaviour_.status) return FakeHttpResponse::text("réponse de test", *behaviour_.status);
  FakeHttpResponse response;
  response.headers.emplace_back("Content-Type", "application/zip");
  response.piece_bytes = behaviour_.piece_bytes;
  response.piece_delay = behaviour_.piece_delay;
  const auto start = behaviour_.honour_range ? range_start(request) : std::nullopt;
  if (start && *start < archive.size()) {
    response.status = 206;
    response.headers.emplace_back(
        "Content-Range",
        behaviour_.content_range.value_or("bytes " + std::to_string(*start) + "-" + std::to_string(archive.size() - 1) +
                                          "/" + std::to_string(archive.size())));
    response.body = archive.substr(*start);
  } else {
    response.body = archive;
  }
  if (behaviour_.short_body_bytes && *behaviour_.short_body_bytes < response.body.size()) {
    response.body.resize(*behaviour_.short_body_bytes);
  }
  response.body += behaviour_.extra_bytes;
  response.cut_after_body_bytes = behaviour_.cut_after_bytes;
  response.no_length = behaviour_.no_length;
  return response;
}

boost::json::object FakePackService::manifest(std::string_view game, std::uint32_t version, const std::string& archive,
                                              const MinisignSigner& signer) const {
  const std::string file = std::string(game) + "-v" + std::to_string(version) + ".zip";
  return {{"game", game},
          {"version", version},
          {"file", file},
          {"size", archive.size()},
          {"sha256", hex_sha256(archive)},
          {"signature", base64_encode(signer.sign_file(archive, file))},
          {"unpacked_bytes", archive.size() * 4}};
}

void FakePackService::publish(std::string_view game, std::uint32_t version, const std::string& archive,
                              const MinisignSigner& signer, const boost::json::object& extra) {
  boost::json::object body = manifest(game, version, archive, signer);
  for (const auto& [key, value] : extra) body[key] = value;
  const std::string path = "/games/" + std::string(game) + "/v" + std::to_string(version) + "/" + std::string(game) +
                           "-v" + std::to_string(version) + ".zip";
  std::lock_guard lock(mutex_);
  manifests_[std::string(game)] = FakeHttpResponse::text(boost::json::serialize(body), 200, "application/json");
  archives_[path] = archive;
}

void FakePackService::serve_archive(std::string path, std::string archive) {
  std::lock_guard lock(mutex_);
  archives_[std::move(path)] = std::move(archive);
}

void FakePackService::set_manifest_response(std::string_view game, FakeHttpResponse response) {
  std::lock_guard lock(mutex_);
  manifests_[std::string(game)] = std::move(response);
}

void FakePackService::set_archive_behaviour(ArchiveBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

void FakePackService::on_archive_request(std::function<void(const FakeHttpRequest&)> hook) {
  std::lock_guard lock(mutex_);
  archive_hook_ = std::move(hook);
}

void FakePackService::publish_catalogue(const std::string& index, const MinisignSigner& signer,
                                        std::optional<std::string> trusted_comment) {
  const std::string signature =
      base64_encode(trusted_comment ? signer.sign(index, *trusted_comment)
                                    : signer.sign(index, "timestamp:1700000000\tfile:index.json"));
  const boost::json::object courant{{"index", index}, {"signature", signature}};
  set_courant_response(FakeHttpResponse::text(boost::json::serialize(courant), 200, "application/json"));
}

void FakePackService::set_courant_response(FakeHttpResponse response) {
  std::lock_guard lock(mutex_);
  courant_ = std::move(response);
}

void FakePackService::set_card(std::string game, std::string bytes) {
  std::lock_guard lock(mutex_);
  cards_[std::move(game)] = std::move(bytes);
}

void FakePackService::remove_card(std::string_view game) {
  std::lock_guard lock(mutex_);
  if (const auto found = cards_.find(game); found != cards_.end()) cards_.erase(found);
}

std::string FakePackService::games_url() const { return "https://" + std::string(kFakePackHost) + "/games/"; }

std::string FakePackService::catalogue_url() const {
  return "https://" + std::string(kFakeCatalogueHost) + "/catalogue/";
}

std::string FakePackService::collab_url(std::string_view path) const {
  return "https://" + std::string(kFakeCollabHost) + "/" + std::string(path);
}

void FakePackService::configure_client(net::HttpClientOptions& options) const {
  options.extra_root_pem_for_testing = server_.root_pem();
  for (std::string_view host : {kFakePackHost, kFakeCollabHost, kFakeCatalogueHost}) {
    options.host_overrides.push_back(net::HostOverride{std::string(host), {"127.0.0.1"}, server_.port()});
  }
}

std::vector<FakeHttpRequest> FakePackService::requests_to(std::string_view prefix) const {
  std::vector<FakeHttpRequest> out;
  for (FakeHttpRequest& request : server_.requests()) {
    if (request.path.starts_with(prefix)) out.push_back(std::move(request));
  }
  return out;
}

}  // namespace trovalen::testing
