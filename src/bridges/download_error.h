// The short French text of a failed download (gift pictures, effect animations).
#pragma once

#include "net/http_client.h"

#include <string>

namespace trovalen::bridges {

// "délai dépassé", "redirection refusée (…)" or "téléchargement échoué (…)" with the client's text.
[[nodiscard]] std::string http_error_text(const net::HttpError& error);

}  // namespace trovalen::bridges
