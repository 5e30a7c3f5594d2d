// The viewer of a live event, read from the platform's user record: names and ids, the avatar,
// the fan-team and gifter levels with their badges, and the follower, super-fan, subscriber and
// moderator marks.
#pragma once

#include "core/records_user.h"
#include "gifts/image_urls.h"
#include "live_records/zeza_event.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace trovalen::tiktok {

// The live user of a user record. `identity` is the viewer-identity record of chat and gift
// messages (nullptr for other messages); the streamer's own id matters only when `owner_known`;
// badge pictures are checked through `images`. Nothing when the record names nobody (id 0, no
// nickname, no handle). Never fails.
[[nodiscard]] std::optional<ZezaUser> convert_zeza_user(const castwell::WebcastUser& user,
                                                        const castwell::ViewerStatusFlags* identity, bool owner_known,
                                                        std::int64_t owner_id, const gifts::CdnImageUrlCache& images);

// Whether a text holds a character other than the ASCII digits (false for the empty text).
[[nodiscard]] bool has_non_digit(std::string_view text) noexcept;

// Whether an image address may be shown: the platform's image address check, as a yes or no.
[[nodiscard]] bool platform_image_accepted(std::string_view url, const gifts::CdnImageUrlCache& images);

}  // namespace trovalen::tiktok
