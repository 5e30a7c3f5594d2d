// The platform's protocol surface in one place: hosts, paths, query keys, header names and
// values, JSON keys of the look-up answers, the signing service's request, and the method names
// of the webcast messages. Every other file of the client takes these names from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace castwell::protocol {

// ----- hosts ------------------------------------------------------------------------------------

// The TikTok site's root address (https, no trailing slash).
inline constexpr std::string_view kSiteRoot = "https://www.tiktok.com";
// The TikTok webcast API base; its path is "/webcast/".
inline constexpr std::string_view kWebcastApiBase = "https://webcast.tiktok.com/webcast/";
// The signing service's endpoint for the client's own signing request.
inline constexpr std::string_view kSignEndpoint = "https://tiktok.eulerstream.com/webcast/sign_url";

// The placeholder host of the default `authority` header and the placeholder page of the default
// `referer` and `root_referer` query parameters.
inline constexpr std::string_view kPlaceholderHost = "www.tiktok.com";
inline constexpr std::string_view kPlaceholderPage = "https://www.tiktok.com/";

// The domains whose subdomains may serve the signed fetch address and the WebSocket: TikTok's
// main web domain, its second domain and the signing service's own domain.
inline constexpr std::array<std::string_view, 3> kHostFamilies = {"tiktok.com", "tiktokv.com", "eulerstream.com"};

// ----- frames -----------------------------------------------------------------------------------

// The payload encoding and types of the frames the client sends, and the entry payload's values.
inline constexpr std::string_view kFrameEncodingPb = "pb";
inline constexpr std::string_view kFrameTypeHeartbeat = "hb";
inline constexpr std::string_view kFrameTypeEnterRoom = "im_enter_room";
inline constexpr std::string_view kFrameTypeAck = "ack";
inline constexpr std::int64_t kEnterRoomZezaId = 12;
inline constexpr std::string_view kEnterRoomIdentity = "audience";
inline constexpr std::string_view kEnterRoomString9 = "0";
// The query parameter of the WebSocket address that carries the room number.
inline constexpr std::string_view kRoomIdQueryKey = "room_id";

// ----- look-ups ---------------------------------------------------------------------------------

// The user look-up: site root + "/" + this path.
inline constexpr std::string_view kUserLookupPath = "api-zeza/user/room";
inline constexpr std::string_view kUniqueIdKey = "uniqueId";
inline constexpr std::string_view kSourceTypeKey = "sourceType";
inline constexpr std::string_view kSourceTypeValue = "54";

// The room look-up and the fetch address: webcast API base + these paths.
inline constexpr std::string_view kRoomInfoPath = "room/info";
inline constexpr std::string_view kFetchPath = "im/fetch";

// Query keys shared by the room look-up, the fetch address and the WebSocket address.
inline constexpr std::string_view kRoomIdKey = "room_id";
inline constexpr std::string_view kCursorKey = "cursor";
inline constexpr std::string_view kInternalExtKey = "internal_ext";
inline constexpr std::string_view kRespContentTypeKey = "resp_content_type";
inline constexpr std::string_view kRespContentTypeValue = "protobuf";

// JSON keys and values of the user look-up answer.
inline constexpr std::string_view kJsonMessage = "message";
inline constexpr std::string_view kJsonData = "data";
inline constexpr std::string_view kJsonUser = "user";
inline constexpr std::string_view kJsonRoomId = "roomId";
inline constexpr std::string_view kJsonStatus = "status";
inline constexpr std::string_view kJsonZezaRoom = "zezaRoom";
inline constexpr std::string_view kJsonStartTime = "startTime";
inline constexpr std::string_view kMessageUserNotFound = "user_not_found";
inline constexpr std::string_view kMessageParamsError = "params_error";

// JSON keys of the room look-up answer (`data` and `status` as above).
inline constexpr std::string_view kJsonTitle = "title";
inline constexpr std::string_view kJsonUserCount = "user_count";
inline constexpr std::string_view kJsonStats = "stats";
inline constexpr std::string_view kJsonLikeCount = "like_count";
inline constexpr std::string_view kJsonTotalUser = "total_user";

// Status numbers of the two answers.
inline constexpr long long kUserStatusZeza = 2;
inline constexpr long long kUserStatus3 = 3;
inline constexpr long long kUserStatusOffline = 4;
inline constexpr long long kRoomStatusOnline = 2;
inline constexpr long long kRoomStatusOffline = 4;

