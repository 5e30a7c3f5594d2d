// How one live event changes the viewer records that other features keep: the map from TikTok
// handles to viewer ids (points), the viewer profiles of the statistics (first and last visit,
// lives attended, watch time, follow date, fan-team data, presence visits) and the open live
// record of the history (totals per live, scene and day, donors, the per-minute timeline,
// viewer-time sums, distinct viewers). The owners call these under their own lock, on records
// of their own types that carry the members named below.
#pragma once

#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "zeza/sink_consumers.h"
#include "zeza_event.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::zeza {

// The scene name credited while no scene is active.
inline constexpr std::string_view kNoActiveScene = "Aucune scène";

// The handle key (`normalize_handle`) to map to the viewer's id, when the viewer has a handle
// and an id of 1 to 24 ASCII digits (white space around it ignored) that is not all zeros.
std::optional<std::string> handle_mapping(const ZezaUser& user);

// A presence visit lapses after this long without activity.
inline constexpr std::uint64_t kPresenceLapseMs = 300'000;
// One visit credits at most this much watch time (12 hours).
inline constexpr std::uint64_t kMaxVisitCreditMs = 43'200'000;
inline constexpr std::uint32_t kMaxTeamLevel = 50;
inline constexpr std::size_t kMaxTeamBadgeBytes = 2048;
inline constexpr std::size_t kTeamNameMaxChars = 24;
inline constexpr std::size_t kMaxTimelineMinutes = 1440;
inline constexpr std::uint64_t kMaxViewerSampleMs = 60'000;
inline constexpr std::size_t kMaxDistinctViewers = 200'000;

// The watch time a visit from `start_ms` to `last_seen_ms` credits when it ends at `now_ms`: up to
// 5 minutes after its last activity (never past now), at most 12 hours.
std::uint64_t visit_credit_ms(std::uint64_t start_ms, std::uint64_t last_seen_ms, std::uint64_t now_ms);

namespace internal {

inline bool is_active_kind(const ZezaEventKind& kind) {
  return kind.is<ZezaEventKind::Gift>() || kind.is<ZezaEventKind::Like>() || kind.is<ZezaEventKind::Follow>() ||
         kind.is<ZezaEventKind::Share>() || kind.is<ZezaEventKind::Subscribe>() || kind.is<ZezaEventKind::Chat>() ||
         kind.is<ZezaEventKind::Join>();
}

}  // namespace internal

// A viewer's profile as the statistics keep it.
template <class P>
concept ViewerProfileRecord = std::default_initializable<P> &&
    requires(P& p, std::uint64_t ms, std::uint8_t level, std::optional<std::string> text) {
  requires std::unsigned_integral<std::remove_cvref_t<decltype(p.lives)>>;
  p.first_seen_ms = ms;
  p.last_seen_ms = ms;
  p.follow_since_ms = ms;
  p.last_zeza = ms;
  p.watch_ms = ms;
  p.team_level = level;
  p.team_level.reset();
  p.team_name = text;
  p.team_badge = text;
};

// The viewer profiles: the current live's id, the last activity, the profiles by viewer id, the
// open presence visits by viewer id (visit start, last seen) and the change mark.
template <class S>
concept ViewerProfileStore = requires(S& s, std::uint64_t ms, const std::string& id) {
  { s.zeza_id } -> std::convertible_to<std::uint64_t>;
  s.last_activity_ms = ms;
  s.changed = true;
  requires ViewerProfileRecord<typename std::remove_cvref_t<decltype(s.viewers)>::mapped_type>;
  { s.viewers.find(id)->second } -> std::convertible_to<typename std::remove_cvref_t<decltype(s.viewers)>::mapped_type>;
  s.presence.emplace(id, std::pair<std::uint64_t, std::uint64_t>(ms, ms));
  s.presence.find(id)->second = std::pair<std::uint64_t, std::uint64_t>(ms, ms);
};

