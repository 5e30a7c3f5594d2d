// The local HTTP exchange with a game's mod: one request to the mod at 127.0.0.1 on the port of
// the catalogue's base address, with short limits so that the pages never wait long for a game
// that is not running, and the filling of a json-format write's body template.
#pragma once

#include "catalog/records.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::mod_settings {

using catalog::Json;

// What a mod said back: every status counts, redirections and errors included.
struct ModAnswer {
  std::uint16_t status = 0;
  std::string body;  // decoded by the charset the answer names, UTF-8 when none
};

// A mod answer, or the failure text the streamer sees.
using ModResult = std::expected<ModAnswer, std::string>;

inline constexpr std::string_view kModAddressRefused = "Adresse du mod refusée.";
inline constexpr std::string_view kStartTheGame = "Lance le jeu pour régler.";

// The limits of one exchange: establishing the connection, and the whole exchange to the end of
// the answer's body.
struct ModRequestLimits {
  std::chrono::milliseconds connect{1000};
  std::chrono::milliseconds total{2500};
};

// Sends `method` `path` (beginning with "/") with an optional JSON body to the entry's mod. The
// base address must be a loopback http address ("Adresse du mod refusée." otherwise, nothing
// sent); the request goes to 127.0.0.1 on its port (80 when it names none), with the Host header
// of the base address, no proxy, no redirect followed, a new connection each time. A connection
// that cannot be made and a time-out before the answer's head give "Lance le jeu pour régler.";
// other failures the HTTP client's description. The transfer runs on `pool`.
boost::asio::awaitable<ModResult> send_mod_request(const catalog::GameCatalog& entry, std::string method,
                                                   std::string path, std::optional<Json> body,
                                                   boost::asio::any_io_executor pool, ModRequestLimits limits = {});

// The body template with "{key}" strings and member names replaced by the wire name and "{value}"
// strings by the value itself; members ordered by name bytes, a later duplicate name winning.
[[nodiscard]] Json fill_body_template(const Json& body_template, std::string_view wire_name, const Json& value);

// The body's bytes as UTF-8 text, decoded by the charset that the Content-Type names (WHATWG
// labels; UTF-8 when it names none or one not known); bytes that do not decode become U+FFFD.
[[nodiscard]] std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace trovalen::mod_settings
