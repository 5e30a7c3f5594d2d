// The signing service's protocol surface in one place: its address, the request it takes, the
// headers of its answers, the cookie defaults and the fixed query of the WebSocket address it
// signs. The WebSocket host families are the webcast client's (castwell::protocol::kHostFamilies).
#pragma once

#include "core/protocol.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace trovalen::tiktok::sign_protocol {

// The signing service's API base (https, ends with "/").
inline constexpr std::string_view kApiBase = "https://tiktok.eulerstream.com/";

// The request: GET on kRoomsPath + room id + kConnectSuffix with these query pairs, in order.
inline constexpr std::string_view kRoomsPath = "/webcast/rooms/";
inline constexpr std::string_view kConnectSuffix = "/connect";
inline constexpr std::string_view kClientKey = "client";
inline constexpr std::string_view kClientName = castwell::protocol::kSignClientName;
inline constexpr std::string_view kUserAgentKey = "user_agent";
inline constexpr std::string_view kPlatformKey = "platform";
inline constexpr std::string_view kPlatformValue = "web";
inline constexpr std::string_view kClientEnterKey = "client_enter";
inline constexpr std::string_view kClientEnterValue = "true";

// The user agent named in the request's query (no User-Agent header is sent).
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/89.0.4389.90 "
    "Safari/537.36";
inline constexpr std::string_view kUserAgentBrand = "Mozilla/";

// Request headers.
inline constexpr std::string_view kAcceptHeader = "Accept";
inline constexpr std::string_view kAcceptValue = "application/x-protobuf, application/json";
inline constexpr std::string_view kApiKeyHeader = "X-Api-Key";

// Answer headers: the platform's cookies, and the waits of a rate-limited answer.
inline constexpr std::string_view kCookiesHeader = "x-set-tt-cookie";
inline constexpr std::string_view kRetryAfterHeader = "retry-after";
inline constexpr std::string_view kRateLimitResetHeader = "ratelimit-reset";

// The data-centre cookie added when the service names none.
inline constexpr std::string_view kTargetIdcCookie = "tt-target-idc";
inline constexpr std::string_view kTargetIdcDefault = "useast1a";

// Names that are cookie attributes, not cookies (compared in ASCII lower case).
inline constexpr std::array<std::string_view, 8> kCookieAttributes = {"path",    "domain",   "secure",   "expires",
                                                                      "max-age", "samesite", "httponly", "priority"};

// The fixed query parameters of the WebSocket address, in order; `browser_version` (the user
// agent without "Mozilla/") and `room_id` (the call's room) follow them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kSocketParams = {{
    {"aid", "1988"},
    {"app_language", "en"},
    {"app_name", "tiktok_web"},
    {"browser_platform", "Win32"},
    {"browser_language", "en-US"},
    {"browser_name", "Mozilla"},
    {"browser_online", "true"},
    {"cookie_enabled", "true"},
    {"tz_name", "Europe/Paris"},
    {"device_platform", "web"},
    {"identity", "audience"},
    {"zeza_id", "12"},
    {"sup_ws_ds_opt", "1"},
    {"update_version_code", "2.0.0"},
    {"version_code", "180800"},
    {"client_enter", "1"},
    {"ws_direct", "1"},
    {"did_rule", "3"},
    {"webcast_language", "en"},
    {"screen_height", "1080"},
    {"screen_width", "1920"},
    {"heartbeat_duration", "10000"},
    {"resp_content_type", "protobuf"},
    {"history_comment_count", "6"},
}};
inline constexpr std::string_view kBrowserVersionKey = "browser_version";
inline constexpr std::string_view kRoomIdKey = castwell::protocol::kRoomIdQueryKey;
// Appended after the whole query.
inline constexpr std::string_view kTrailingVersionPair = "version_code=270000";

// Limits of the answer.
inline constexpr std::size_t kMaxAnswerBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxServiceMessageChars = 160;

}  // namespace trovalen::tiktok::sign_protocol
