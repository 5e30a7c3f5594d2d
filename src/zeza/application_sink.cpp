#include "zeza/application_sink.h"

#include "gifts/image_urls.h"
#include "gifts/refresh.h"
#include "base/logging.h"
#include "base/text.h"
#include "zeza/bookkeeping.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace trovalen::zeza {
namespace {

constexpr std::size_t kNickMaxChars = 64;
constexpr std::size_t kLabelMaxChars = 60;
constexpr std::string_view kOverlayGame = "overlay";
constexpr std::string_view kScreenGame = "ecran";
constexpr std::string_view kAnonymousNick = "Anonyme";

auto& commands_log() {
  static auto& l = logging::target("trovalen_app::commands");
  return l;
}

auto& giftboards_log() {
  static auto& l = logging::target("trovalen_app::giftboards");
  return l;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::uint64_t gift_value(const ZezaEventKind::Gift& gift) {
  return saturating_mul(gift.diamonds, std::max<std::uint32_t>(gift.count, 1));
}

bool mid_streak(const ZezaEventKind::Gift& gift) { return gift.streakable && !gift.streak_finished; }

std::optional<std::string> cdn_image(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  return gifts::tiktok_cdn_image_url(*url);
}

Viewer viewer_of(const ZezaUser& user) {
  return Viewer{user.id, sanitize_text(user.nick, kNickMaxChars), cdn_image(user.avatar)};
}

std::string_view status_name(const ZezaStatus& status) {
  static constexpr std::string_view kNames[] = {"idle", "connecting", "connected", "reconnecting", "waiting"};
  return kNames[status.index()];
}

// Trimmed, every leading at sign removed, lower-cased: how an arrival item's pseudo is compared.
std::string pseudo_key(std::string_view text) {
  std::string_view name = trim_white_space(text);
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  return to_lower_unicode(name);
}

// "%Y-%m-%d": four digits, "-", two digits, "-", two digits.
bool well_formed_day(std::string_view day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(day[i]))) return false;
  }
  return true;
}

boost::json::object dispatch_result_json(const DispatchReport& report) {
  boost::json::object out;
  out.emplace("ok", report.ok);
  out.emplace("id", report.dispatch_id);
  out.emplace("status", dispatch_status_text(report.status));
  out.emplace("message", report.message);
  if (report.game) out.emplace("game", *report.game);
  if (report.action) out.emplace("action", *report.action);
  return out;
}

}  // namespace

bool emits_zeza_event(const ZezaEvent& event) {
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) return gift->streak_finished;
  return event.kind.is<ZezaEventKind::Like>() || event.kind.is<ZezaEventKind::Follow>() ||
         event.kind.is<ZezaEventKind::Share>() || event.kind.is<ZezaEventKind::Subscribe>();
}

ApplicationEventSink::ApplicationEventSink(SinkParts parts) : parts_(std::move(parts)) {}

void ApplicationEventSink::attach_taps_and_profiles(std::shared_ptr<PointsStore> taps,
                                                    std::shared_ptr<ViewerProfiles> profiles) {
  std::lock_guard lock(attached_mutex_);
  attached_ = TapsAndProfiles{std::move(taps), std::move(profiles)};
}

ApplicationEventSink::TapsAndProfiles ApplicationEventSink::taps_and_profiles() const {
  std::lock_guard lock(attached_mutex_);
  return attached_;
}

ActiveScene ApplicationEventSink::active_scene() const {
  if (parts_.active_scene) return parts_.active_scene->active_scene();
  return ActiveScene{std::string(kNoActiveScene), std::nullopt, std::nullopt};
}

void ApplicationEventSink::emit(std::string_view name, boost::json::value payload) const {
  if (!parts_.ui) return;
  if (auto sent = parts_.ui->emit(name, std::move(payload)); !sent) {
    commands_log().warn("emit {}: {}", name, sent.error());
  }
}

// ----- on_zeza_event -------------------------------------------------------------------------------

