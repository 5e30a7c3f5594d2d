#include "net/network_failure.h"

#include "net/http_client.h"

namespace trovalen::net {

std::optional<NetworkFailure> network_failure(const HttpError& error) {
  switch (error.kind) {
    case HttpErrorKind::connect:
      if (error.address_refused) return std::nullopt;
      return error.connection_refused ? NetworkFailure::unreachable : NetworkFailure::offline;
    case HttpErrorKind::timeout: return NetworkFailure::timeout;
    case HttpErrorKind::tls: return NetworkFailure::tls;
    default: return std::nullopt;
  }
}

std::string request_failure_text(const HttpError& error, std::string_view unreachable) {
  // These texts are the client's own and the callers' rules' (French), never the library's.
  const bool own_text = (error.kind == HttpErrorKind::connect && error.address_refused) ||
                        error.kind == HttpErrorKind::redirect_refused ||
                        error.kind == HttpErrorKind::too_many_redirects;
  if (own_text && !error.message.empty()) return error.message;
  if (const std::optional<NetworkFailure> failure = network_failure(error)) {
    switch (*failure) {
      case NetworkFailure::offline: return "pas de connexion à internet";
      case NetworkFailure::unreachable: return std::string(unreachable);
      case NetworkFailure::timeout: return "délai dépassé";
      case NetworkFailure::tls: return "connexion sécurisée impossible";
    }
  }
  switch (error.kind) {
    case HttpErrorKind::too_large: return "réponse trop volumineuse";
    case HttpErrorKind::redirect_refused:
    case HttpErrorKind::too_many_redirects: return "redirection refusée";
    case HttpErrorKind::cancelled:
    case HttpErrorKind::stopped: return "requête annulée";
    case HttpErrorKind::scheme_refused: return "adresse refusée";
    default: break;
  }
  if (error.partial_body) return "réponse coupée";
  return "requête échouée";
}

std::string_view network_failure_key(NetworkFailure failure) {
  switch (failure) {
    case NetworkFailure::offline: return "offline";
    case NetworkFailure::unreachable: return "unreachable";
    case NetworkFailure::timeout: return "timeout";
    case NetworkFailure::tls: return "tls";
  }
  return "offline";
}

}  // namespace trovalen::net
