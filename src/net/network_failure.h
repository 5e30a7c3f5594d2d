// Why a request got no answer at all, told apart from a server that answered: the kind that the
// module showing such a failure words for the streamer (a French sentence per kind), and the key
// under which it reaches the pages.
#pragma once

#include <optional>
#include <string_view>

namespace trovalen::net {

struct HttpError;

enum class NetworkFailure {
  offline,      // the server's name did not resolve: most often no internet at all
  unreachable,  // the name resolved, but no connection could be opened (refused, no route)
  timeout,      // the server stayed silent past the time-out
  tls,          // the secure connection failed (a certificate refused, an intercepting program)
};

// The kind of a failed request that never got an answer; nothing when the server answered (a
// response too large, a refused redirect), when the request was refused before it went out (a
// scheme, an address check) or cancelled, or for any other failure.
[[nodiscard]] std::optional<NetworkFailure> network_failure(const HttpError& error);

// "offline", "unreachable", "timeout", "tls".
[[nodiscard]] std::string_view network_failure_key(NetworkFailure failure);

}  // namespace trovalen::net
