// What a change of overlay state does outside that state: sounds to play, entries for the recent
// feed and results that may fire linked scene rules. Steps collect them under the lock and the
// caller carries them out once the lock is released.
#pragma once

#include "overlay_store/game_state.h"
#include "overlay_store/rule_link.h"
#include "overlay_store/settings_games.h"

#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay_live {

using overlay_store::RuleLink;
using overlay_store::RuleSound;
using overlay_store::Viewer;

// One entry of the recent feed: a short title, who caused it and its text.
struct FeedEntry {
  std::string label;
  Viewer viewer;
  std::string detail;
  friend bool operator==(const FeedEntry&, const FeedEntry&) = default;
};

// What an overlay shows as its result and the scene rule it names.
struct LinkedOutcome {
  std::string result;
  std::optional<RuleLink> link;
  friend bool operator==(const LinkedOutcome&, const LinkedOutcome&) = default;
};

// One overlay result that may fire a linked scene rule.
struct LinkedRun {
  std::string overlay_id;
  std::string who;
  std::optional<std::string> avatar;
  std::optional<std::string> viewer_id;
  std::vector<std::string> chain;  // overlays launched on the way here, oldest first
  std::optional<LinkedOutcome> outcome;
  bool test = false;    // a test from the interface
  bool manual = false;  // launched by hand rather than by a live viewer
  friend bool operator==(const LinkedRun&, const LinkedRun&) = default;
};

// One batch of effects, carried out in member order.
struct OverlayEffects {
  std::vector<RuleSound> sounds;
  std::vector<FeedEntry> feed;
  std::vector<LinkedRun> linked;
  [[nodiscard]] bool empty() const { return sounds.empty() && feed.empty() && linked.empty(); }
  friend bool operator==(const OverlayEffects&, const OverlayEffects&) = default;
};

}  // namespace trovalen::overlay_live
