#include "net/url_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace trovalen::net {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string value(text);
  curl_free(text);
  return value;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

int to_port(const std::optional<std::string>& text) {
  int port = 0;
  if (text) {
    std::from_chars(text->data(), text->data() + text->size(), port);
  }
  return port;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) {
    return std::nullopt;
  }
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  auto whole = get_part(handle.get(), CURLUPART_URL);
  auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
  auto host = get_part(handle.get(), CURLUPART_HOST);
  if (!whole || !scheme) {
    return std::nullopt;
  }
  parts.url = std::move(*whole);
  parts.scheme = lower(std::move(*scheme));
  parts.host = host ? lower(std::move(*host)) : std::string();
  parts.port = to_port(get_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
  parts.explicit_port = get_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).has_value();
  parts.has_credentials =
      get_part(handle.get(), CURLUPART_USER).has_value() || get_part(handle.get(), CURLUPART_PASSWORD).has_value();
  return parts;
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  UrlHandle handle(curl_url());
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
  return get_part(handle.get(), CURLUPART_URL);
}

}  // namespace trovalen::net
