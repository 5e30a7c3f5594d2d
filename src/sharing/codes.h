// The short texts that name things on the share server: a shared overlay's id, a scene's share
// code (typed, pasted or linked by the streamer), and the form encoding of a listing's query.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::sharing {

inline constexpr std::string_view kShareCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
// A listing's game filter goes only when 1 to 40 bytes long; its search text is cut to 60
// characters.
inline constexpr std::size_t kMaxListingGameBytes = 40;
inline constexpr std::size_t kMaxListingQueryChars = 60;

inline constexpr std::string_view kNotASceneCode = "Ce code n'est pas un code de scène (8 caractères, ex. 7K4M-Q2XA).";

// Eight characters, each 0-9 or a-f: the share server's id of a shared overlay.
[[nodiscard]] bool is_share_id(std::string_view text) noexcept;

// Eight characters of the share-code alphabet, upper case, no separator.
[[nodiscard]] bool is_share_code(std::string_view text) noexcept;

// What the streamer typed or pasted (a code with spaces or hyphens, "SCN" before it, a link whose
// path ends in "/s/<code>") as the canonical code; none when it is no share code.
[[nodiscard]] std::optional<std::string> normalize_share_code(std::string_view text);

// One value of application/x-www-form-urlencoded data: a space becomes "+", every byte outside
// the unreserved set is percent-encoded.
[[nodiscard]] std::string form_encode(std::string_view value);

// One path segment: every byte outside the unreserved set is percent-encoded.
[[nodiscard]] std::string percent_encode_segment(std::string_view value);

}  // namespace trovalen::sharing