void ApplicationEventSink::on_zeza_event(const ZezaEvent& event) {
  // What a simulated event must not reach: the live's stored data and the gift catalogue.
  const bool real = !event.simulated;
  const TapsAndProfiles attached = taps_and_profiles();
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  const bool streak_running = gift && mid_streak(*gift);
  const bool viewer_known = event.user && !event.user->id.empty();

  // 1. Speech for chat.
  if (parts_.speech && event.user && event.kind.is<ZezaEventKind::Chat>()) speak_chat(*parts_.speech, event);

  // 2. The end of the connection closes the viewers' presence visits.
  if (real && attached.profiles && event.kind.is<ZezaEventKind::Disconnected>()) attached.profiles->close_stats_zeza();

  // 3. Viewer bookkeeping, taps and points.
  if (real && event.user && !trim_white_space(event.user->id).empty()) viewer_step(event, attached);

  // 4. Word board.
  if (parts_.word_board) parts_.word_board->word_board_engine(event);

  // 5. History.
  if (real && parts_.history) parts_.history->record_zeza_history(event, active_scene());

  // 6. Statistics boards.
  if (real && parts_.statistics) statistics_step(event);

  // 7. Gift learning, mid-streak gifts included.
  if (real && gift && parts_.gifts) {
    gifts::ZezaGift seen;
    seen.gift_id = gift->gift_id;
    seen.gift_name = gift->gift_name;
    seen.diamonds = gift->diamonds;
    seen.streakable = gift->streakable;
    seen.gift_image_url = gift->gift_image_url;
    (void)gifts::learn_zeza_gift(*parts_.gifts, seen);
  }

  // 8. Gift animation.
  if (gift && !streak_running && parts_.gift_animations) gift_animation_step(event, *gift);

  // 9. Screen triggers.
  if (parts_.screens) screens_step(event);

  // 10. Anonymous event feed.
  if (parts_.anonymous_feed && (gift || event.kind.is<ZezaEventKind::Follow>() ||
                                event.kind.is<ZezaEventKind::Share>() || event.kind.is<ZezaEventKind::Subscribe>())) {
    anonymous_feed_step(event);
  }

  // 11. Gift boards.
  if (parts_.gift_boards && viewer_known && (event.kind.is<ZezaEventKind::Chat>() || (gift && !streak_running))) {
    gift_boards_step(event);
  }

  // 12. ZEZA Fest. A running streak, a count of 0 or a gift without viewer stops here unless it
  // is finished, which the interface still hears of.
  if (gift && (streak_running || gift->count == 0 || !viewer_known)) {
    if (!gift->streak_finished) return;
  } else if (gift && real && parts_.livefest) {
    livefest_step(event, *gift);
  }

  // 13. The interface.
  if (emits_zeza_event(event)) emit("zeza_event", zeza_event_json(event));
}

void ApplicationEventSink::viewer_step(const ZezaEvent& event, const TapsAndProfiles& attached) {
  const ZezaUser& user = *event.user;
  const Viewer viewer = viewer_of(user);

  if (parts_.points) {
    if (auto key = handle_mapping(user)) parts_.points->map_handle(*key, user.id);
  }
  if (attached.profiles) {
    attached.profiles->record_viewer_profile(event);
    if (const auto* like = event.kind.get_if<ZezaEventKind::Like>(); like && attached.taps) {
      attached.taps->award_points(viewer, like->count);
    }
  }

  const PointsScale& scale = parts_.scale;
  const std::uint64_t now = parts_.clock->now_ms();
  std::uint64_t amount = 0;
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    amount = mid_streak(*gift) ? 0 : saturating_mul(scale.diamond, gift_value(*gift));
  } else if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    amount = saturating_mul(scale.like, like->count);
  } else if (event.kind.is<ZezaEventKind::Follow>()) {
    if (scale.follow == 0) return;
    std::lock_guard lock(points_guard_);
    if (!counted_followers_.insert(user.id).second) return;
    amount = scale.follow;
  } else if (event.kind.is<ZezaEventKind::Share>()) {
    amount = scale.share;
  } else if (event.kind.is<ZezaEventKind::Subscribe>()) {
    amount = scale.subscribe;
  } else if (event.kind.is<ZezaEventKind::Chat>()) {
    if (scale.chat == 0) return;
    std::lock_guard lock(points_guard_);
    if (!note_recent_key(chat_cooldown_, user.id, now)) return;
    amount = scale.chat;
  }
  if (amount != 0 && parts_.points) parts_.points->award_points(viewer, amount);
}

