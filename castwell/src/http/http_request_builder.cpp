#include "http/http_request_builder.h"

#include "core/protocol.h"
#include "net/url_parts.h"

#include <fmt/format.h>

#include <algorithm>

namespace castwell::http {

namespace p = protocol;

TextMap default_webcast_headers() {
  return TextMap{
      {std::string(p::kAuthorityHeader), std::string(p::kPlaceholderHost)},
      {std::string(p::kCacheControlHeader), std::string(p::kCacheControlValue)},
      {std::string(p::kAcceptHeader), std::string(p::kAcceptValue)},
      {std::string(p::kUserAgentHeader), std::string(p::kDefaultUserAgent)},
      {std::string(p::kRefererHeader), fmt::format("{}/", p::kSiteRoot)},
      {std::string(p::kOriginHeader), std::string(p::kSiteRoot)},
      {std::string(p::kAcceptLanguageHeader), std::string(p::kDefaultAcceptLanguage)},
  };
}

TextMap default_webcast_params() {
  TextMap params;
  params.reserve(p::kDefaultParams.size() + 3);
  for (const auto& [name, value] : p::kDefaultParams) {
    params.emplace(name, value);
  }
  constexpr std::string_view kMozillaPrefix = "Mozilla/";
  params.emplace(p::kBrowserVersionKey, p::kDefaultUserAgent.substr(kMozillaPrefix.size()));
  params.emplace(p::kRefererKey, p::kPlaceholderPage);
  params.emplace(p::kRootRefererKey, p::kPlaceholderPage);
  return params;
}

WebcastRequest& WebcastRequest::with_url(std::string address) {
  url = std::move(address);
  return *this;
}

WebcastRequest& WebcastRequest::with_param(std::string_view name, std::string_view value) {
  params.insert_or_assign(std::string(name), std::string(value));
  return *this;
}

WebcastRequest& WebcastRequest::with_params(const TextMap& entries) {
  for (const auto& [name, value] : entries) {
    with_param(name, value);
  }
  return *this;
}

std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

std::string WebcastRequest::full_url() const {
  if (params.empty()) {
    return url;
  }
  std::string out = url;
  out.push_back('?');
  bool first = true;
  for (const auto& [name, value] : params) {
    if (!first) {
      out.push_back('&');
    }
    first = false;
    out += name;
    out.push_back('=');
    out += percent_encode(value);
  }
  return out;
}

namespace {

bool is_token(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  return std::ranges::all_of(name, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// A byte below 0x20 other than tab, or 0x7F, would end the header line or corrupt it.
bool is_field_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

}  // namespace

PreparedRequest build_http_request(const WebcastRequest& request) {
  PreparedRequest out;
  out.timeout = request.timeout;
  out.request.method = "GET";
  out.request.url = request.full_url();
  if (!trovalen::net::parse_url(out.request.url)) {
    out.error = "not an absolute address";
    return out;
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) {
      out.error = "invalid header name";
      return out;
    }
    if (!is_field_value(value)) {
      out.error = "invalid header value";
      return out;
    }
    out.request.headers.add(name, value);
  }
  if (!request.cookies.empty()) {
    std::string cookie;
    for (const auto& [name, value] : request.cookies) {
      if (!cookie.empty()) {
        cookie += "; ";
      }
      cookie += name;
      cookie += '=';
      cookie += value;
    }
    if (!is_field_value(cookie)) {
      out.error = "invalid cookie";
      return out;
    }
    out.request.headers.add(std::string(protocol::kCookieHeader), std::move(cookie));
  }
  return out;
}

}  // namespace castwell::http
