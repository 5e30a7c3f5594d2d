#include "game_packs/manifest.h"

#include "base/json.h"
#include "base/text.h"
#include "game_packs/addresses.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <limits>

namespace trovalen::game_packs {
namespace {

std::unexpected<std::string> unreadable(std::string_view reason) {
  return std::unexpected(fmt::format("version en ligne illisible ({})", reason));
}

// A whole, non-negative JSON number that fits `max`.
std::optional<std::uint64_t> whole(const boost::json::value& value, std::uint64_t max) {
  if (value.is_uint64()) {
    return value.get_uint64() <= max ? std::optional(value.get_uint64()) : std::nullopt;
  }
  if (value.is_int64()) {
    const auto n = value.get_int64();
    return n >= 0 && static_cast<std::uint64_t>(n) <= max ? std::optional(static_cast<std::uint64_t>(n)) : std::nullopt;
  }
  return std::nullopt;
}

struct RemoteJson {
  std::string game;
  std::uint32_t version = 0;
  std::string file;
  std::uint64_t size = 0;
  std::string sha256;
  std::string signature;
  std::string signature_jeux;
  std::uint64_t unpacked_bytes = 0;
};

std::optional<RemoteJson> read_remote_json(std::string_view text) {
  const auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const boost::json::object& object = parsed->get_object();
  RemoteJson out;
  auto text_of = [&](std::string_view key, std::string& to, bool required) {
    const auto* value = object.if_contains(key);
    if (value == nullptr) return !required;
    if (!value->is_string()) return false;
    to = std::string(value->get_string());
    return true;
  };
  auto number_of = [&](std::string_view key, std::uint64_t max, std::uint64_t& to, bool required) {
    const auto* value = object.if_contains(key);
    if (value == nullptr) return !required;
    const auto n = whole(*value, max);
    if (!n) return false;
    to = *n;
    return true;
  };
  std::uint64_t version = 0;
  if (!text_of("game", out.game, true) ||
      !number_of("version", std::numeric_limits<std::uint32_t>::max(), version, true) ||
      !text_of("file", out.file, true) ||
      !number_of("size", std::numeric_limits<std::uint64_t>::max(), out.size, true) ||
      !text_of("sha256", out.sha256, true) || !text_of("signature", out.signature, true) ||
      !text_of("signature_jeux", out.signature_jeux, false) ||
      !number_of("unpacked_bytes", std::numeric_limits<std::uint64_t>::max(), out.unpacked_bytes, false)) {
    return std::nullopt;
  }
  out.version = static_cast<std::uint32_t>(version);
  return out;
}

}  // namespace

std::expected<PackManifest, std::string> parse_remote_json(std::string_view game, std::string_view text) {
  if (text.size() > kManifestMaxBytes) return unreadable("trop gros");
  const auto remote = read_remote_json(text);
  if (!remote) return unreadable("JSON");
  if (remote->game != game) return unreadable("autre jeu");
  if (remote->version == 0 || remote->version > 9999) return unreadable("version");
  if (remote->file != fmt::format("{}-v{}.zip", game, remote->version)) return unreadable("nom du fichier");
  if (remote->size == 0 || remote->size > 3'221'225'472ull || remote->unpacked_bytes > 8'589'934'592ull) {
    return unreadable("taille");
  }
  const auto digest = packages::sha256_from_hex(remote->sha256);
  if (!digest) return unreadable("sha256");
  std::string_view signature = trim_white_space(remote->signature_jeux);
  if (signature.empty()) signature = trim_white_space(remote->signature);
  if (signature.empty() || signature.size() > 4096) return unreadable("signature");
  PackManifest manifest;
  manifest.file = remote->file;
  manifest.signature = std::string(signature);
  manifest.size = remote->size;
  manifest.sha256 = *digest;
  manifest.unpacked_bytes = remote->unpacked_bytes;
  manifest.version = remote->version;
  return manifest;
}

boost::asio::awaitable<std::expected<PackManifest, std::string>> fetch_pack_manifest(
    std::shared_ptr<GamePackInstaller> installer, std::string game) {
  if (!installer->pack_available(game)) co_return std::unexpected(std::string(kNotInThisVersionText));
  if (auto collab = installer->collab().manifest(game)) co_return std::move(*collab);
  const GamePackConfig& config = installer->config();
  const std::string url = file_url(config.base_url, {game, "current.json"});
  if (!is_game_pack_address(config.base_url, url)) co_return std::unexpected(std::string("adresse refusée"));

  net::HttpRequest request;
  request.url = url;
  request.headers.set("Cache-Control", "no-cache");
  request.check_address = public_peer_check(config.loopback_peers_for_testing);
  request.max_response_bytes = kManifestMaxBytes + 1;
  request.total_timeout = config.timings.request_timeout;
  auto reply = co_await installer->client().async_perform(std::move(request), installer->blocking_pool());
  if (!reply) {
    const net::HttpError& error = reply.error();
    if (error.kind == net::HttpErrorKind::too_large) co_return unreadable("trop gros");
    if (error.partial_body) co_return std::unexpected(std::string("réponse coupée"));
    if (error.kind == net::HttpErrorKind::connect && !error.address_refused) {
      co_return std::unexpected(std::string(kServiceUnreachableText));
    }
    co_return std::unexpected(std::string("erreur réseau"));
  }
  if (reply->status == 404) co_return std::unexpected(std::string("ce jeu n'est pas encore publié"));
  if (reply->status != 200) co_return std::unexpected(fmt::format("serveur indisponible (HTTP {})", reply->status));
  co_return parse_remote_json(game, reply->body);
}

}  // namespace trovalen::game_packs
