#include "overlay_live/dock.h"

#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "live_records/gift_value.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace trovalen::overlay_live {

namespace {

std::uint64_t age_ms(std::uint64_t now_ms, std::uint64_t then_ms) { return now_ms > then_ms ? now_ms - then_ms : 0; }

bool usable_level(const std::optional<std::uint32_t>& level) { return level && *level >= 1 && *level <= 50; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> badge_colour(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  const std::string_view colour = trim_white_space(*raw);
  if ((colour.size() != 7 && colour.size() != 9) || colour.front() != '#' ||
      !std::all_of(colour.begin() + 1, colour.end(), is_hex_digit)) {
    return std::nullopt;
  }
  return std::string(colour);
}

// The image check parses the whole address; the same avatar and badge come back with every event
// of a viewer, so an address already accepted for the entry is taken as it is.
std::optional<std::string> checked_image(const std::optional<std::string>& raw,
                                         const std::optional<std::string>& accepted) {
  if (!raw) return std::nullopt;
  if (accepted && *accepted == *raw) return accepted;
  return gifts::tiktok_cdn_image_url(*raw);
}

DockUser make_dock_user(const ZezaUser& user, bool with_mod_sub, const DockUser* known) {
  static const DockUser kNone;
  const DockUser& before = known != nullptr ? *known : kNone;
  DockUser out;
  out.nick = sanitize_text(user.nick, kNickMaxChars);
  if (out.nick.empty()) out.nick.assign(1, '?');
  out.avatar = checked_image(user.avatar, before.avatar);
  out.hue = known != nullptr ? known->hue : viewer_hue(trim_white_space(user.id));
  if (usable_level(user.team_level)) out.team = user.team_level;
  if (usable_level(user.gifter_level)) {
    out.gl = user.gifter_level;
    out.gi = checked_image(user.gifter_badge, before.gi);
    out.gc = badge_colour(user.gifter_color);
  }
  if (with_mod_sub) {
    out.mod = user.moderator;
    out.sub = user.subscriber;
  }
  out.sf = user.super_fan;
  return out;
}

bool is_notable(const DockUser& user) { return user.sf || user.team || (user.gl && *user.gl >= 25); }

// Who a row is about: the table entry when live, else the user as the event shows it.
struct RowViewer {
  std::string id;
  DockViewer* entry = nullptr;
  DockUser user;
  std::uint32_t u = 0;
};

std::optional<RowViewer> row_viewer(DockState& state, const ZezaEvent& event, bool with_mod_sub, std::uint64_t now_ms,
                                    bool test, bool may_evict) {
  if (!event.user) return std::nullopt;
  RowViewer who;
  who.id = std::string(trim_white_space(event.user->id));
  if (who.id.empty()) return std::nullopt;
  if (!test) who.entry = dock_viewer_entry(state, *event.user, with_mod_sub, now_ms, may_evict);
  if (who.entry != nullptr) {
    who.user = who.entry->user;
    who.u = who.entry->u;
  } else {
    who.user = dock_user_from_event(*event.user, with_mod_sub);
  }
  return who;
}

void renew_id(DockState& state, DockRow& row) { row.id = ++state.version; }

void touch(DockState& state, DockRow& row, std::uint64_t now_ms) {
  row.changed_ms = now_ms;
  renew_id(state, row);
}

template <class Item>
void push_capped(std::deque<Item>& list, Item item, std::size_t cap) {
  if (list.size() >= cap) list.pop_front();
  list.push_back(std::move(item));
}

// Takes the viewer's id and shown user from `who` (its entry and number stay).
void push_dock_row(DockState& state, std::deque<DockRow>& list, RowViewer&& who, DockContent content,
                   std::uint64_t now_ms, bool test) {
  DockRow row;
  row.viewer_id = std::move(who.id);
  row.user = std::move(who.user);
  row.u = who.u;
  row.content = std::move(content);
  row.seq = ++state.row_seq;
  row.id = ++state.version;
  row.added_ms = now_ms;
  row.changed_ms = now_ms;
  row.test = test;
  push_capped(list, std::move(row), kDockMaxRows);
}

// Adds to one of the sums that keep an entry in the table when it is full.
void add_kept_sum(DockState& state, DockViewer& entry, std::uint64_t DockViewer::*sum, std::uint64_t amount) {
  entry.*sum = add_saturating(entry.*sum, amount);
  if (amount > 0) state.idle_viewers.erase(entry.u);
}

bool apply_gift(DockState& state, const ZezaEvent& event, const ZezaEventKind::Gift& gift,
                std::optional<std::string_view> catalogue_name, std::uint64_t now_ms, bool test) {
  auto who = row_viewer(state, event, true, now_ms, test, true);
  if (!who) return false;
  const std::string_view raw_name = catalogue_name && !catalogue_name->empty() ? *catalogue_name : gift.gift_name;
  std::string name = sanitize_text(raw_name, kDockGiftNameMaxChars);
  const std::uint32_t count = gift_count(gift);
  const bool finished = !mid_streak(gift);
  const auto same_gift = [&](DockRow& row) -> DockGift* {
    auto* content = std::get_if<DockGift>(&row.content);
    if (content == nullptr || content->finished || content->gift_id != gift.gift_id || row.test != test ||
        row.viewer_id != who->id) {
      return nullptr;
    }
    return content;
  };

  std::uint64_t counted = count;
  DockRow* combo = nullptr;
  for (auto row = state.gifts.rbegin(); row != state.gifts.rend(); ++row) {
    if (same_gift(*row) != nullptr && age_ms(now_ms, row->changed_ms) <= kDockComboWindowMs) {
      combo = &*row;
      break;
    }
  }
  if (combo != nullptr && count >= std::get<DockGift>(combo->content).count) {
    auto& content = std::get<DockGift>(combo->content);
    counted = count - content.count;
    content.count = count;
    content.finished = finished;
    content.name = std::move(name);
    content.diamonds = gift.diamonds;
    combo->user = who->user;
    touch(state, *combo, now_ms);
  } else {
    if (combo != nullptr) {
      // A lower count is a new streak of the same gift within the minute.
      std::get<DockGift>(combo->content).finished = true;
      renew_id(state, *combo);
    }
    // A copy: the streaks below are still matched by the viewer's id.
    push_dock_row(state, state.gifts, RowViewer(*who),
                  DockGift{gift.gift_id, std::move(name), gift.diamonds, count, finished}, now_ms, test);
  }
  // Streaks whose end never came are closed once they are quiet for a minute.
  for (auto& row : state.gifts) {
    if (auto* content = same_gift(row); content != nullptr && age_ms(now_ms, row.changed_ms) > kDockComboWindowMs) {
      content->finished = true;
      renew_id(state, row);
    }
  }

  // The dock's counters take a streak's parts as they arrive, so that its totals move while the
  // streak goes on; at the streak's end they hold what the live's rule counts for it.
  if (!test) {
    const std::uint64_t diamonds = gifts_worth(gift.diamonds, counted);
    state.totals.gifts = add_saturating(state.totals.gifts, counted);
    state.totals.diamonds = add_saturating(state.totals.diamonds, diamonds);
    if (who->entry != nullptr) {
      who->entry->gifts = add_saturating(who->entry->gifts, counted);
      add_kept_sum(state, *who->entry, &DockViewer::diamonds, diamonds);
    }
    ++state.board_version;
  }
  return true;
}

bool apply_like(DockState& state, const ZezaEvent& event, const ZezaEventKind::Like& like, std::uint64_t now_ms,
                bool test) {
  if (!test) {
    state.like_total_max = std::max(state.like_total_max, like.total);
    state.like_sum = add_saturating(state.like_sum, like.count);
    state.totals.likes = std::max(state.like_total_max, state.like_sum);
  }
  if (like.count > 0) {
    if (auto who = row_viewer(state, event, false, now_ms, test, true)) {
      if (who->entry != nullptr) {
        add_kept_sum(state, *who->entry, &DockViewer::likes, like.count);
        ++state.board_version;
      }
      DockRow* merged = nullptr;
      for (auto row = state.others.rbegin(); row != state.others.rend(); ++row) {
        if (std::holds_alternative<DockLikes>(row->content) && row->test == test && row->viewer_id == who->id &&
            age_ms(now_ms, row->added_ms) <= kDockLikeWindowMs) {
          merged = &*row;
          break;
        }
      }
      if (merged != nullptr) {
        auto& likes = std::get<DockLikes>(merged->content);
        likes.count = add_saturating(likes.count, like.count);
        merged->user = who->user;
        touch(state, *merged, now_ms);
      } else {
        push_dock_row(state, state.others, std::move(*who), DockLikes{like.count}, now_ms, test);
      }
    }
  }
  if (!test) ++state.version;
  return !test;
}

bool apply_chat(DockState& state, const ZezaEvent& event, const ZezaEventKind::Chat& chat, std::uint64_t now_ms,
                bool test) {
  std::string text = sanitize_text(clean_single_line(chat.text), kDockChatMaxChars);
  if (text.empty()) return false;
  auto who = row_viewer(state, event, true, now_ms, test, true);
  if (!who) return false;
  if (!test) {
    state.totals.messages = add_saturating(state.totals.messages, 1);
    if (who->entry != nullptr) add_kept_sum(state, *who->entry, &DockViewer::messages, 1);
  }
  push_dock_row(state, state.chat, std::move(*who), DockChat{std::move(text)}, now_ms, test);
  return true;
}

bool apply_join(DockState& state, const ZezaEvent& event, std::uint64_t now_ms, bool test) {
  auto who = row_viewer(state, event, false, now_ms, test, false);
  if (!who) return false;
  if (!test) {
    state.totals.joins = add_saturating(state.totals.joins, 1);
    if (who->entry != nullptr) who->entry->joined = true;
  }
  if (is_notable(who->user)) {
    const bool shown = std::any_of(state.arrivals.begin(), state.arrivals.end(), [&](const DockArrival& arrival) {
      return arrival.viewer_id == who->id && arrival.test == test &&
             age_ms(now_ms, arrival.at_ms) < kDockArrivalRepeatMs;
    });
    if (!shown) {
      DockArrival arrival{who->id, who->user, who->u, ++state.row_seq, 0, now_ms, test};
      arrival.id = ++state.version;
      push_capped(state.arrivals, std::move(arrival), kDockMaxArrivals);
    }
  }
  DockRow* group = nullptr;
  for (auto row = state.others.rbegin(); row != state.others.rend(); ++row) {
    if (std::holds_alternative<DockJoins>(row->content) && row->test == test &&
        age_ms(now_ms, row->added_ms) <= kDockJoinWindowMs) {
      group = &*row;
      break;
    }
  }
  if (group == nullptr) {
    push_dock_row(state, state.others, std::move(*who), DockJoins{{who->user}, 1}, now_ms, test);
    return true;
  }
  auto& joins = std::get<DockJoins>(group->content);
  joins.count = add_saturating(joins.count, 1);
  std::erase_if(joins.users, [&](const DockUser& shown) { return shown.nick == who->user.nick; });
  joins.users.insert(joins.users.begin(), who->user);
  if (joins.users.size() > kDockMaxJoinUsers) joins.users.resize(kDockMaxJoinUsers);
  touch(state, *group, now_ms);
  return true;
}

}  // namespace

DockState new_dock_state(std::uint64_t table_key) {
  DockState state;
  state.viewers = decltype(state.viewers)(0, KeyedTextHash{table_key});
  return state;
}

DockState next_dock_state(const DockState& old, std::uint64_t table_key) {
  DockState state = new_dock_state(table_key);
  state.epoch = old.epoch + 1;
  return state;
}

DockUser dock_user_from_event(const ZezaUser& user, bool with_mod_sub) {
  return make_dock_user(user, with_mod_sub, nullptr);
}

DockViewer* dock_viewer_entry(DockState& state, const ZezaUser& user, bool with_mod_sub, std::uint64_t now_ms,
                              bool may_evict) {
  const std::string_view key = trim_white_space(user.id);
  if (key.empty()) return nullptr;
  auto found = state.viewers.find(key);
  if (found == state.viewers.end()) {
    if (state.viewers.size() >= kDockMaxViewers) {
      if (!may_evict || state.idle_viewers.empty()) return nullptr;
      const std::uint32_t number = *state.idle_viewers.begin();
      state.idle_viewers.erase(state.idle_viewers.begin());
      if (auto id = state.viewer_numbers.find(number); id != state.viewer_numbers.end()) {
        state.viewers.erase(id->second);
        state.viewer_numbers.erase(id);
      }
    }
    DockViewer entry;
    entry.u = ++state.last_viewer_number;
    entry.first_seen_ms = now_ms;
    entry.user.hue = viewer_hue(key);
    found = state.viewers.emplace(std::string(key), std::move(entry)).first;
    state.viewer_numbers.emplace(found->second.u, std::string(key));
    state.idle_viewers.insert(found->second.u);
  }
  DockViewer& entry = found->second;
  entry.user = make_dock_user(user, with_mod_sub, &entry.user);
  return &entry;
}

std::uint64_t dock_gift_value(const DockGift& gift) noexcept { return gifts_worth(gift.diamonds, gift.count); }

bool dock_apply_event(DockState& state, const ZezaEvent& event, std::optional<std::string_view> catalogue_name,
                      std::uint64_t now_ms, bool test) {
  const bool live = !test;
  const ZezaEventKind& kind = event.kind;
  if (kind.is<ZezaEventKind::Connected>()) {
    if (!live || state.started_ms) return false;
    state.started_ms = now_ms;
    ++state.version;
    return true;
  }
  if (const auto* stats = kind.get_if<ZezaEventKind::RoomStats>()) {
    auto& totals = state.totals;
    if (!live || (totals.viewers == stats->viewers && stats->viewers <= totals.peak)) return false;
    totals.viewers = stats->viewers;
    totals.peak = std::max(totals.peak, stats->viewers);
    ++state.version;
    return true;
  }
  if (const auto* gift = kind.get_if<ZezaEventKind::Gift>()) {
    return apply_gift(state, event, *gift, catalogue_name, now_ms, test);
  }
  if (const auto* like = kind.get_if<ZezaEventKind::Like>()) {
    return apply_like(state, event, *like, now_ms, test);
  }
  if (const auto* chat = kind.get_if<ZezaEventKind::Chat>()) {
    return apply_chat(state, event, *chat, now_ms, test);
  }
  if (kind.is<ZezaEventKind::Join>()) {
    return apply_join(state, event, now_ms, test);
  }
  const bool follow = kind.is<ZezaEventKind::Follow>();
  const bool share = kind.is<ZezaEventKind::Share>();
  const auto* subscribe = kind.get_if<ZezaEventKind::Subscribe>();
  if (!follow && !share && subscribe == nullptr) return false;  // Disconnected, ViewerTotal
  auto who = row_viewer(state, event, false, now_ms, test, true);
  if (!who) return false;
  if (follow) {
    if (live) {
      // A viewer's follow counts once per live; a viewer without an entry cannot be told apart.
      if (who->entry != nullptr && who->entry->followed) return false;
      if (who->entry != nullptr) who->entry->followed = true;
      state.totals.follows = add_saturating(state.totals.follows, 1);
    }
    push_dock_row(state, state.others, std::move(*who), DockFollow{}, now_ms, test);
  } else if (share) {
    if (live) {
      state.totals.shares = add_saturating(state.totals.shares, 1);
      if (who->entry != nullptr) add_kept_sum(state, *who->entry, &DockViewer::shares, 1);
    }
    push_dock_row(state, state.others, std::move(*who), DockShare{}, now_ms, test);
  } else {
    push_dock_row(state, state.others, std::move(*who), DockSub{subscribe->months}, now_ms, test);
  }
  return true;
}

const DockBoard& dock_board_tops(DockState& state) {
  if (state.board && state.board->version == state.board_version) return *state.board;
  std::vector<const DockViewer*> donors;
  std::vector<const DockViewer*> likers;
  for (const auto& [id, viewer] : state.viewers) {
    if (viewer.diamonds > 0) donors.push_back(&viewer);
    if (viewer.likes > 0) likers.push_back(&viewer);
  }
  const auto top = [](std::vector<const DockViewer*>& list, auto before) {
    const auto end = list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kDockBoardSize));
    std::partial_sort(list.begin(), end, list.end(), before);
    list.erase(end, list.end());
  };
  top(donors, [](const DockViewer* a, const DockViewer* b) {
    if (a->diamonds != b->diamonds) return a->diamonds > b->diamonds;
    if (a->gifts != b->gifts) return a->gifts > b->gifts;
    return a->u < b->u;
  });
  top(likers, [](const DockViewer* a, const DockViewer* b) {
    if (a->likes != b->likes) return a->likes > b->likes;
    return a->u < b->u;
  });
  const auto line = [](const DockViewer* viewer) {
    return DockBoardLine{viewer->u, viewer->user, viewer->diamonds, viewer->gifts, viewer->likes};
  };
  DockBoard board;
  board.version = state.board_version;
  std::transform(donors.begin(), donors.end(), std::back_inserter(board.donors), line);
  std::transform(likers.begin(), likers.end(), std::back_inserter(board.likers), line);
  state.board = std::move(board);
  return *state.board;
}

