#include "game_packs/collab_refresh.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "game_packs/addresses.h"
#include "game_packs/build_settings.h"
#include "game_packs/collab_games.h"
#include "game_packs/collab_index.h"
#include "game_packs/pack_ids.h"
#include "net/http_clients.h"
#include "packages/digests.h"
#include "packages/folder_tree.h"
#include "packages/package_check.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace trovalen::game_packs {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto collab_refresh_log = logging::logger<"trovalen_app::mods::collab">;

using Update = std::expected<bool, std::string>;

struct Courant {
  std::string index;
  std::string signature;
};

std::optional<Courant> read_courant(std::string_view text) {
  const auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::nullopt;
  if (const auto* object = parsed->if_object()) {
    const auto* index = object->if_contains("index");
    const auto* signature = object->if_contains("signature");
    if (index == nullptr || signature == nullptr || !index->is_string() || !signature->is_string()) {
      return std::nullopt;
    }
    return Courant{std::string(index->get_string()), std::string(signature->get_string())};
  }
  if (const auto* array = parsed->if_array();
      array != nullptr && array->size() == 2 && (*array)[0].is_string() && (*array)[1].is_string()) {
    return Courant{std::string((*array)[0].get_string()), std::string((*array)[1].get_string())};
  }
  return std::nullopt;
}

std::string signature_text(packages::CheckFailureKind kind) {
  switch (kind) {
    case packages::CheckFailureKind::bad_key: return "clé de vérification illisible";
    case packages::CheckFailureKind::bad_signature: return "signature illisible";
    case packages::CheckFailureKind::wrong_file: return "signature d'un autre fichier : refusée";
    default: return "signature du catalogue invalide : refusé";
  }
}

// Whether every card the index names is in the folder with its digest.
bool cards_complete(const fs::path& folder, std::string_view index_text) {
  for (const auto& [game, digest] : card_digests(index_text)) {
    const auto bytes = files::read_file_prefix(folder / "cartes" / (game + ".webp"), kCardMaxBytes + 1);
    if (!bytes || packages::sha256_hex(*bytes) != digest) return false;
  }
  return true;
}

std::optional<std::string> write_file_text(const fs::path& path, std::string_view bytes) {
  if (auto written = files::write_file(path, bytes); !written) return written.error().detail;
  return std::nullopt;
}

}  // namespace

std::expected<CheckedCourant, std::string> check_courant(std::string_view key_text, std::string_view body) {
  auto courant = read_courant(body);
  if (!courant) return std::unexpected(std::string("catalogue illisible"));
  if (auto signed_ok = packages::check_signed_bytes(key_text, courant->signature, courant->index, "index.json");
      !signed_ok) {
    return std::unexpected(signature_text(signed_ok.error().kind));
  }
  if (courant->index.size() > kIndexMaxBytes) return std::unexpected(std::string("index trop gros"));
  auto index = parse_index(courant->index);
  if (!index) return std::unexpected(std::string("index illisible"));
  if (index->format != 1) return std::unexpected(fmt::format("format {} inconnu (app trop ancienne ?)", index->format));
  return CheckedCourant{std::move(courant->index), std::move(*index)};
}

bool catalogue_configured(const CatalogueService& service) {
  return !service.base_url.empty() && !service.key_text.empty();
}

CatalogueService catalogue_service(const GamePackConfig& config) {
  CatalogueService service;
  service.base_url = std::string(build_settings::kCatalogueUrl);
  service.key_text = config.collab_keys.size() > 1 ? config.collab_keys[1] : std::string();
  service.client = net::app_client_options("TrovalenZEZA-games", 15s, 0ms, net::RedirectPolicy::follow(10));
  service.client.http1_only = true;
  return service;
}

boost::asio::awaitable<std::expected<std::string, std::string>> fetch_catalogue_file(
    const net::HttpClient& client, std::string url, std::uint64_t limit, std::chrono::milliseconds timeout,
    boost::asio::any_io_executor pool) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.headers.set("Cache-Control", "no-cache");
  request.total_timeout = timeout;
  request.max_response_bytes = limit;
  auto reply = co_await client.async_perform(std::move(request), std::move(pool));
  if (!reply) {
    const net::HttpError& error = reply.error();
    if (error.kind == net::HttpErrorKind::too_large) co_return std::unexpected(std::string("réponse trop grosse"));
    if (error.partial_body && error.status == 200) co_return std::unexpected(std::string("réponse coupée"));
    if (error.kind == net::HttpErrorKind::connect) {
      co_return std::unexpected(std::string("serveur injoignable (Internet ?)"));
    }
    co_return std::unexpected(std::string("erreur réseau"));
  }
  if (reply->status != 200) co_return std::unexpected(fmt::format("HTTP {}", reply->status));
  co_return std::move(reply->body);
}

