// Image addresses from the platform (viewer avatars, badges, gift pictures) are shown, stored or
// downloaded only when they lie on the platform's own image CDN over HTTPS. Two checks keep the
// program there: one for addresses put in pages and records, one for what the program itself
// downloads (redirects included).
#pragma once

#include "net/http_client.h"
#include "net/url_parts.h"

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen::gifts {

// The registrable domains of the platform's image CDN; a host is accepted when it is a
// subdomain of one of them. One ends with another, so both are listed.
inline constexpr std::array<std::string_view, 5> kImageCdnDomains = {"tiktokcdn.com", "tiktokcdn-us.com",
                                                                     "tiktokcdn-eu.com", "byteimg.com", "ibyteimg.com"};

// Whether a host is "label.<domain>" for one of the CDN domains (ASCII case ignored). A bare
// domain, ".domain" or a host with a final full stop is refused.
[[nodiscard]] bool is_tiktok_cdn_host(std::string_view host) noexcept;

// The address with its surrounding white space removed when it may be used as an image in the
// pages and records: https, 8 to 1,024 bytes of a fixed ASCII set, a CDN subdomain, no port, no
// credentials. Nothing otherwise.
[[nodiscard]] std::optional<std::string> tiktok_cdn_image_url(std::string_view text);

// tiktok_cdn_image_url with its answers remembered: the same avatars and badges come back with
// every message of a viewer, and the check parses the whole address. Each user of the check on
// the live's path keeps one, which its threads may share. At most 4,096 answers are kept (all
// forgotten when full).
class CdnImageUrlCache {
 public:
  // The same answer as tiktok_cdn_image_url.
  [[nodiscard]] std::optional<std::string> check(std::string_view text) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, bool, Hash, std::equal_to<>> answers_;
};

// Whether the program may download from an address: the parsed address to request, or the
// French reason of the refusal. With `local_test` only plain http to 127.0.0.1 is accepted
// (tests); the shipped program always passes false.
[[nodiscard]] std::expected<net::UrlParts, std::string> check_cdn_download_url(bool local_test, std::string_view text);

// The redirect rule of checked downloads: at most two redirects, each target accepted by
// check_cdn_download_url with the same `local_test`.
[[nodiscard]] net::RedirectRule download_redirect_rule(bool local_test);

}  // namespace trovalen::gifts