// A viewer's live event in the viewer profiles.
template <ViewerProfileStore Profiles>
void apply_viewer_profile_event(Profiles& store, const ZezaEvent& event, std::uint64_t now_ms,
                                const gifts::CdnImageUrlCache& images) {
  if (!event.user) return;
  const ZezaUser& user = *event.user;
  const bool active = internal::is_active_kind(event.kind);
  auto found = store.viewers.find(user.id);
  if (found == store.viewers.end()) {
    if (!active) return;
    found = store.viewers.emplace(user.id, typename std::decay_t<decltype(store.viewers)>::mapped_type{}).first;
  }
  auto& profile = found->second;
  if (active) {
    store.last_activity_ms = now_ms;
    auto visit = store.presence.find(user.id);
    if (visit == store.presence.end()) {
      store.presence.emplace(user.id, std::pair<std::uint64_t, std::uint64_t>(now_ms, now_ms));
    } else if (visit->second.second > now_ms || now_ms - visit->second.second > kPresenceLapseMs) {
      profile.watch_ms =
          add_saturating(profile.watch_ms, visit_credit_ms(visit->second.first, visit->second.second, now_ms));
      visit->second = {now_ms, now_ms};
    } else {
      visit->second.second = now_ms;
    }
  }
  if (profile.first_seen_ms == 0) profile.first_seen_ms = now_ms;
  if (active) {
    profile.last_seen_ms = std::max<std::uint64_t>(profile.last_seen_ms, now_ms);
    if (profile.lives == 0 || profile.last_zeza != store.zeza_id) {
      if (profile.lives != std::numeric_limits<decltype(profile.lives)>::max()) ++profile.lives;
      profile.last_zeza = store.zeza_id;
    }
  }
  if (profile.follow_since_ms == 0 && (event.kind.is<ZezaEventKind::Follow>() || user.follow)) {
    profile.follow_since_ms = now_ms;
  }
  if (user.team_level && *user.team_level >= 1 && *user.team_level <= kMaxTeamLevel) {
    profile.team_level = static_cast<std::uint8_t>(*user.team_level);
    profile.team_badge.reset();
    if (user.team_badge && user.team_badge->size() <= kMaxTeamBadgeBytes) {
      profile.team_badge = images.check(*user.team_badge);
    }
    profile.team_name.reset();
    if (user.team_name) {
      std::string name = sanitize_text(*user.team_name, kTeamNameMaxChars);
      if (!name.empty()) profile.team_name = std::move(name);
    }
  }
  store.changed = true;
}

// The totals of a live, a scene or a day, compared with ==.
template <class T>
concept HistoryTotals = std::equality_comparable<T> && requires(T& t, std::uint64_t n) {
  t.diamonds += n;
  t.likes += n;
  t.follows += n;
  t.gifts += n;
  t.peak_viewers = n;
};

// One minute of the live's timeline, compared with ==.
template <class M>
concept HistoryMinute = std::default_initializable<M> && std::equality_comparable<M> &&
    requires(M& m, std::uint64_t n) {
  m.at_ms = n;
  m.viewers = n;
  m.diamonds += n;
  m.gifts += n;
  m.likes += n;
  m.follows += n;
  m.shares += n;
  m.comments += n;
  m.joins += n;
};

// The open live record: its times and viewer samples, its totals, per scene and per day, its
// donors by viewer id and its timeline.
template <class R>
concept HistoryRecord = requires(R& r, std::uint64_t n, const std::string& text, std::optional<std::string> maybe) {
  r.last_ms = n;
  r.views = n;
  r.viewers_last = std::pair<std::uint64_t, std::uint64_t>(n, n);
  r.viewers_ms = n;
  r.viewers_ms_sum = n;
  r.seen_viewers = n;
  requires HistoryTotals<std::remove_cvref_t<decltype(r.totals)>>;
  requires HistoryTotals<std::remove_cvref_t<decltype(r.days[text])>>;
  requires HistoryTotals<std::remove_cvref_t<decltype(r.scenes.back().totals)>>;
  r.scenes.back().scene_id = maybe;
  r.scenes.back().game = maybe;
  r.scenes.back().scene_name = text;
  r.donors[text].nick = text;
  r.donors[text].avatar = maybe;
  r.donors[text].diamonds += n;
  r.donors[text].gifts += n;
  requires HistoryMinute<typename std::remove_cvref_t<decltype(r.timeline)>::value_type>;
};

// The history's open live: the record (none between lives), the viewer ids counted in this live
// and the change mark.
template <class H>
concept LiveHistory = requires(H& h, const std::string& id) {
  requires HistoryRecord<std::remove_cvref_t<decltype(*h.record)>>;
  { h.record.has_value() } -> std::convertible_to<bool>;
  h.seen.insert(id);
  { h.seen.contains(id) } -> std::convertible_to<bool>;
  h.changed = true;
};

