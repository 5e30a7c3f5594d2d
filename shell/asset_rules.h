// Rules shared by the build step that embeds the interface files and by the shell that serves
// them: the content type of each file, and the content-security policy of the pages (which goes
// into a <meta> tag of each page, since the engine cannot add headers to the app scheme's
// replies).
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {

// The content type served for a key, by its extension; "application/octet-stream" when unknown.
[[nodiscard]] std::string_view content_type_for(std::string_view key);

// Whether a file's bytes are compressed already (pictures, WOFF2 fonts): the build step spends
// less effort compressing them again.
[[nodiscard]] bool already_compressed(std::string_view key);

// The live platform's image hosts: their images load over https from any subdomain.
inline constexpr std::array<std::string_view, 5> kImageHostDomains = {
    "tiktokcdn.com", "tiktokcdn-us.com", "tiktokcdn-eu.com", "ibyteimg.com", "byteimg.com"};

// The policy of every interface page; `script_hashes` (each "'sha256-...'") follow "'self'" in
// script-src. Pages reach the back end through the shell's bridge, which needs no network
// access, so connect-src admits nothing; frames may show the local overlay server only.
[[nodiscard]] std::string content_security_policy(const std::vector<std::string>& script_hashes);

// The page with the policy's <meta> tag inserted right after its <head> tag, so that it applies
// before any script or style sheet; an error when the page has no <head> tag.
[[nodiscard]] std::expected<std::string, std::string> with_policy_meta(std::string_view html, std::string_view policy);

}  // namespace trovalen::shell
