// The short French text of a failed download (gift pictures, effect animations).
#pragma once

#include "net/http_client.h"

#include <string>

namespace trovalen::bridges {

// "délai dépassé", or "téléchargement échoué (…)" with the cause in French (net::request_failure_text).
[[nodiscard]] std::string http_error_text(const net::HttpError& error);

}  // namespace trovalen::bridges
