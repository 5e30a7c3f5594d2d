#include "net/url_parts.h"

#include "base/text.h"
#include "net/curl_url.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace trovalen::net {

namespace {

int to_port(const std::optional<std::string>& text) {
  int port = 0;
  if (text) {
    std::from_chars(text->data(), text->data() + text->size(), port);
  }
  return port;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
  CurlUrlHandle handle(curl_url());
  if (!handle) {
    return std::nullopt;
  }
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  auto whole = curl_url_part(handle.get(), CURLUPART_URL);
  auto scheme = curl_url_part(handle.get(), CURLUPART_SCHEME);
  auto host = curl_url_part(handle.get(), CURLUPART_HOST);
  if (!whole || !scheme) {
    return std::nullopt;
  }
  parts.url = std::move(*whole);
  parts.scheme = ascii_lower(*scheme);
  parts.host = host ? ascii_lower(*host) : std::string();
  parts.port = to_port(curl_url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
  parts.explicit_port = curl_url_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).has_value();
  parts.has_credentials = curl_url_part(handle.get(), CURLUPART_USER).has_value() ||
                          curl_url_part(handle.get(), CURLUPART_PASSWORD).has_value();
  return parts;
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  CurlUrlHandle handle(curl_url());
  if (!handle) {
    return std::nullopt;
  }
  const std::string base_text(base);
  const std::string reference_text(reference);
  if (curl_url_set(handle.get(), CURLUPART_URL, base_text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  // A relative reference is resolved against the address already held; an absolute one replaces it.
  if (curl_url_set(handle.get(), CURLUPART_URL, reference_text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return curl_url_part(handle.get(), CURLUPART_URL);
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace trovalen::net
