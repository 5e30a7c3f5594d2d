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
