#include "tiktok/internal/zeza_user.h"

#include "base/text.h"
#include "gifts/image_urls.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace trovalen::tiktok {

namespace cw = castwell;

namespace {

constexpr std::string_view kTeamLevelMarker = "fans_badge_icon_lv";

bool in_level_range(std::uint64_t level) { return level >= 1 && level <= cw::kMaxTeamLevel; }

// The number written right after `marker` in `url` (the longest run of ASCII digits there), when
// it lies in 1..50.
std::optional<std::uint32_t> level_after(std::string_view url, std::size_t marker_end) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (std::size_t i = marker_end; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(url[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
  }
  if (digits == 0 || !in_level_range(value)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The fan-team level an image address names ("fans_badge_icon_lv" followed by the level).
std::optional<std::uint32_t> team_level_in_url(std::string_view url) {
  const std::size_t at = url.find(kTeamLevelMarker);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  return level_after(url, at + kTeamLevelMarker.size());
}

bool image_usable(std::string_view url, const gifts::CdnImageUrlCache& images) {
  return url.size() <= cw::kMaxImageUrlBytes && platform_image_accepted(url, images);
}

template <class Range>
std::optional<std::string> first_usable(const Range& urls, const gifts::CdnImageUrlCache& images) {
  for (const auto& url : urls) {
    if (image_usable(url, images)) {
      return std::string(url);
    }
  }
  return std::nullopt;
}

std::optional<std::string> clean_team_name(std::string_view text) {
  std::string name = sanitize_text(text, cw::kTeamNameMaxChars);
  if (name.empty()) {
    return std::nullopt;
  }
  return name;
}

// Appends the text in lower case, then a space: ASCII letters directly, a text with other
// characters through the full Unicode mapping.
void append_lower(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    const char c = out[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(start);
      out += to_lower_unicode(text);
      break;
    }
    out[i] = ascii_lower(c);
  }
  out.push_back(' ');
}

// The texts of a badge that its search text is made of, in order: the image addresses of an image
// badge; the text of a text or string badge; the text, the text record's text and the image
// addresses of a combined badge.
template <class Visit>
void for_each_search_piece(const cw::WebcastBadge& badge, Visit visit) {
  if (badge.text_part) {
    visit(badge.text_part->string_3);
  } else if (badge.string_part) {
    visit(badge.string_part->string_2);
  } else if (badge.composite_part) {
    const cw::BadgeComposite& combined = *badge.composite_part;
    visit(combined.string_4);
    visit(combined.record_3.value_or_default().string_3);
    for (const std::string& url : combined.image_2.value_or_default().url_list) {
      visit(url);
    }
  } else if (badge.image_part) {
    for (const std::string& url : badge.image_part->image_2.value_or_default().url_list) {
      visit(url);
    }
  }
}

// The lower-cased pieces, each followed by a space.
std::string badge_text_for_search(const cw::WebcastBadge& badge) {
  std::string out;
  for_each_search_piece(badge, [&out](std::string_view piece) { append_lower(out, piece); });
  return out;
}

bool contains_ascii_insensitive(std::string_view text, std::string_view lower_word) {
  if (text.size() < lower_word.size()) {
    return false;
  }
  for (std::size_t i = 0; i + lower_word.size() <= text.size(); ++i) {
    if (ascii_iequals(text.substr(i, lower_word.size()), lower_word)) {
      return true;
    }
  }
  return false;
}

bool is_super_fan(const cw::WebcastUser& user) {
  static constexpr std::string_view kMarks[] = {"super fan", "superfan", "super_fan", "super-fan"};
  for (const cw::WebcastBadge& badge : user.badges) {
    // Every mark begins with "super", which lies within one piece, and lower-casing other
    // characters never yields these ASCII letters: a badge without it in any piece has no mark.
    bool candidate = false;
    for_each_search_piece(badge, [&candidate](std::string_view piece) {
      candidate = candidate || contains_ascii_insensitive(piece, "super");
    });
    if (!candidate) {
      continue;
    }
    const std::string text = badge_text_for_search(badge);
    for (std::string_view mark : kMarks) {
      if (text.find(mark) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

const cw::WebcastBadge* first_badge_of_scene(const cw::WebcastUser& user, std::uint64_t scene) {
  for (const cw::WebcastBadge& badge : user.badges) {
    if (cw::badge_kind(badge) == scene) {
      return &badge;
    }
  }
  return nullptr;
}

struct Team {
  std::optional<std::uint32_t> level;
  std::optional<std::string> name;
  std::optional<std::string> badge;
};

Team fan_team(const cw::WebcastUser& user, bool owner_known, std::int64_t owner_id,
              const gifts::CdnImageUrlCache& images) {
  const cw::UserTeamData& club = user.team.value_or_default().data.value_or_default();
  const auto club_level = cw::club_level(user, owner_known ? owner_id : 0);
  const auto club_name = club_level ? clean_team_name(club.name) : std::nullopt;

  Team team;
  if (const cw::WebcastBadge* badge = first_badge_of_scene(user, cw::kBadgeKindTeam)) {
    auto level = cw::badge_level(*badge);
    if (!level) {
      for (const std::string& url : cw::badge_image_urls(*badge)) {
        level = team_level_in_url(url);
        if (level) {
          break;
        }
      }
    }
    if (level) {
      team.level = level;
      if (auto text = cw::badge_text(*badge)) {
        team.name = clean_team_name(*text);
      }
      if (!team.name) {
        team.name = club_name;
      }
      team.badge = first_usable(cw::badge_image_urls(*badge), images);
    }
  }
  if (!team.level && club_level) {
    team.level = club_level;
    team.name = club_name;
  }
  if (!team.level) {
    return Team{};
  }
  if (!team.badge) {
    // The club's own badge data first, then the pictures of every fan-team badge.
    team.badge = first_usable(cw::team_data_urls(club), images);
    for (const cw::WebcastBadge& badge : user.badges) {
      if (team.badge) {
        break;
      }
      if (cw::badge_kind(badge) == cw::kBadgeKindTeam) {
        team.badge = first_usable(cw::badge_image_urls(badge), images);
      }
    }
  }
  return team;
}

}  // namespace

bool platform_image_accepted(std::string_view url, const gifts::CdnImageUrlCache& images) {
  return images.check(url).has_value();
}

bool has_non_digit(std::string_view text) noexcept {
  return std::ranges::any_of(text, [](char c) { return c < '0' || c > '9'; });
}

std::optional<ZezaUser> convert_zeza_user(const cw::WebcastUser& user, const cw::ViewerStatusFlags* identity,
                                          bool owner_known, std::int64_t owner_id,
                                          const gifts::CdnImageUrlCache& images) {
  // 1. and 2. Names and id.
  auto nick = cw::user_nick(user);
  if (!nick) {
    return std::nullopt;
  }
  ZezaUser out;
  out.id = std::to_string(user.user_id);
  out.nick = std::move(*nick);
  if (!user.handle.empty()) {
    out.handle = user.handle;
  }

  // 4. and 5. Fan team.
  Team team = fan_team(user, owner_known, owner_id, images);
  out.team_level = team.level;
  out.team_name = std::move(team.name);
  out.team_badge = std::move(team.badge);

  // 6. Gifter badge.
  const cw::LiveUserChecks checks{[&images](std::string_view url) { return platform_image_accepted(url, images); },
                                  sanitize_text};
  cw::GifterStanding gifter = cw::gifter_standing(user, checks);
  out.gifter_level = gifter.level;
  out.gifter_badge = std::move(gifter.badge);
  out.gifter_color = std::move(gifter.color);

  // 7. to 11.
  out.avatar = cw::user_avatar(user);
  out.follow = cw::user_follow(user, identity);
  out.super_fan = is_super_fan(user);
  bool subscriber_scene = false;
  bool moderator_scene = false;
  for (const cw::WebcastBadge& badge : user.badges) {
    const auto scene = cw::badge_kind(badge);
    subscriber_scene = subscriber_scene || scene == cw::kBadgeKindSubscriber || scene == cw::kBadgeKindSubscriberAlt;
    moderator_scene = moderator_scene || scene == cw::kBadgeKindModerator;
  }
  out.subscriber = (identity != nullptr && identity->subscriber) ||
                   user.subscriber_info.value_or_default().subscriber || subscriber_scene;
  out.moderator =
      (identity != nullptr && identity->moderator) || user.role_flags.value_or_default().moderator || moderator_scene;
  return out;
}

}  // namespace trovalen::tiktok
