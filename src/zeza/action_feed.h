// The overlays' side of the live as the event sink keeps it: the action feed (the actions
// dispatched during the live, newest first, shown by the `action_feed` overlay pages) and the
// live indicator (the connection state and when the live started). The overlay engine owns both
// and hands them to the sink with its clock, its action-label provider and its change signals.
#pragma once

#include "base/clock.h"
#include "dispatch_job.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::zeza {

enum class FeedStatus : std::uint8_t { Pending = 0, Ok = 1, Failed = 2 };

// One line of the action feed.
struct ActionFeedEntry {
  std::string dispatch_id;
  std::string action_label;  // at most 60 characters
  std::string game_label;    // at most 60 characters
  std::string viewer_id;     // left empty by the live
  std::string viewer_nick;   // at most 64 characters
  std::optional<std::string> viewer_avatar;
  std::string message;
  std::uint64_t seq = 0;
  std::uint64_t time_ms = 0;
  FeedStatus status = FeedStatus::Pending;
  friend bool operator==(const ActionFeedEntry&, const ActionFeedEntry&) = default;
};

// The last 50 dispatched actions, newest first, with a sequence counter. Thread-safe.
class ActionFeed {
 public:
  static constexpr std::size_t kCapacity = 50;

  // Numbers the entry (the counter plus one), puts it first and lets the oldest one fall off.
  void record(ActionFeedEntry entry);
  // Settles the newest pending entry of the report's dispatch id: applied makes it ok; rejected,
  // unsupported and not ready make it failed with the report's message (sanitised, at most 80
  // characters); queued changes nothing. True when an entry changed.
  bool settle(const DispatchReport& report);

  std::vector<ActionFeedEntry> entries() const;
  std::uint64_t counter() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ActionFeedEntry> entries_;
  std::uint64_t counter_ = 0;
};

// The live as the overlays show it: the state name of the last status and when the live started.
struct ZezaIndicatorState {
  std::string state = "idle";
  std::optional<std::uint64_t> live_start_ms;
  std::uint64_t version = 0;
  friend bool operator==(const ZezaIndicatorState&, const ZezaIndicatorState&) = default;
};

class ZezaIndicator {
 public:
  // Stores the state name; the first `connected` also fixes the live start at `now_ms`. When
  // anything changed the version grows by one and true is returned.
  bool update(std::string_view state, std::uint64_t now_ms);
  ZezaIndicatorState snapshot() const;

 private:
  mutable std::mutex mutex_;
  ZezaIndicatorState state_;
};

// An action's label and its game's label.
struct ActionLabels {
  std::string action;
  std::string game;
};

// What the overlay engine gives the sink.
struct OverlaySide {
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ActionFeed> feed;
  std::shared_ptr<ZezaIndicator> indicator;
  // The registered action-label provider; nothing while none is registered.
  std::function<std::optional<ActionLabels>(std::string_view game, std::string_view action)> labels;
  // Whether a stored overlay instance is of the kind `action_feed`.
  std::function<bool()> has_action_feed_overlay;
  // Wakes the open overlay streams (they rebuild their snapshots).
  std::function<void()> notify_change;
  // The live indicator's own change signal.
  std::function<void()> notify_indicator;
};

}  // namespace trovalen::zeza