// ----- the client's own signing request ---------------------------------------------------------

inline constexpr std::string_view kSignClientKey = "client";
// The client name sent to the signing service.
inline constexpr std::string_view kSignClientName = "castwell-client";
inline constexpr std::string_view kSignUucKey = "uuc";
inline constexpr std::string_view kSignUucValue = "1";
inline constexpr std::string_view kSignUrlKey = "url";
inline constexpr std::string_view kSignApiKeyKey = "apiKey";
// JSON keys of the signing answer.
inline constexpr std::string_view kJsonSignedUrl = "signedUrl";
inline constexpr std::string_view kJsonSignUserAgent = "User-Agent";

// The header of the first fetch's answer that carries the cookies for the WebSocket.
inline constexpr std::string_view kSetCookieHeader = "set-cookie";

// ----- default request headers and query parameters ---------------------------------------------

inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.63 "
    "Safari/537.36";
inline constexpr std::string_view kAcceptValue = "text/html,application/json,application/protobuf";
inline constexpr std::string_view kCacheControlValue = "max-age=0";

inline constexpr std::string_view kAuthorityHeader = "authority";
inline constexpr std::string_view kCacheControlHeader = "Cache-Control";
inline constexpr std::string_view kAcceptHeader = "Accept";
inline constexpr std::string_view kUserAgentHeader = "User-Agent";
inline constexpr std::string_view kRefererHeader = "Referer";
inline constexpr std::string_view kOriginHeader = "Origin";
inline constexpr std::string_view kAcceptLanguageHeader = "Accept-Language";
inline constexpr std::string_view kCookieHeader = "Cookie";

// The headers that another module may borrow from the client's defaults.
inline constexpr std::array<std::string_view, 4> kBorrowableHeaders = {kOriginHeader, kRefererHeader, kUserAgentHeader,
                                                                       kAcceptLanguageHeader};

// The default query parameters, except `browser_version` (the default user agent without its
// leading "Mozilla/"), `referer` and `root_referer` (the placeholder page).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kDefaultParams = {{
    {"aid", "1988"},
    {"app_language", "en-US"},
    {"app_name", "tiktok_web"},
    {"browser_language", "en"},
    {"browser_name", "Mozilla"},
    {"browser_online", "true"},
    {"browser_platform", "Win32"},
    {"cookie_enabled", "true"},
    {"cursor", ""},
    {"internal_ext", ""},
    {"device_platform", "web"},
    {"focus_state", "true"},
    {"from_page", "user"},
    {"history_len", "4"},
    {"is_fullscreen", "false"},
    {"is_page_visible", "true"},
    {"did_rule", "3"},
    {"fetch_rule", "1"},
    {"identity", "audience"},
    {"last_rtt", "0"},
    {"zeza_id", "12"},
    {"resp_content_type", "protobuf"},
    {"screen_height", "1152"},
    {"screen_width", "2048"},
    {"tz_name", "Europe/Berlin"},
    {"msToken", ""},
    {"version_code", "180800"},
    {"webcast_sdk_version", "1.3.0"},
    {"update_version_code", "1.3.0"},
}};
inline constexpr std::string_view kBrowserVersionKey = "browser_version";
inline constexpr std::string_view kRefererKey = "referer";
inline constexpr std::string_view kRootRefererKey = "root_referer";
inline constexpr std::string_view kDefaultAcceptLanguage = "en-US,en; q=0.9";
inline constexpr std::string_view kDefaultLanguage = "en-US";

// ----- the WebSocket upgrade request ------------------------------------------------------------

// The headers appended to the upgrade request, in order (names as sent, in lower case). Host,
// Referer, Origin and Cookie take their values from the connection; the others are fixed.
inline constexpr std::string_view kWsHostHeader = "host";
inline constexpr std::string_view kWsUpgradeHeader = "upgrade";
inline constexpr std::string_view kWsUpgradeValue = "websocket";
inline constexpr std::string_view kWsConnectionHeader = "connection";
inline constexpr std::string_view kWsConnectionValue = "keep-alive";
inline constexpr std::string_view kWsCacheControlHeader = "cache-control";
inline constexpr std::string_view kWsAcceptHeader = "accept";
inline constexpr std::string_view kWsKeyHeader = "sec-websocket-key";
// A fixed text, the same on every connection (the WebSocket client adds its own generated key
// before it).
inline constexpr std::string_view kWsKeyValue = "cwk";
inline constexpr std::string_view kWsUserAgentHeader = "user-agent";
inline constexpr std::string_view kWsUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/89.0.4389.90 "
    "Safari/537.36";
