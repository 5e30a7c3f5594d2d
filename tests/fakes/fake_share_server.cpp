#include "fakes/fake_share_server.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

namespace trovalen::testing {
namespace {

namespace bj = boost::json;

constexpr std::string_view kPrefix = "/partages/";
constexpr std::string_view kLibraryPrefix = "/bibliotheque/";
constexpr std::string_view kScenesPrefix = "/scenes/";

FakeHttpResponse json_reply(const bj::value& value, int status = 200) {
  return FakeHttpResponse::text(bj::serialize(value), status, "application/json");
}

FakeHttpResponse error_reply(int status, std::string_view text) {
  return json_reply(bj::object{{"error", text}}, status);
}

// The base64url bytes of a published picture.
std::string decode_url64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

FakeShareServer::FakeShareServer() : http_({.tls = true, .extra_dns_names = {"partages.trovalen.test"}}) {
  http_.route("*", "*", [this](const FakeHttpRequest& request) { return answer(request); });
}

FakeShareServer::~FakeShareServer() {
  // A request still held is let go before the server's thread is joined.
  std::unique_lock lock(mutex_);
  held_.clear();
  held_changed_.notify_all();
  held_changed_.wait(lock, [this] { return holding_ == 0; });
}

net::HttpClientOptions FakeShareServer::client_options() const {
  net::HttpClientOptions options;
  options.user_agent = "Trovalen-ZEZA/test";
  options.connect_timeout = std::chrono::seconds(30);
  options.http1_only = true;
  options.extra_root_pem_for_testing = http_.root_pem();
  options.host_overrides.push_back(net::HostOverride{"partages.trovalen.test", {"127.0.0.1"}, http_.port()});
  return options;
}

void FakeShareServer::add_share(const std::string& id, Share share) {
  std::lock_guard lock(mutex_);
  share.info["id"] = id;
  shares_[id] = std::move(share);
}

void FakeShareServer::remove_share(const std::string& id) {
  std::lock_guard lock(mutex_);
  shares_.erase(id);
}

std::optional<FakeShareServer::Share> FakeShareServer::share(const std::string& id) const {
  std::lock_guard lock(mutex_);
  if (auto it = shares_.find(id); it != shares_.end()) return it->second;
  return std::nullopt;
}

std::size_t FakeShareServer::share_count() const {
  std::lock_guard lock(mutex_);
  return shares_.size();
}

void FakeShareServer::set_me(bj::value me) {
  std::lock_guard lock(mutex_);
  me_ = std::move(me);
}

void FakeShareServer::add_library_item(bj::object item, std::string bytes) {
  std::lock_guard lock(mutex_);
  const std::string id(item.at("id").as_string());
  library_[id] = {std::move(item), std::move(bytes)};
}

std::size_t FakeShareServer::library_size() const {
  std::lock_guard lock(mutex_);
  return library_.size();
}

void FakeShareServer::add_scene(const std::string& code, bj::value bundle) {
  std::lock_guard lock(mutex_);
  scenes_[code] = std::move(bundle);
}

void FakeShareServer::fail(const std::string& path, FakeHttpResponse reply) {
  std::lock_guard lock(mutex_);
  faults_[path] = std::move(reply);
}

void FakeShareServer::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void FakeShareServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.try_emplace(path, 0);
}

void FakeShareServer::release(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.erase(path);
  held_changed_.notify_all();
}

bool FakeShareServer::wait_held(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return held_changed_.wait_for(lock, limit, [&] {
    auto it = held_.find(path);
    return it != held_.end() && it->second >= count;
  });
}

std::vector<FakeHttpRequest> FakeShareServer::requests() const { return http_.requests(); }

std::vector<std::string> FakeShareServer::request_targets() const {
  std::vector<std::string> targets;
  for (const FakeHttpRequest& request : http_.requests()) {
    std::string_view target = request.target;
    if (target.starts_with(kPrefix)) target.remove_prefix(kPrefix.size());
    if (target.starts_with("/")) target.remove_prefix(1);
    targets.emplace_back(target);
  }
  return targets;
}

std::vector<bj::object> FakeShareServer::posted(std::string_view path) const {
  std::vector<bj::object> bodies;
  for (const FakeHttpRequest& request : http_.requests()) {
    const bool sibling = path.starts_with("bibliotheque/") || path.starts_with("scenes/");
    const std::string full = sibling ? "/" + std::string(path) : std::string(kPrefix) + std::string(path);
    if (request.method != "POST" || request.path != full) continue;
    boost::system::error_code ec;
    bj::value body = bj::parse(request.body, ec);
    if (!ec && body.is_object()) bodies.push_back(body.as_object());
  }
  return bodies;
}

FakeHttpResponse FakeShareServer::publish(const bj::object& body) {
  std::string id;
  if (const auto* given = body.if_contains("id"); given && given->is_string()) {
    id = std::string(given->as_string());
    if (!shares_.contains(id)) return error_reply(404, "Overlay inconnu.");
  } else {
    id = fmt::format("{:08x}", next_id_++);
  }
  Share share;
  share.info = bj::object{{"id", id},
                          {"title", body.contains("title") ? body.at("title") : bj::value("")},
                          {"games", body.contains("games") ? body.at("games") : bj::value(bj::array{})},
                          {"author", body.contains("author") ? body.at("author") : bj::value("")},
                          {"updated", 1700000000000 + next_id_},
                          {"format", "paysage"},
                          {"status", "ok"}};
  if (const auto* scene = body.if_contains("scene"); scene && scene->is_string()) share.info["scene"] = *scene;
  share.document = bj::object{{"title", share.info["title"]},
                              {"creation", body.contains("creation") ? body.at("creation") : bj::value(nullptr)}};
  if (const auto* images = body.if_contains("images"); images && images->is_object()) {
    for (const auto& [name, data] : images->as_object()) {
      if (data.is_string()) share.images[std::string(name)] = decode_url64(data.as_string());
    }
  }
  shares_[id] = share;
  return json_reply(share.info);
}

FakeHttpResponse FakeShareServer::library(const FakeHttpRequest& request, const std::string& path,
                                          const bj::object& body) {
  const auto text_of = [&](std::string_view key) -> std::string {
    if (const auto* value = body.if_contains(key); value && value->is_string()) return std::string(value->as_string());
    return {};
  };
  if (request.method == "GET" && path == "liste") {
    bj::array items;
    std::map<std::string, std::uint32_t> games;
    for (const auto& [id, entry] : library_) {
      items.push_back(entry.first);
      ++games[std::string(entry.first.at("game").as_string())];
    }
    bj::array game_list;
    for (const auto& [game, n] : games) game_list.push_back(bj::object{{"game", game}, {"n", n}});
    return json_reply(bj::object{{"items", std::move(items)}, {"games", std::move(game_list)}});
  }
  if (request.method == "GET" && path.starts_with("img/")) {
    for (const auto& [id, entry] : library_) {
      if (entry.first.at("file").as_string() == path.substr(4)) {
        return FakeHttpResponse::text(entry.second, 200, "application/octet-stream");
      }
    }
    return error_reply(404, "Image inconnue.");
  }
  if (request.method == "POST" && path == "ajouter") {
    const std::string id = fmt::format("{:04x}", library_.size() + 1);
    bj::object item{{"id", id},
                    {"file", fmt::format("b-{:012x}.webp", library_.size() + 1)},
                    {"name", text_of("name")},
                    {"game", text_of("game")},
                    {"width", 1},
                    {"height", 1},
                    {"bytes", text_of("image").size()},
                    {"updated", 1}};
    library_[id] = {item, std::string("RIFF\0\0\0\0WEBPVP8L", 16)};
    return json_reply(item);
  }
  if (request.method == "POST" && (path == "modifier" || path == "supprimer")) {
    auto it = library_.find(text_of("id"));
    if (it == library_.end()) return error_reply(404, "Image inconnue.");
    if (path == "supprimer") {
      library_.erase(it);
      return FakeHttpResponse::text("", 200);
    }
    it->second.first["name"] = text_of("name");
    it->second.first["game"] = text_of("game");
    return json_reply(it->second.first);
  }
  return error_reply(404, "Introuvable.");
}

FakeHttpResponse FakeShareServer::scenes(const FakeHttpRequest& request, const std::string& path,
                                         const bj::object& body) {
  if (request.method == "POST" && path == "partager") {
    const auto* scene = body.if_contains("scene");
    if (!scene || !scene->is_object()) return error_reply(400, "Scène illisible.");
    constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    std::string code = "7K4MQ2X";
    code += kAlphabet[next_code_++ % kAlphabet.size()];
    scenes_[code] = *scene;
    return json_reply(bj::object{{"code", code}});
  }
  if (request.method == "GET") {
    auto it = scenes_.find(path);
    if (it == scenes_.end()) return error_reply(404, "Code inconnu.");
    return json_reply(bj::object{{"scene", it->second}});
  }
  return error_reply(404, "Introuvable.");
}

FakeHttpResponse FakeShareServer::answer(const FakeHttpRequest& request) {
  const std::string_view full = request.path;
  const bool in_library = full.starts_with(kLibraryPrefix);
  const bool in_scenes = full.starts_with(kScenesPrefix);
  if (!full.starts_with(kPrefix) && !in_library && !in_scenes) return FakeHttpResponse::text("Introuvable", 404);
  const std::string path = std::string(full.substr(in_library  ? kLibraryPrefix.size()
                                                   : in_scenes ? kScenesPrefix.size()
                                                               : kPrefix.size()));
  std::unique_lock lock(mutex_);
  const std::string fault_key = in_library ? "bibliotheque/" + path : in_scenes ? "scenes/" + path : path;
  if (auto held = held_.find(fault_key); held != held_.end()) {
    ++held->second;
    ++holding_;
    held_changed_.notify_all();
    held_changed_.wait(lock, [&] { return !held_.contains(fault_key); });
    --holding_;
    held_changed_.notify_all();
  }
  if (auto fault = faults_.find(fault_key); fault != faults_.end()) return fault->second;

  bj::object body;
  if (request.method == "POST") {
    boost::system::error_code ec;
    bj::value parsed = bj::parse(request.body, ec);
    if (ec || !parsed.is_object()) return error_reply(400, "Requête illisible.");
    body = parsed.as_object();
  }
  if (in_library) return library(request, path, body);
  if (in_scenes) return scenes(request, path, body);
  const auto id_of = [&]() -> std::string {
    if (const auto* id = body.if_contains("id"); id && id->is_string()) return std::string(id->as_string());
    return {};
  };

  if (request.method == "GET" && (path == "liste" || path == "mes")) {
    bj::array items;
    for (const auto& [id, share] : shares_) {
      if (path == "mes" && !share.mine) continue;
      items.push_back(share.info);
    }
    return json_reply(bj::object{{"items", std::move(items)}, {"more", false}});
  }
  if (request.method == "GET" && path == "moi") return json_reply(me_);
  if (request.method == "POST" && path == "retirer") {
    if (shares_.erase(id_of()) == 0) return error_reply(404, "Overlay inconnu.");
    return json_reply(bj::object{{"ok", true}});
  }
  if (request.method == "POST" && path == "signaler") {
    auto it = shares_.find(id_of());
    if (it == shares_.end()) return error_reply(404, "Overlay inconnu.");
    return json_reply(bj::object{{"ok", true}});
  }
  if (request.method == "POST" && path == "publier") return publish(body);
  // The moderators' side: every share whatever its status, decisions and new versions.
  if (request.method == "GET" && path == "moderation/liste") {
    bj::array items;
    for (const auto& [id, share] : shares_) {
      bj::object item = share.info;
      item["motifs"] = bj::array{bj::object{{"motif", "spam"}, {"at", 5}}};
      item["edits"] = 0;
      item["last_edit"] = nullptr;
      items.push_back(std::move(item));
    }
    return json_reply(bj::object{{"items", std::move(items)}});
  }
  if (request.method == "POST" && (path == "moderation/decider" || path == "moderation/annuler")) {
    if (!shares_.contains(id_of())) return error_reply(404, "Overlay inconnu.");
    return FakeHttpResponse::text("{}", 200, "application/json");
  }
  if (request.method == "POST" && path == "moderation/modifier") {
    auto it = shares_.find(id_of());
    if (it == shares_.end()) return error_reply(404, "Overlay inconnu.");
    it->second.document.as_object()["creation"] = body.contains("creation") ? body.at("creation") : bj::value(nullptr);
    if (const auto* images = body.if_contains("images"); images && images->is_object()) {
      for (const auto& [name, data] : images->as_object()) {
        if (data.is_string()) it->second.images[std::string(name)] = decode_url64(data.as_string());
      }
    }
    return json_reply(it->second.info);
  }
  if (request.method == "GET" && path.starts_with("moderation/o/")) {
    auto it = shares_.find(path.substr(std::string_view("moderation/o/").size()));
    if (it == shares_.end()) return error_reply(404, "Overlay inconnu.");
    return json_reply(it->second.document);
  }
  if (request.method == "GET" && path.starts_with("o/")) {
    auto it = shares_.find(path.substr(2));
    if (it == shares_.end()) return error_reply(404, "Overlay inconnu.");
    return json_reply(it->second.document);
  }
  if (request.method == "GET" && (path.starts_with("img/") || path.starts_with("moderation/img/"))) {
    const std::string rest = path.substr(path.find("img/") + 4);
    const auto slash = rest.find('/');
    if (slash != std::string::npos) {
      auto it = shares_.find(rest.substr(0, slash));
      if (it != shares_.end()) {
        if (auto image = it->second.images.find(rest.substr(slash + 1)); image != it->second.images.end()) {
          return FakeHttpResponse::text(image->second, 200, "application/octet-stream");
        }
      }
    }
    return error_reply(404, "Image inconnue.");
  }
  return error_reply(404, "Introuvable.");
}

}  // namespace trovalen::testing
