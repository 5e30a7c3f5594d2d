// The one builder of the webcast client's HTTP requests and of its WebSocket address: start from
// the client settings' parameters, headers, cookies and time limit, set the address, add or
// replace parameters, then render the full address or build the GET request.
#pragma once

#include "net/http_client.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace castwell::http {

// A text-to-text map with no defined order; a key appears once and compares exactly.
using TextMap = std::unordered_map<std::string, std::string>;

// The 7 default request headers (Referer and Origin name the TikTok site).
TextMap default_webcast_headers();

// The 32 default query parameters.
TextMap default_webcast_params();

// One request being put together. The builder owns copies of everything it holds.
struct WebcastRequest {
  std::string url;  // the address without the parameters
  TextMap params;
  TextMap headers;
  TextMap cookies;
  std::chrono::milliseconds timeout{3000};

  // Replaces the address.
  WebcastRequest& with_url(std::string address);
  // Sets one parameter, replacing a parameter of the same name.
  WebcastRequest& with_param(std::string_view name, std::string_view value);
  // with_param for every entry.
  WebcastRequest& with_params(const TextMap& entries);

  // The address, then "?" and the parameters as name=value joined by "&" (names as they are,
  // values percent-encoded); the address alone when there are no parameters.
  [[nodiscard]] std::string full_url() const;
};

// A value with every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" written as "%XX".
std::string percent_encode(std::string_view value);

// A GET request ready to send, or why it cannot be sent (an address that is not absolute, a
// header name that is no HTTP token, a header or cookie value with a control character).
struct PreparedRequest {
  trovalen::net::HttpRequest request;
  std::chrono::milliseconds timeout{0};
  std::optional<std::string> error;
};

// The GET request for full_url() with the headers and, when there are cookies, one Cookie header
// of name=value pairs joined by "; ". A refused request is not an exception: it fails when sent.
PreparedRequest build_http_request(const WebcastRequest& request);

}  // namespace castwell::http