void ApplicationEventSink::statistics_step(const ZezaEvent& event) {
  StatisticsBoards& statistics = *parts_.statistics;
  const std::string today = statistics.today();
  for (int attempt = 0; attempt < 3; ++attempt) {
    statistics.ensure_day_boards(today);
    if (std::optional<bool> changed = statistics.apply_if_loaded(today, event)) {
      if (*changed) statistics.notify_changed();
      return;
    }
  }
  if (statistics.load_and_apply(today, event)) statistics.notify_changed();
}

void ApplicationEventSink::gift_animation_step(const ZezaEvent& event, const ZezaEventKind::Gift& gift) {
  GiftAnimations& animations = *parts_.gift_animations;
  const GiftAnimations::Settings settings = animations.gift_fx_settings();
  if (!settings.enabled || settings.disabled_gifts.contains(gift.gift_id)) return;
  // A screen that shows this gift's animation itself replaces the default one.
  if (gift.gift_id != 0 && animations.screen_plays_gift(gift.gift_id)) return;
  const std::uint64_t value = gift_value(gift);
  if (value < settings.min_coins) return;
  std::optional<GiftAnimations::Entry> entry = animations.gift_effect_lookup(gift.gift_id);
  if (!entry || !entry->effect_id) return;
  if (entry->name.empty()) entry->name = gift.gift_name;
  GiftAnimations::Request request;
  GiftAnimations::AssetLookup asset = animations.effect_asset(*entry->effect_id, parts_.clock->now_ms());
  if (std::holds_alternative<GiftAnimations::NoPlayableAsset>(asset)) return;
  if (auto* found = std::get_if<GiftAnimations::Asset>(&asset)) request.asset = std::move(found->asset);
  request.entry = std::move(*entry);
  if (event.user) request.nick = event.user->nick;
  request.value = value;
  request.count = std::max<std::uint32_t>(gift.count, 1);
  animations.queue_gift_animation(std::move(request));
}

void ApplicationEventSink::screens_step(const ZezaEvent& event) {
  ScreenTriggers& screens = *parts_.screens;
  std::optional<std::string> nick;
  if (event.user && !trim_white_space(event.user->nick).empty()) nick = event.user->nick;
  std::optional<std::uint64_t> gift_id;
  std::uint32_t count = 1;
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    gift_id = gift->gift_id;
    count = std::max<std::uint32_t>(gift->count, 1);
  }
  ScreenTriggers::Evaluation evaluation = screens.evaluate(event);
  if (evaluation.count_override) count = std::max<std::uint32_t>(*evaluation.count_override, 1);

  std::map<std::string, std::uint32_t> plays;
  for (const ScreenTriggers::Match& match : evaluation.matches) {
    if (match.game != kScreenGame) continue;
    std::uint32_t& entry = plays[match.action_id];
    entry = std::max(entry, match.count);
  }

  if (event.kind.is<ZezaEventKind::Join>() && event.user && !event.user->id.empty() &&
      screens.note_arrival(event.user->id)) {
    const std::string nick_key = pseudo_key(event.user->nick);
    const std::optional<std::string> handle_key =
        event.user->handle ? std::optional<std::string>(pseudo_key(*event.user->handle)) : std::nullopt;
    for (const ScreenTriggers::Screen& screen : screens.list_screens()) {
      for (const ScreenTriggers::Item& item : screen.items) {
        if (!item.enabled || !item.arrival) continue;
        if (item.pseudo) {
          const std::string wanted = pseudo_key(*item.pseudo);
          if (!wanted.empty() && wanted != nick_key && (!handle_key || wanted != *handle_key)) continue;
        }
        plays[screen.id + "/" + item.id] = 1;
      }
    }
  }

  for (const auto& [key, times] : plays) {
    const std::size_t slash = key.find('/');
    if (slash == std::string::npos) continue;
    const std::string screen_id = key.substr(0, slash);
    const std::string item_id = key.substr(slash + 1);
    std::optional<ScreenTriggers::Screen> screen = screens.find_screen(screen_id);
    if (!screen) continue;
    auto item = std::find_if(screen->items.begin(), screen->items.end(),
                             [&](const ScreenTriggers::Item& i) { return i.id == item_id; });
    if (item == screen->items.end()) continue;
    const std::uint32_t repeat_plays = times == 0 ? 0 : (item->repeat ? times : 1);
    screens.play_screen_item(screen_id, item_id, repeat_plays, nick, gift_id, count);
  }
}