// A live event in the open live record of the history.
template <LiveHistory History>
void apply_history_event(History& history, const ZezaEvent& event, const ActiveScene& scene, std::uint64_t now_ms,
                         const std::string& day) {
  if (!history.record) return;
  auto& record = *history.record;
  const auto totals_before = record.totals;
  const auto views_before = record.views;
  const auto viewers_last_before = record.viewers_last;
  const auto viewers_ms_before = record.viewers_ms;
  const auto last_ms_before = record.last_ms;
  const std::size_t minutes_before = record.timeline.size();
  using MinuteT = typename std::decay_t<decltype(record.timeline)>::value_type;
  const std::optional<MinuteT> last_minute_before =
      record.timeline.empty() ? std::nullopt : std::optional<MinuteT>(record.timeline.back());

  const std::uint64_t minute_at = now_ms - now_ms % 60'000;
  auto minute = [&]() -> MinuteT* {
    if ((record.timeline.empty() || record.timeline.back().at_ms < minute_at) &&
        record.timeline.size() < kMaxTimelineMinutes) {
      MinuteT fresh{};
      fresh.at_ms = minute_at;
      record.timeline.push_back(std::move(fresh));
    }
    return record.timeline.empty() ? nullptr : &record.timeline.back();
  };
  auto segment = [&]() -> auto& {
    auto& segments = record.scenes;
    auto it = std::find_if(segments.begin(), segments.end(),
                           [&](const auto& s) { return scene.id ? s.scene_id == scene.id : !s.scene_id.has_value(); });
    if (it == segments.end()) {
      typename std::decay_t<decltype(segments)>::value_type fresh{};
      fresh.scene_id = scene.id;
      segments.push_back(std::move(fresh));
      it = std::prev(segments.end());
    }
    it->scene_name = scene.name;
    it->game = scene.game;
    return *it;
  };
  auto touch = [&] { record.last_ms = std::max<std::uint64_t>(record.last_ms, now_ms); };
  // The same change in the live's totals, the scene's and the day's.
  auto add_everywhere = [&](auto change) {
    change(record.totals);
    change(segment().totals);
    change(record.days[day]);
  };

  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    if (event.user && !(gift->streakable && !gift->streak_finished)) {
      const std::uint64_t n = std::max<std::uint32_t>(gift->count, 1);
      const std::uint64_t value = static_cast<std::uint64_t>(gift->diamonds) * n;
      add_everywhere([&](auto& t) {
        t.diamonds += value;
        t.gifts += n;
      });
      if (MinuteT* m = minute()) {
        m->diamonds += value;
        m->gifts += n;
      }
      auto& donor = record.donors[event.user->id];
      if (!event.user->nick.empty() || donor.nick.empty()) donor.nick = event.user->nick;
      donor.avatar = event.user->avatar;
      donor.diamonds += value;
      donor.gifts += n;
      touch();
    }
  } else if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    add_everywhere([&](auto& t) { t.likes += like->count; });
    if (MinuteT* m = minute()) m->likes += like->count;
    touch();
  } else if (event.kind.is<ZezaEventKind::Follow>()) {
    add_everywhere([&](auto& t) { t.follows += 1; });
    if (MinuteT* m = minute()) m->follows += 1;
    touch();
  } else if (event.kind.is<ZezaEventKind::Share>()) {
    if (MinuteT* m = minute()) m->shares += 1;
  } else if (event.kind.is<ZezaEventKind::Chat>()) {
    if (MinuteT* m = minute()) m->comments += 1;
  } else if (event.kind.is<ZezaEventKind::Join>()) {
    if (MinuteT* m = minute()) m->joins += 1;
  } else if (const auto* stats = event.kind.get_if<ZezaEventKind::RoomStats>()) {
    add_everywhere([&](auto& t) { t.peak_viewers = std::max<std::uint64_t>(t.peak_viewers, stats->viewers); });
    if (record.viewers_last) {
      const auto [at, count] = *record.viewers_last;
      const std::uint64_t dt = std::min<std::uint64_t>(now_ms > at ? now_ms - at : 0, kMaxViewerSampleMs);
      record.viewers_ms_sum = add_saturating(record.viewers_ms_sum, mul_saturating(dt, count));
      record.viewers_ms = add_saturating(record.viewers_ms, dt);
    }
    const std::uint64_t sample_at = record.viewers_last ? std::max(record.viewers_last->first, now_ms) : now_ms;
    record.viewers_last = std::pair<std::uint64_t, std::uint64_t>(sample_at, stats->viewers);
    if (MinuteT* m = minute()) m->viewers = std::max<std::uint64_t>(m->viewers.value_or(0), stats->viewers);
    touch();
  } else if (const auto* total = event.kind.get_if<ZezaEventKind::ViewerTotal>()) {
    if (total->viewer_total > 0) {
      record.views = std::max<std::uint64_t>(record.views.value_or(0), total->viewer_total);
      touch();
    }
  }

  const bool same_last_minute = record.timeline.empty()
                                    ? !last_minute_before.has_value()
                                    : (last_minute_before && *last_minute_before == record.timeline.back());
  if (!(record.totals == totals_before) || record.views != views_before || record.viewers_last != viewers_last_before ||
      record.viewers_ms != viewers_ms_before || record.last_ms != last_ms_before ||
      record.timeline.size() != minutes_before || !same_last_minute) {
    history.changed = true;
  }

  if (event.user) {
    const std::string id(trim_white_space(event.user->id));
    if (!id.empty() && history.seen.size() < kMaxDistinctViewers && !history.seen.contains(id)) {
      history.seen.insert(id);
      record.seen_viewers = history.seen.size();
      history.changed = true;
    }
  }
}

}  // namespace trovalen::zeza
