#include "custom_games/server_checks.h"

#include "base/text.h"
#include "custom_games/internal/text_rules.h"

#include <boost/asio/ip/address_v6.hpp>

namespace trovalen::custom_games {

std::expected<ConnectionMethod, std::string> parse_connection_method(std::string_view text) {
  const std::string lower = ascii_lower(trim_white_space(text));
  if (lower == "servertap") return ConnectionMethod::servertap;
  if (lower == "rcon") return ConnectionMethod::rcon;
  return std::unexpected(std::string("Méthode de connexion inconnue (rcon ou servertap)"));
}

namespace {

bool valid_host_part(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    boost::system::error_code ec;
    const std::string inner(host.substr(1, host.size() - 2));
    (void)boost::asio::ip::make_address_v6(inner, ec);
    return !ec;
  }
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  if (host.front() == '-' || host.front() == '.' || host.back() == '-') return false;
  return host.find("..") == std::string_view::npos;
}

}  // namespace

std::expected<std::string, std::string> check_server_address(ConnectionMethod method, std::string_view text) {
  std::string_view rest = trim_white_space(text);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string scheme;
  for (std::string_view candidate : {std::string_view("http://"), std::string_view("https://")}) {
    if (rest.size() >= candidate.size() && ascii_lower(rest.substr(0, candidate.size())) == candidate) {
      if (method == ConnectionMethod::rcon) {
        return std::unexpected(std::string("Adresse RCON invalide : indiquez seulement l'hôte (exemple : 127.0.0.1)"));
      }
      scheme = std::string(candidate);
      rest.remove_prefix(candidate.size());
      break;
    }
  }
  if (!valid_host_part(rest)) return std::unexpected(std::string("Adresse du serveur invalide (exemple : 127.0.0.1)"));
  return scheme + std::string(rest);
}

std::expected<std::optional<std::string>, std::string> check_secret(ConnectionMethod method,
                                                                    const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>();
  std::string_view secret = *text;
  if (method == ConnectionMethod::servertap) secret = trim_white_space(secret);
  if (secret.empty()) return std::optional<std::string>();
  if (secret.size() > 512) return std::unexpected(std::string("Secret trop long (512 caractères max)"));
  if (has_control_char(secret)) return std::unexpected(std::string("Secret invalide (caractère de contrôle)"));
  if (method == ConnectionMethod::servertap) {
    for (unsigned char c : secret) {
      if (c < 33 || c > 126) {
        return std::unexpected(
            std::string("Clé ServerTap invalide : caractères ASCII visibles uniquement (pas d'espace ni d'accent)"));
      }
    }
  }
  return std::optional<std::string>(std::string(secret));
}

}  // namespace trovalen::custom_games
