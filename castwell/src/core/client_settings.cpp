#include "core/client_settings.h"

#include <algorithm>

namespace castwell {

ClientSettings default_client_settings(std::string unique_id) {
  ClientSettings settings;
  settings.unique_id = std::move(unique_id);
  settings.params = http::default_webcast_params();
  settings.headers = http::default_webcast_headers();
  return settings;
}

WebcastRequest request_from_settings(const ClientSettings& settings) {
  WebcastRequest request;
  request.params = settings.params;
  request.headers = settings.headers;
  request.cookies = settings.cookies;
  request.timeout = settings.timeout;
  return request;
}

std::vector<std::pair<std::string, std::string>> webcast_http_headers(TextMap headers) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (auto& entry : headers) {
    if (std::ranges::find(protocol::kBorrowableHeaders, entry.first) != protocol::kBorrowableHeaders.end()) {
      kept.emplace_back(entry.first, std::move(entry.second));
    }
  }
  return kept;
}

}  // namespace castwell
