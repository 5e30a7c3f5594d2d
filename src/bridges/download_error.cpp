#include "bridges/download_error.h"

#include <fmt/format.h>

namespace trovalen::bridges {

std::string http_error_text(const net::HttpError& error) {
  switch (error.kind) {
    case net::HttpErrorKind::timeout: return "délai dépassé";
    case net::HttpErrorKind::redirect_refused:
    case net::HttpErrorKind::too_many_redirects: return fmt::format("redirection refusée ({})", error.message);
    default: break;
  }
  return fmt::format("téléchargement échoué ({})", error.message);
}

}  // namespace trovalen::bridges
