// The application event sink: the one object through which the live machinery reaches the rest
// of the application. Each live event goes, in a fixed order, to speech, the viewer bookkeeping
// with points and taps, the word board, the history, the statistics, the gift catalogue, the gift
// animations, the screens, the anonymous feed, the gift boards, the ZEZA Fest and last the
// interface (`zeza_event`). Statuses, dispatch results and warnings reach the interface only
// through here. A simulated event (a test of the streamer's set-up) reaches the interface, the
// overlays, speech and the screens like a real one, but never the stored data of the live
// (points, taps, profiles, history, statistics, gift tallies, ZEZA Fest) nor the gift catalogue.
#pragma once

#include "base/clock.h"
#include "base/ui_events.h"
#include "zeza/action_feed.h"
#include "zeza/app_event_sink.h"
#include "zeza/chat_speech.h"
#include "zeza/recent_keys.h"
#include "zeza/sink_consumers.h"
#include "zeza_status.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace trovalen::gifts {
class GiftCatalogue;
}

namespace trovalen::zeza {

// Points per unit of each kind of event.
struct PointsScale {
  std::uint64_t diamond = 0;
  std::uint64_t like = 0;
  std::uint64_t follow = 0;
  std::uint64_t share = 0;
  std::uint64_t subscribe = 0;
  std::uint64_t chat = 0;
};

// A paid chat message earns points at most once per this long per viewer.
inline constexpr std::uint64_t kChatPointsWindowMs = 10'000;

// What the sink reaches. Everything but the interface, the status slot and the clock is
// optional: a feature left empty is not fed.
struct SinkParts {
  UiEvents* ui = nullptr;  // must outlive the sink
  std::shared_ptr<ZezaStatusSlot> status_slot;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ActiveSceneProvider> active_scene;
  std::shared_ptr<OverlaySide> overlays;
  std::shared_ptr<OverlaysZeza> overlays_zeza;
  std::shared_ptr<SpeechService> speech;
  std::shared_ptr<PointsStore> points;
  PointsScale scale;  // copied from the points settings when the sink is built
  std::shared_ptr<WordBoard> word_board;
  std::shared_ptr<ZezaHistory> history;
  std::shared_ptr<StatisticsBoards> statistics;
  std::shared_ptr<gifts::GiftCatalogue> gifts;
  std::shared_ptr<GiftAnimations> gift_animations;
  std::shared_ptr<ScreenTriggers> screens;
  std::shared_ptr<AnonymousFeed> anonymous_feed;
  std::shared_ptr<GiftBoards> gift_boards;
  std::shared_ptr<Livefest> livefest;
};

class ApplicationEventSink final : public AppEventSink {
 public:
  explicit ApplicationEventSink(SinkParts parts);

  // The taps store and the viewer profiles arrive together after the sink is built; until then
  // events earn points but feed neither.
  void attach_taps_and_profiles(std::shared_ptr<PointsStore> taps, std::shared_ptr<ViewerProfiles> profiles);

  void on_zeza_event(const ZezaEvent& event) override;
  void emit_overlay_event(const DispatchJob& job) override;
  void emit_dispatch_result(const DispatchReport& report) override;
  void on_zeza_status(const ZezaStatus& status) override;
  void emit_zeza_warning(std::string_view message) override;
  void on_new_zeza_session(const std::string& username) override;

 private:
  struct TapsAndProfiles {
    std::shared_ptr<PointsStore> taps;
    std::shared_ptr<ViewerProfiles> profiles;
  };

  TapsAndProfiles taps_and_profiles() const;
  ActiveScene active_scene() const;

  void viewer_step(const ZezaEvent& event, const TapsAndProfiles& attached);
  void statistics_step(const ZezaEvent& event);
  void gift_animation_step(const ZezaEvent& event, const ZezaEventKind::Gift& gift);
  void screens_step(const ZezaEvent& event);
  void anonymous_feed_step(const ZezaEvent& event);
  void gift_boards_step(const ZezaEvent& event);
  void livefest_step(const ZezaEvent& event, const ZezaEventKind::Gift& gift);
  void emit(std::string_view name, boost::json::value payload) const;

  SinkParts parts_;

  mutable std::mutex attached_mutex_;
  TapsAndProfiles attached_;

  // The points guard: viewers whose follow already earned points, and the chat cooldown.
  std::mutex points_guard_;
  std::unordered_set<std::string> counted_followers_;
  RecentKeys chat_cooldown_{kChatPointsWindowMs};
};

// The interface's event for a live event, when it has one: likes, follows, shares,
// subscriptions and finished gifts.
bool emits_zeza_event(const ZezaEvent& event);

}  // namespace trovalen::zeza