void ApplicationEventSink::anonymous_feed_step(const ZezaEvent& event) {
  AnonymousFeed& feed = *parts_.anonymous_feed;
  if (!feed.has_receivers()) return;
  auto copy = std::make_shared<ZezaEvent>();
  copy->ts = event.ts;
  copy->kind = clone_zeza_event_kind(event.kind);
  copy->simulated = event.simulated;
  feed.send(std::move(copy));
}

void ApplicationEventSink::gift_boards_step(const ZezaEvent& event) {
  GiftBoards& boards = *parts_.gift_boards;
  const ZezaUser& user = *event.user;
  if (const auto* chat = event.kind.get_if<ZezaEventKind::Chat>()) {
    const GiftBoards::Snapshot snapshot = boards.gift_boards_snapshot();
    const std::uint64_t now = boards.now_ms();
    bool shown = false;
    for (const GiftBoards::Board& board : snapshot.boards) {
      if (!boards.gift_boards_on_chat(board.command, chat->text)) continue;
      const bool allowed =
          boards.allow_command(board.key, saturating_mul(snapshot.viewer_cooldown_s, 1000), user.id, now);
      const std::string nick = sanitize_text(user.nick, kNickMaxChars);
      if (allowed) {
        giftboards_log().info("classement des cadeaux {} demandé par {}", board.gift_name, nick);
        const std::uint64_t shown_for = saturating_mul(snapshot.duration_s, 1000);
        boards.show_board(board.key, now > std::numeric_limits<std::uint64_t>::max() - shown_for
                                         ? std::numeric_limits<std::uint64_t>::max()
                                         : now + shown_for);
        shown = true;
      } else {
        giftboards_log().info("classement des cadeaux {} : commande de {} en attente (délai par spectateur)",
                              board.gift_name, nick);
      }
    }
    if (shown) boards.notify_changed();
    return;
  }
  // A simulated gift shows like a real one but is never tallied.
  if (event.simulated) return;
  const auto& gift = *event.kind.get_if<ZezaEventKind::Gift>();
  const std::string today = boards.today();
  const std::uint64_t now = boards.now_ms();
  if (well_formed_day(today) && gift.gift_id != 0 && gift.count != 0) {
    boards.tally(today, gift.gift_id, user, gift.count, saturating_mul(gift.count, gift.diamonds), now);
  }
  boards.notify_changed();
}

void ApplicationEventSink::livefest_step(const ZezaEvent& event, const ZezaEventKind::Gift& gift) {
  const ZezaUser& user = *event.user;
  Viewer supporter = viewer_of(user);
  if (supporter.nick.empty()) supporter.nick = std::string(kAnonymousNick);
  parts_.livefest->record_gift(supporter, gift.gift_id, gift.count, gift.diamonds);
}

