// The online manifest of a pack ("current.json" on the game-pack service, or the download entry of
// a collaborator's game in the catalogue): its reading into a PackManifest and its fetching.
#pragma once

#include "game_packs/installer.h"
#include "game_packs/records.h"

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::game_packs {

// The longest manifest text.
inline constexpr std::size_t kManifestMaxBytes = 16'384;
// The fetch's failure when no connection to the service can be made.
inline constexpr std::string_view kServiceUnreachableText = "serveur injoignable (Internet ?)";

// Reads a manifest for `game`: a failure "version en ligne illisible (<reason>)", the reason one of
// "trop gros", "JSON", "autre jeu", "version", "nom du fichier", "taille", "sha256", "signature".
[[nodiscard]] std::expected<PackManifest, std::string> parse_remote_json(std::string_view game, std::string_view text);

// The manifest of `game`: a registered collaborator's from the catalogue (never for a fixed
// game-pack id), else "current.json" of the service. The failure is a French text.
[[nodiscard]] boost::asio::awaitable<std::expected<PackManifest, std::string>> fetch_pack_manifest(
    std::shared_ptr<GamePackInstaller> installer, std::string game);

}  // namespace trovalen::game_packs
