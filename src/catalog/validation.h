// The checks every catalogue entry passes before anything uses it: games reached only on the
// local machine, meaningful placeholders, installable own games, writable mod settings. The
// first rule that fails gives the one message, meant for the catalogue's author.
#pragma once

#include "catalog/records.h"

#include <optional>
#include <string>
#include <string_view>

namespace trovalen::catalog {

// Nothing when the entry is accepted, else the message of the first rule it breaks (English,
// beginning with the game id, except the web hook address refusal and the French texts of pause
// lines and settings templates).
[[nodiscard]] std::optional<std::string> validate_catalog(const GameCatalog& catalog);

// The checks of one action parameter (bounds, choices, default); nothing when it passes.
[[nodiscard]] std::optional<std::string> check_param_def(const ParamDef& param);

// The checks of a settings block and its settings; nothing when it passes.
[[nodiscard]] std::optional<std::string> validate_settings(std::string_view game, GameTransport transport,
                                                           const SettingsDef& settings);

// Whether a text is an acceptable mod base address: http on localhost or 127.0.0.1, any port,
// no user, no path beyond "/", no query, no fragment.
[[nodiscard]] bool is_loopback_host(std::string_view url);

// A route on the mod's server: 2 to 200 bytes, leading "/", none of space # % ? \ { } or a
// control character, no part ".", ".." or "debug" in any case.
[[nodiscard]] bool is_valid_route(std::string_view route);

// The placeholders viewers' events fill for a transport.
[[nodiscard]] bool is_viewer_placeholder(GameTransport transport, std::string_view name);

}  // namespace trovalen::catalog
