#include "tiktok/level_ups.h"

#include "base/text.h"
#include "tiktok/internal/zeza_user.h"

#include <string>

namespace trovalen::tiktok {

namespace {

bool valid_level(std::int64_t level) { return level >= 1 && level <= 50; }

}  // namespace

std::optional<LevelUpCandidate> extract_level_up(const castwell::WebcastBarrageMessage& message, bool owner_known,
                                                 std::int64_t owner_id, const gifts::CdnImageUrlCache& images) {
  std::int32_t level = 0;
  const castwell::WebcastUser* user = nullptr;
  std::string id_text;
  LevelKind kind = LevelKind::Gifter;
  if (message.number_3 == kBarrageGifterLevelUp) {
    if (!message.record_100) {
      return std::nullopt;
    }
    level = message.record_100->number_1;
    user = message.record_100->user.get();
    id_text = std::string(trim_white_space(message.record_100->string_3));
  } else if (message.number_3 == kBarrageTeamLevelUp) {
    if (!message.record_101) {
      return std::nullopt;
    }
    kind = LevelKind::Team;
    level = message.record_101->number_1;
    user = message.record_101->user.get();
  } else {
    return std::nullopt;
  }
  if (!valid_level(level) || user == nullptr) {
    return std::nullopt;
  }
  auto viewer = convert_zeza_user(*user, nullptr, owner_known, owner_id, images);
  if (!viewer) {
    return std::nullopt;
  }
  if (viewer->id == "0") {
    if (id_text.empty() || has_non_digit(id_text) || id_text == "0") {
      return std::nullopt;
    }
    viewer->id = id_text;
  }
  const auto new_level = static_cast<std::uint32_t>(level);
  if (kind == LevelKind::Team) {
    viewer->team_level = new_level;
  } else if (viewer->gifter_level != new_level) {
    // The badge and colour describe the old level.
    viewer->gifter_badge.reset();
    viewer->gifter_color.reset();
    viewer->gifter_level = new_level;
  }
  return LevelUpCandidate{std::move(*viewer), kind, new_level};
}

void LevelUpDockHandle::set(std::weak_ptr<LevelUpDockHost> host, std::shared_ptr<const Clock> clock) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
  clock_ = std::move(clock);
}

void LevelUpDockHandle::apply(const LevelUpCandidate& candidate) {
  std::shared_ptr<LevelUpDockHost> host;
  std::shared_ptr<const Clock> clock;
  {
    std::lock_guard lock(mutex_);
    host = host_.lock();
    clock = clock_;
  }
  if (!host || !clock) {
    return;
  }
  const std::uint64_t now_ms = clock->now_ms();
  bool recorded = false;
  host->with_locked_dock([&](LevelUpDock& dock) {
    const std::string key(trim_white_space(candidate.viewer.id));
    if (key.empty() || !valid_level(candidate.level)) {
      return;
    }
    if (dock.has_level_up(key, candidate.kind, candidate.level)) {
      return;
    }
    const auto card = dock.card_level(key, candidate.kind);
    const std::optional<std::uint32_t> known = card ? *card : std::nullopt;
    if (known && *known > candidate.level) {
      return;  // below the level the dock already knows
    }
    const std::uint32_t previous = known && *known < candidate.level ? *known : 0;
    const bool same_level = known && *known == candidate.level;
    ZezaUser viewer = candidate.viewer;
    if (candidate.kind == LevelKind::Team) {
      viewer.team_level = candidate.level;
    } else {
      viewer.gifter_level = candidate.level;
      if (!viewer.gifter_badge && !same_level && card) {
        dock.clear_card_gifter_badge(key);
      }
    }
    dock.add_level_up(viewer, key, candidate.kind, candidate.level, previous, now_ms);
    recorded = true;
  });
  if (recorded) {
    host->notify_changed();
  }
}

}  // namespace trovalen::tiktok
