#include "fakes/fake_mods_server.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace trovalen::testing {

FakeModsServer::FakeModsServer() {
  server_.route("*", "*", [this](const FakeHttpRequest& request) { return reply(request); });
}

std::string FakeModsServer::base_url() const {
  return "https://" + std::string(kHost) + ":" + std::to_string(server_.port()) + "/";
}

void FakeModsServer::publish(const std::string& game, const std::string& version, std::string bytes,
                             const std::string& signed_name) {
  const std::string name = signed_name.empty() ? game + "-" + version + ".zip" : signed_name;
  std::string signature = base64_encode(signer_.sign_file(bytes, name));
  std::lock_guard lock(mutex_);
  packages_[game] = {std::move(bytes), std::move(signature)};
  versions_[game] = version;
}

void FakeModsServer::serve_package(const std::string& game, std::string bytes, std::optional<std::string> signature) {
  std::lock_guard lock(mutex_);
  packages_[game] = {std::move(bytes), std::move(signature)};
}

void FakeModsServer::set_versions(std::map<std::string, std::string> versions) {
  std::lock_guard lock(mutex_);
  versions_ = std::move(versions);
}

void FakeModsServer::answer(const std::string& path, FakeHttpResponse response) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(response);
}

void FakeModsServer::clear_answers() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  stalls_.clear();
}

void FakeModsServer::stall(const std::string& path, Stall how, std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  stalls_[path] = {how, hold};
}

FakeHttpResponse FakeModsServer::reply(const FakeHttpRequest& request) {
  FakeHttpResponse response = answer_for(request);
  std::lock_guard lock(mutex_);
  if (auto it = stalls_.find(request.path); it != stalls_.end()) {
    const auto [how, hold] = it->second;
    if (how == Stall::headers) {
      response.header_delay = hold;
    } else {
      response.stall_after_body_bytes = 10;
      response.stall = hold;
    }
  }
  return response;
}

FakeHttpResponse FakeModsServer::answer_for(const FakeHttpRequest& request) {
  std::lock_guard lock(mutex_);
  if (auto it = answers_.find(request.path); it != answers_.end()) return it->second;
  if (request.method != "GET") return FakeHttpResponse::text("", 405);
  if (request.path == "/mods/versions") {
    boost::json::object versions;
    for (const auto& [game, version] : versions_) versions[game] = version;
    return FakeHttpResponse::text(boost::json::serialize(boost::json::object{{"versions", versions}}), 200,
                                  "application/json");
  }
  constexpr std::string_view kDownload = "/mods/download/";
  if (request.path.starts_with(kDownload)) {
    const auto it = packages_.find(request.path.substr(kDownload.size()));
    if (it == packages_.end()) return FakeHttpResponse::text("", 404);
    FakeHttpResponse response;
    response.body = it->second.bytes;
    response.headers.emplace_back("Content-Type", "application/zip");
    if (it->second.signature) response.headers.emplace_back("x-mod-signature-mods", *it->second.signature);
    return response;
  }
  return FakeHttpResponse::text("", 404);
}

}  // namespace trovalen::testing