inline constexpr std::string_view kWsRefererHeader = "referer";
inline constexpr std::string_view kWsOriginHeader = "origin";
inline constexpr std::string_view kWsAcceptLanguageHeader = "accept-language";
inline constexpr std::string_view kWsAcceptLanguage = "en-US,en;q=0.9";
inline constexpr std::string_view kWsAcceptEncodingHeader = "accept-encoding";
inline constexpr std::string_view kWsAcceptEncoding = "gzip, deflate";
inline constexpr std::string_view kWsCookieHeader = "cookie";
inline constexpr std::string_view kWsVersionHeader = "sec-websocket-version";
inline constexpr std::string_view kWsVersionValue = "13";

// ----- method names of the webcast messages -----------------------------------------------------

inline constexpr std::string_view kMethodLike = "WebcastLikeMessage";
inline constexpr std::string_view kMethodQuestionNew = "WebcastQuestionNewMessage";
inline constexpr std::string_view kMethodLinkMicBattlePunishFinish = "WebcastLinkMicBattlePunishFinish";
inline constexpr std::string_view kMethodRankUpdate = "WebcastRankUpdateMessage";
inline constexpr std::string_view kMethodLinkMicFanTicketMethod = "WebcastLinkMicFanTicketMethod";
inline constexpr std::string_view kMethodZezaIntro = "WebcastZezaIntroMessage";
inline constexpr std::string_view kMethodMember = "WebcastMemberMessage";
inline constexpr std::string_view kMethodChat = "WebcastChatMessage";
inline constexpr std::string_view kMethodLinkMicArmies = "WebcastLinkMicArmies";
inline constexpr std::string_view kMethodLinkLayer = "WebcastLinkLayerMessage";
inline constexpr std::string_view kMethodResponse = "WebcastResponse";
inline constexpr std::string_view kMethodPushFrame = "WebcastPushFrame";
inline constexpr std::string_view kMethodRankText = "WebcastRankTextMessage";
inline constexpr std::string_view kMethodSystem = "WebcastSystemMessage";
inline constexpr std::string_view kMethodLinkmicBattleTask = "WebcastLinkmicBattleTaskMessage";
inline constexpr std::string_view kMethodGift = "WebcastGiftMessage";
inline constexpr std::string_view kMethodInRoomBanner = "WebcastInRoomBannerMessage";
inline constexpr std::string_view kMethodMsgDetect = "WebcastMsgDetectMessage";
inline constexpr std::string_view kMethodControl = "WebcastControlMessage";
inline constexpr std::string_view kMethodLinkMicMethod = "WebcastLinkMicMethod";
inline constexpr std::string_view kMethodGoalUpdate = "WebcastGoalUpdateMessage";
inline constexpr std::string_view kMethodCaption = "WebcastCaptionMessage";
inline constexpr std::string_view kMethodHourlyRank = "WebcastHourlyRankMessage";
inline constexpr std::string_view kMethodBarrage = "WebcastBarrageMessage";
inline constexpr std::string_view kMethodSubNotify = "WebcastSubNotifyMessage";
inline constexpr std::string_view kMethodRoomVerify = "RoomVerifyMessage";
inline constexpr std::string_view kMethodSocial = "WebcastSocialMessage";
inline constexpr std::string_view kMethodEmoteChat = "WebcastEmoteChatMessage";
inline constexpr std::string_view kMethodPoll = "WebcastPollMessage";
inline constexpr std::string_view kMethodRoomPin = "WebcastRoomPinMessage";
inline constexpr std::string_view kMethodRoom = "WebcastRoomMessage";
inline constexpr std::string_view kMethodEnvelope = "WebcastEnvelopeMessage";
inline constexpr std::string_view kMethodImDelete = "WebcastImDeleteMessage";
inline constexpr std::string_view kMethodRoomUserSeq = "WebcastRoomUserSeqMessage";
inline constexpr std::string_view kMethodUnauthorizedMember = "WebcastUnauthorizedMemberMessage";
inline constexpr std::string_view kMethodOecZezaShopping = "WebcastOecZezaShoppingMessage";
inline constexpr std::string_view kMethodLink = "WebcastLinkMessage";
inline constexpr std::string_view kMethodLinkMicBattle = "WebcastLinkMicBattle";

}  // namespace castwell::protocol
