// For the adapter's tests: small builders of webcast users, badges and messages.
#pragma once

#include "core/records_user.h"
#include "core/test_bytes.h"
#include "core/webcast_event.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tiktok::testing {

namespace cw = castwell;

// The streamer's user id.
inline constexpr std::int64_t kOwner = 777;

// An image address on the platform's CDN.
inline std::string cdn(std::string_view file) { return "https://p16-webcast.tiktokcdn.com/img/" + std::string(file); }

inline cw::WebcastBadge badge_of_scene(std::uint64_t scene) {
  cw::WebcastBadge badge;
  badge.unknown.at(3).varints.push_back(scene);
  return badge;
}

// The level record (field 12) with the level text in its field 5.
inline cw::WebcastBadge& with_level_text(cw::WebcastBadge& badge, std::string_view text) {
  badge.unknown.at(12).lens.push_back(cw::testing::Fields().len(5, text).bytes);
  return badge;
}

inline cw::WebcastBadge image_badge(std::uint64_t scene, std::vector<std::string> urls) {
  cw::WebcastBadge badge = badge_of_scene(scene);
  badge.image_part.emplace().image_2.emplace().url_list = std::move(urls);
  return badge;
}

inline cw::WebcastBadge text_badge(std::uint64_t scene, std::string text) {
  cw::WebcastBadge badge = badge_of_scene(scene);
  badge.text_part.emplace().string_3 = std::move(text);
  return badge;
}

inline cw::WebcastBadge combined_badge(std::uint64_t scene, std::vector<std::string> urls, std::string text,
                                       std::string colour) {
  cw::WebcastBadge badge = badge_of_scene(scene);
  cw::BadgeComposite& combined = badge.composite_part.emplace();
  combined.image_2.emplace().url_list = std::move(urls);
  combined.string_4 = std::move(text);
  combined.record_11.emplace().string_2 = std::move(colour);
  return badge;
}

inline cw::WebcastUser user(std::int64_t id, std::string nickname, std::string handle = {}) {
  cw::WebcastUser u;
  u.user_id = id;
  u.nickname = std::move(nickname);
  u.handle = std::move(handle);
  return u;
}

// A fan-club membership of the streamer `owner`.
inline cw::UserTeamData& club(cw::WebcastUser& u, std::int64_t owner, std::int32_t level, std::string name,
                              std::int32_t status = 1) {
  cw::UserTeamData& data = u.team.emplace().data.emplace();
  data.owner_id = owner;
  data.level = level;
  data.name = std::move(name);
  data.status = status;
  return data;
}

inline cw::MessageCommon common(std::int64_t message_id, std::int64_t create_time_ms) {
  cw::MessageCommon c;
  c.message_id = message_id;
  c.create_time_ms = create_time_ms;
  return c;
}

}  // namespace trovalen::tiktok::testing
