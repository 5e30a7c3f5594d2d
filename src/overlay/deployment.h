// The fixed addresses of this program's overlay side, held in one place: the local link names,
// the web-view origins of the desktop shell and the picture hosts that pages may load from. The
// maker's hosted overlay site is a setting ("hosted_base_url").
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace trovalen::overlay {

inline constexpr std::uint16_t kDefaultOverlayPort = 17910;

// Public host names that lead to 127.0.0.1, in order of preference: two names whose public DNS
// records point at the loopback address, then a wildcard-DNS name carrying 127.0.0.1. The first
// is the default of the link addresses and the one written into the hosts file.
inline constexpr std::array<std::string_view, 3> kLinkHosts = {"localtest.me", "lvh.me", "127.0.0.1.nip.io"};

// The origins under which the desktop shell's web views load the interface's pages: its own
// scheme, and the http and https origins of its reserved local name.
inline constexpr std::array<std::string_view, 3> kWebViewOrigins = {"trovalen://localhost", "http://trovalen.localhost",
                                                                    "https://trovalen.localhost"};

// The header by which the desktop shell's web views show the overlay server that a request comes
// from the application itself: its pages' scheme sends no Referer to an http address, so their
// framed previews would otherwise look like frames from another site. Its value is a key made for
// each run.
inline constexpr std::string_view kAppViewHeader = "X-Trovalen-View";

// Picture hosts of the platform (five families) and the Valorant media host, for img-src.
inline constexpr std::string_view kImageSources =
    "https://*.tiktokcdn.com https://*.tiktokcdn-us.com https://*.tiktokcdn-eu.com https://*.ibytedtos.com "
    "https://*.byteimg.com https://media.valorant-api.com";

}  // namespace trovalen::overlay
