#include "bridges/download_error.h"

#include "net/network_failure.h"

namespace trovalen::bridges {

std::string http_error_text(const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::timeout) return "délai dépassé";
  return "téléchargement échoué (" + net::request_failure_text(error) + ")";
}

}  // namespace trovalen::bridges