boost::asio::awaitable<Update> update_collab_catalogue(std::shared_ptr<GamePackInstaller> installer,
                                                       const CatalogueService& service, const net::HttpClient& client) {
  const fs::path folder = installer->root() / std::string(kCataloguePackId);
  const auto pool = installer->blocking_pool();
  auto courant_url = resolve_address(service.base_url, "courant.json");
  if (!courant_url) co_return std::unexpected(courant_url.error());
  auto body = co_await fetch_catalogue_file(client, *courant_url, kCourantMaxBytes, service.request_timeout, pool);
  if (!body) co_return std::unexpected(body.error());
  auto checked = check_courant(service.key_text, *body);
  if (!checked) co_return std::unexpected(checked.error());
  const std::string& index_text = checked->index_text;
  const CollabIndex* online = &checked->index;

  const auto installed = read_installed_index(folder);
  const std::uint64_t installed_number = installed ? installed->version : 0;
  if (online->version < installed_number) {
    co_return std::unexpected(fmt::format("catalogue en ligne n°{} plus ancien que celui installé (n°{}) : ignoré",
                                          online->version, installed_number));
  }
  std::error_code ec;
  // An equal number is current unless a card is missing: a card that failed at the last install
  // is fetched again instead of hiding its game until the next publication.
  if (online->version == installed_number && fs::exists(folder / "index.json", ec) &&
      cards_complete(folder, index_text)) {
    co_return false;
  }

  const fs::path staging = packages::sibling_with_suffix(folder, ".nouveau");
  (void)packages::remove_tree(staging);
  files::make_folders(staging / "cartes", ec);
  if (ec) co_return std::unexpected(fmt::format("dossier du catalogue impossible à créer ({})", files::cause_text(ec)));

  for (const auto& [game, digest] : card_digests(index_text)) {
    const std::string name = game + ".webp";
    std::string bytes;
    if (auto local = files::read_file_prefix(folder / "cartes" / name, kCardMaxBytes + 1);
        local && packages::sha256_hex(*local) == digest) {
      bytes = std::move(*local);
    } else {
      auto url = resolve_address(service.base_url, "cartes/" + name);
      if (!url) co_return std::unexpected(url.error());
      auto card = co_await fetch_catalogue_file(client, *url, kCardMaxBytes, service.request_timeout, pool);
      if (!card) {
        collab_refresh_log().warn("jeux collaborateurs : carte de {} non téléchargée ({})", game, card.error());
        continue;
      }
      if (packages::sha256_hex(*card) != digest) {
        collab_refresh_log().warn("jeux collaborateurs : carte de {} différente de son empreinte — ignorée", game);
        continue;
      }
      bytes = std::move(*card);
    }
    if (auto failed = write_file_text(staging / "cartes" / name, bytes)) co_return std::unexpected(*failed);
  }
  if (auto failed = write_file_text(staging / "index.json", index_text)) co_return std::unexpected(*failed);

  // The swap changes the catalogue folder: no pack install or uninstall may run meanwhile.
  auto guard = installer->begin_install(kCataloguePackId);
  if (!guard) co_return std::unexpected(guard.error());
  const fs::path backup = packages::sibling_with_suffix(folder, ".ancien");
  (void)packages::remove_tree(backup);
  bool moved = false;
  if (packages::entry_exists(folder)) {
    if (auto renamed = files::rename_durably(folder, backup); !renamed) {
      co_return std::unexpected(fmt::format("catalogue en place non remplaçable ({})", renamed.error().detail));
    }
    moved = true;
  }
  if (auto renamed = files::rename_durably(staging, folder); !renamed) {
    if (moved) (void)files::rename_durably(backup, folder);
    co_return std::unexpected(fmt::format("catalogue non installé ({})", renamed.error().detail));
  }
  (void)packages::remove_tree(backup);
  co_return true;
}

bool register_installed_catalogue(const CatalogueRegistration& registration) {
  const fs::path folder = registration.installer->root() / std::string(kCataloguePackId);
  const std::set<std::string, std::less<>> taken(registration.builtin_ids.begin(), registration.builtin_ids.end());
  auto games = load_collab_games(folder, taken, registration.builtin_ids, registration.installer->collab());
  return sync_collab_games(*registration.registry, std::move(games));
}

boost::asio::awaitable<void> collab_catalogue_task(CatalogueRegistration registration, CatalogueService service,
                                                   async::CancellationToken cancel) {
  if (!catalogue_configured(service)) {
    collab_refresh_log().info("jeux collaborateurs : catalogue indisponible dans cette version");
    co_return;
  }
  auto client = net::HttpClient::create(service.client);
  if (!client) {
    collab_refresh_log().error("jeux collaborateurs : client non créé ({})", client.error().message);
    co_return;
  }
  auto wait = service.first_wait;
  for (;;) {
    if (!co_await async::sleep_for(cancel, wait)) co_return;
    wait = service.interval;
    auto outcome = co_await update_collab_catalogue(registration.installer, service, *client);
    if (!outcome) {
      collab_refresh_log().info("jeux collaborateurs : catalogue non mis à jour ({})", outcome.error());
      continue;
    }
    if (!*outcome) {
      collab_refresh_log().debug("jeux collaborateurs : catalogue à jour");
      continue;
    }
    const fs::path folder = registration.installer->root() / std::string(kCataloguePackId);
    if (read_installed_index(folder) && register_installed_catalogue(registration) &&
        registration.registry->on_change) {
      registration.registry->on_change();
    }
    collab_refresh_log().info("jeux collaborateurs : catalogue mis à jour");
  }
}

}  // namespace trovalen::game_packs