// ----- operations 2 to 6 ---------------------------------------------------------------------------

void ApplicationEventSink::emit_overlay_event(const DispatchJob& job) {
  if (job.game == kOverlayGame) return;
  const std::shared_ptr<OverlaySide>& side = parts_.overlays;
  if (!side || !side->feed) return;
  std::optional<ActionLabels> labels;
  if (side->labels) labels = side->labels(job.game, job.action_id);
  if (!labels) labels = ActionLabels{job.action_id, job.game};
  const std::uint64_t now = side->clock ? side->clock->now_ms() : parts_.clock->now_ms();

  ActionFeedEntry entry;
  entry.dispatch_id = job.dispatch_id;
  entry.action_label = sanitize_text(labels->action, kLabelMaxChars);
  entry.game_label = sanitize_text(labels->game, kLabelMaxChars);
  entry.viewer_nick = sanitize_text(job.viewer_nick, kNickMaxChars);
  entry.viewer_avatar = cdn_image(job.viewer_avatar);
  entry.time_ms = now;
  side->feed->record(std::move(entry));
  if (side->has_action_feed_overlay && side->has_action_feed_overlay() && side->notify_change) side->notify_change();
}

void ApplicationEventSink::emit_dispatch_result(const DispatchReport& report) {
  const std::shared_ptr<OverlaySide>& side = parts_.overlays;
  if (side && side->feed && side->feed->settle(report)) {
    if (side->has_action_feed_overlay && side->has_action_feed_overlay() && side->notify_change) side->notify_change();
  }
  emit("dispatch_result", dispatch_result_json(report));
}

void ApplicationEventSink::on_zeza_status(const ZezaStatus& status) {
  const bool pause = std::holds_alternative<ZezaIdle>(status) || std::holds_alternative<ZezaReconnecting>(status) ||
                     std::holds_alternative<ZezaWaiting>(status);
  // 1. The viewers' watch sessions end when the live stops or drops.
  if (pause) {
    if (auto profiles = taps_and_profiles().profiles) profiles->close_stats_zeza();
  }
  // 2. The overlays' live indicator.
  if (const std::shared_ptr<OverlaySide>& side = parts_.overlays; side && side->indicator) {
    const std::uint64_t now = side->clock ? side->clock->now_ms() : parts_.clock->now_ms();
    if (side->indicator->update(status_name(status), now) && side->notify_indicator) side->notify_indicator();
  }
  // 3. The history's connected time.
  if (parts_.history) {
    if (std::holds_alternative<ZezaIdle>(status)) {
      parts_.history->end_zeza_record();
    } else if (std::holds_alternative<ZezaConnected>(status)) {
      parts_.history->zeza_connected(active_scene());
    } else {
      parts_.history->zeza_interrupted();
    }
  }
  // 4. The shared status that the commands read.
  if (parts_.status_slot) parts_.status_slot->replace(status);
  // 5. The interface.
  emit("zeza_status", to_json(status));
}

void ApplicationEventSink::emit_zeza_warning(std::string_view message) {
  emit("zeza_warning", boost::json::object{{"message", message}});
}

void ApplicationEventSink::on_new_zeza_session(const std::string& username) {
  {
    std::lock_guard lock(points_guard_);
    counted_followers_.clear();
  }
  if (parts_.points) parts_.points->begin_zeza_board(username);
  if (TapsAndProfiles attached = taps_and_profiles(); attached.taps && attached.profiles) {
    attached.taps->begin_zeza_board(username);
    attached.profiles->begin_zeza_profiles(username);
  }
  if (parts_.overlays_zeza) parts_.overlays_zeza->begin_zeza(username);
  if (parts_.history) parts_.history->start_zeza_record(username);
  if (parts_.statistics) parts_.statistics->begin_zeza_stats(username);
  if (parts_.livefest) parts_.livefest->reset_zeza_total();
}

}  // namespace trovalen::zeza
