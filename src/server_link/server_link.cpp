#include "server_link/server_link.h"

#include "base/text.h"

#include <boost/url/grammar/parse.hpp>
#include <boost/url/rfc/ipv4_address_rule.hpp>
#include <boost/url/rfc/ipv6_address_rule.hpp>

#include <algorithm>

namespace trovalen {
namespace {

bool valid_host_part(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return boost::urls::grammar::parse(host.substr(1, host.size() - 2), boost::urls::ipv6_address_rule).has_value();
  }
  if (host.empty() || host.size() > 253) return false;
  const bool chars_ok = std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
  return chars_ok && host.front() != '-' && host.front() != '.' && host.back() != '-' &&
         host.find("..") == std::string_view::npos;
}

}  // namespace

std::string_view method_name(ConnectionMethod method) noexcept {
  return method == ConnectionMethod::servertap ? "servertap" : "rcon";
}

bool visible_ascii(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 33 && byte <= 126;
  });
}

std::expected<ConnectionMethod, std::string> parse_connection_method(std::string_view text) {
  const std::string lowered = ascii_lower(trim_white_space(text));
  if (lowered == "servertap") return ConnectionMethod::servertap;
  if (lowered == "rcon") return ConnectionMethod::rcon;
  return std::unexpected(std::string("Méthode de connexion inconnue (rcon ou servertap)"));
}

std::expected<std::string, std::string> check_server_address(ConnectionMethod method, std::string_view text) {
  std::string_view rest = trim_white_space(text);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string scheme;
  for (std::string_view candidate : {std::string_view("http://"), std::string_view("https://")}) {
    if (ascii_istarts_with(rest, candidate)) {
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
  if (method == ConnectionMethod::servertap && !visible_ascii(secret)) {
    return std::unexpected(
        std::string("Clé ServerTap invalide : caractères ASCII visibles uniquement (pas d'espace ni d'accent)"));
  }
  return std::optional<std::string>(std::string(secret));
}

bool is_loopback_server(std::string_view host) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (ascii_istarts_with(host, scheme)) host.remove_prefix(scheme.size());
  }
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string lowered = ascii_lower(host);
  if (lowered == "localhost") return true;
  if (auto v4 = boost::urls::grammar::parse(lowered, boost::urls::ipv4_address_rule)) return v4->is_loopback();
  if (lowered.size() >= 2 && lowered.front() == '[' && lowered.back() == ']') {
    lowered = lowered.substr(1, lowered.size() - 2);
  }
  auto v6 = boost::urls::grammar::parse(lowered, boost::urls::ipv6_address_rule);
  if (!v6) return false;
  if (v6->is_loopback()) return true;
  return v6->is_v4_mapped() && v6->to_bytes()[12] == 127;
}

}  // namespace trovalen
