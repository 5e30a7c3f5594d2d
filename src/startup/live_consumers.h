// The features that react to the live: each registers one or more consumers at start-up, at its
// place in the fan-out, and the application event sink calls them in that order for every live
// event, status, new live and game action sent on a viewer's behalf. A consumer keeps its own data behind its own lock
// and takes it inside these calls; the sink never holds two of them at once.
#pragma once

#include "live_records/dispatch_job.h"
#include "live_records/zeza_event.h"
#include "live_records/zeza_status.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen {

// One feature's reaction to the live. Every operation is optional.
class LiveEventConsumer {
 public:
  virtual ~LiveEventConsumer() = default;
  // One live event.
  virtual void on_live_event(const ZezaEvent& event) { (void)event; }
  // A new connection status.
  virtual void on_live_status(const ZezaStatus& status) { (void)status; }
  // A new live begins for `account`: the live data carries over or starts anew.
  virtual void on_new_live(const std::string& account) { (void)account; }
  // A game action on its way to a game (the overlays' own actions excepted).
  virtual void on_action_sent(const DispatchJob& job) { (void)job; }
  // The outcome of an action sent: its dispatch id says which.
  virtual void on_action_result(const DispatchReport& report) { (void)report; }
};

// Whether simulated events (the streamer's test of the set-up) reach a consumer. Those kept out
// are the live's stored data (points, taps, profiles, history, statistics, gift tallies, the
// ZEZA Fest) and the gift catalogue.
enum class SimulatedEvents { reach, kept_out };

// The order of the fan-out. Statuses and new lives go to the consumers in the same order.
namespace live_position {
inline constexpr int speech = 10;           // chat read aloud
inline constexpr int presence_end = 20;     // the end of the connection closes the viewers' visits
inline constexpr int viewer_handles = 30;   // handle mapping of the points; a new live's points board
inline constexpr int viewer_profiles = 31;  // viewer profiles and taps
inline constexpr int viewer_points = 32;    // points by the scale
inline constexpr int overlays = 40;         // word board, the dock's state, the overlays' new live, the action feed
inline constexpr int history = 50;
inline constexpr int statistics = 60;
inline constexpr int gift_learning = 70;  // the gift catalogue learns prices and pictures
inline constexpr int gift_animation = 80;
inline constexpr int screens = 90;
inline constexpr int anonymous_feed = 100;
inline constexpr int gift_boards = 110;
inline constexpr int livefest = 120;
inline constexpr int creations = 130;        // the pages of creations light their cases
inline constexpr int game_packs = 140;       // an install waits for the end of the live, or is paced
inline constexpr int voice_downloads = 150;  // the voice downloads wait while the streamer is live
}  // namespace live_position

// The registered consumers. Registration may come while the live runs (a feature built after the
// sink); each call of the sink reads one consistent list.
class LiveConsumers {
 public:
  struct Entry {
    int position = 0;
    std::shared_ptr<LiveEventConsumer> consumer;
    bool takes_simulated = true;
  };
  using List = std::vector<Entry>;

  // Adds `consumer` at `position`, after those already there.
  void add(int position, std::shared_ptr<LiveEventConsumer> consumer, SimulatedEvents simulated);
  // The consumers in order.
  [[nodiscard]] std::shared_ptr<const List> list() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const List> list_ = std::make_shared<const List>();
};

}  // namespace trovalen