bool dock_has_level_up(const DockState& state, std::string_view viewer_id, DockLevelKind kind, std::uint32_t level) {
  return std::any_of(state.level_ups.begin(), state.level_ups.end(), [&](const DockLevelUp& notice) {
    return notice.viewer_id == viewer_id && notice.kind == kind && notice.to == level;
  });
}

std::optional<std::optional<std::uint32_t>> dock_card_level(const DockState& state, std::string_view viewer_id,
                                                            DockLevelKind kind) {
  const auto found = state.viewers.find(viewer_id);
  if (found == state.viewers.end()) return std::nullopt;
  const DockUser& user = found->second.user;
  return kind == DockLevelKind::Team ? user.team : user.gl;
}

void dock_clear_card_gifter_badge(DockState& state, std::string_view viewer_id) {
  if (auto found = state.viewers.find(viewer_id); found != state.viewers.end()) {
    found->second.user.gi.reset();
    found->second.user.gc.reset();
  }
}

void dock_add_level_up(DockState& state, const ZezaUser& viewer, DockLevelKind kind, std::uint32_t level,
                       std::uint32_t previous_level, std::uint64_t now_ms) {
  DockLevelUp notice;
  notice.viewer_id = std::string(trim_white_space(viewer.id));
  const auto before = state.viewers.find(notice.viewer_id);
  const bool known = before != state.viewers.end();
  const bool mod = known && before->second.user.mod;
  const bool sub = known && before->second.user.sub;
  if (DockViewer* entry = dock_viewer_entry(state, viewer, false, now_ms, true)) {
    if (known) {
      entry->user.mod = mod;
      entry->user.sub = sub;
    }
    notice.user = entry->user;
    notice.u = entry->u;
  } else {
    notice.user = dock_user_from_event(viewer, false);
  }
  notice.kind = kind;
  notice.from = previous_level;
  notice.to = level;
  notice.seq = ++state.row_seq;
  notice.id = ++state.version;
  notice.at_ms = now_ms;
  push_capped(state.level_ups, std::move(notice), kDockMaxLevelUps);
}

}  // namespace trovalen::overlay_live
