// Why a request got no answer at all, told apart from a server that answered: the kind that the
// module showing such a failure words for the streamer (a French sentence per kind), the key
// under which it reaches the pages, and the plain French cause most modules show.
#pragma once

#include <optional>
#include <string>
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

// What went wrong with a failed request, in the streamer's words: a cause in lower case, to follow
// « : » in a sentence of the module that shows it ("pas de connexion à internet", `unreachable`,
// "délai dépassé", "connexion sécurisée impossible", "réponse trop volumineuse", "redirection
// refusée", "requête annulée", "adresse refusée", else "requête échouée"). Never the transfer
// library's own text, which is English and names the host ("Could not resolve host: …"): that one
// is for the log. An address check's refusal and a redirect policy's are the client's and the
// caller's own French texts ("trop de redirections"), and are kept.
[[nodiscard]] std::string request_failure_text(const HttpError& error,
                                               std::string_view unreachable = "serveur injoignable");

}  // namespace trovalen::net
