// The overlays' shared state during the run: the stores of overlay_store (each behind its own
// lock), and the live data that only lives in memory (queues, logs, counters, launches) behind the
// one live-data lock. The live-event consumer, the overlay tick, the commands and the pages' engine
// share it by reference.
//
// Lock discipline: one lock at a time, each for a short copy or update; steps return an effects
// batch that is run once every lock is released; hooks and callbacks are called with no lock of
// this state held and keep only a weak reference to it.
#pragma once

#include "async/change_channel.h"
#include "base/clock.h"
#include "base/hook_slot.h"
#include "base/locked.h"
#include "overlay_live/action_rows.h"
#include "overlay_live/card_requests.h"
#include "overlay_live/cards_and_sounds.h"
#include "overlay_live/chat_lines.h"
#include "overlay_live/consumer_records.h"
#include "overlay_live/dock_demo.h"
#include "overlay_live/game_statuses.h"
#include "overlay_live/gift_facts.h"
#include "overlay_live/launch_slots.h"
#include "overlay_live/overlay_effects.h"
#include "overlay_live/preview_demos.h"
#include "overlay_live/scene_gift_rules.h"
#include "overlay_live/state_copies.h"
#include "overlay_live/tallies.h"
#include "overlay_live/timed_queue.h"
#include "overlay_store/overlay_store_setup.h"
#include "overlay_store/store.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace trovalen::stats {
class ViewerProfiles;
}
namespace trovalen::audio {
class MediaLibrary;
}

namespace trovalen::overlay_live {

// The most viewers whose follow is remembered in one live; the set starts again beyond it.
inline constexpr std::size_t kMaxRememberedFollowers = 200'000;
// One share per viewer counts within this window.
inline constexpr std::uint64_t kShareWindowMs = 60'000;
// A full show queue is warned about once per overlay within this window.
inline constexpr std::uint64_t kLaunchWarningWindowMs = 60'000;

// One alerts overlay's alerts (their type picks the sound each plays when it comes up), and the
// ones that come up without a sound.
struct AlertQueue {
  DisplayQueue<Alert> alerts;
  std::unordered_set<std::uint64_t> silent;  // by sequence number
};

// A look tried on an overlay's preview: its design and style in place of the stored ones.
struct PreviewLook {
  std::uint8_t design = 1;
  overlay_store::OverlayStyle style;
};

// A test asked for an overlay's preview pages: which variant of its demonstration, from when.
struct PreviewTest {
  static constexpr std::uint8_t kNone = 255;
  std::uint8_t variant = kNone;
  std::uint64_t start_ms = 0;
};

// Rule sounds that wait for the one playing to end.
struct RuleSoundQueue {
  std::deque<RuleSound> pending;
  std::optional<std::uint64_t> current_id;  // the playing sounds' entry of the one playing
  std::uint64_t dropped = 0;                // waiting sounds dropped because too many waited
};

// What the live changes in memory, behind the live-data lock. Each area of the live state keeps
// its members in its own block below.
struct LiveData {
  explicit LiveData(std::uint64_t hash_seed)
      : followers(0, KeyedTextHash{hash_seed}),
        share_window(hash_seed, kShareWindowMs),
        launch_throttle(hash_seed, kLaunchWarningWindowMs) {}

  // ---- The live's counts ------------------------------------------------------------------------
  std::optional<std::uint64_t> like_total;  // the last like total seen
  std::optional<std::uint64_t> viewers;     // the last viewer count
  std::uint64_t peak_viewers = 0;
  // Viewers whose follow counted in this live, and the viewers' last counted share. Both are
  // emptied at a new live.
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> followers;
  TimeWindowCache share_window;

  // ---- Chat and recent events ---------------------------------------------------------------------
  ChatLog chat;
  RecentLog recent;

  // ---- Win counters, by overlay id ---------------------------------------------------------------
  std::map<std::string, WinCounter, std::less<>> win_counters;

  // ---- Hearts and cannon shots of the live-event consumer ------------------------------------------
  LatestItems<HeartsBurst> hearts;
  LatestItems<CannonShot> cannon;

  // ---- The simulated live's board, kept beside the statistics (which leave simulations out) -------
  // The leaderboards rank it with the statistics' board, from a simulation's start until the next
  // simulation or the connection of a real live.
  Board simulated_board;

  // ---- Previews, by overlay id -------------------------------------------------------------------
  // What the interface's preview of an overlay shows instead of the stored state, and the settings
  // being edited that it shows instead of the stored ones.
  std::map<std::string, PreviewState, std::less<>> previews;
  std::map<std::string, overlay_store::OverlaySettings, std::less<>> preview_settings;
  // The look being tried on in the interface, shown by the overlay's preview pages only.
  std::map<std::string, PreviewLook, std::less<>> preview_looks;
  // The test the preview pages show in their demonstration.
  std::map<std::string, PreviewTest, std::less<>> preview_tests;
  // Until when (Unix ms) the overlay's ordinary pages show its test rather than the live.
  std::map<std::string, std::uint64_t, std::less<>> page_tests;
  // The last request number of the look being tried, so that a late request cannot undo a newer one.
  std::map<std::string, std::uint64_t, std::less<>> preview_seqs;

  // ---- Viewer cards of the score, identity and tap card overlays -----------------------------------
  std::map<std::string, CardRequests, std::less<>> cards;  // by overlay id, from the first request
  // The taps board the milestones of tap cards are read in; none until the taps store is handed on.
  std::shared_ptr<const PointsValues> taps;
  // The points board the score and identity cards read; none until the points store is handed on.
  std::shared_ptr<const PointsValues> points;

  // ---- Timed displays and sounds, moved on by the overlay tick ------------------------------------
  // By overlay id: the alerts and the shows (the viewer cards are in `cards`).
  std::map<std::string, AlertQueue, std::less<>> alert_queues;
  std::map<std::string, ShowQueue, std::less<>> shows;
  LaunchMarksTable launch_marks;
  LastResults last_results;
  PlayingSounds playing_sounds;
  // Rule sounds waiting for their turn, played one after the other.
  RuleSoundQueue rule_sounds;
  // When the tick next has something to hide in the feed and in the chat overlays.
  std::optional<std::uint64_t> feed_expiry_ms;
  std::optional<std::uint64_t> chat_expiry_ms;
  // The end time of each word board round already seen ended (so it is noticed once).
  std::map<std::string, std::uint64_t, std::less<>> ended_rounds;

  // ---- Launches -----------------------------------------------------------------------------------
  // When each overlay's full show queue was last warned about (once a minute at most).
  TimeWindowCache launch_throttle;

  // ---- Valorant overlays, by overlay id -----------------------------------------------------------
  // Unix seconds from which the day's statistics count again; in memory only, so a restart counts
  // from the start of the day.
  std::map<std::string, std::uint64_t, std::less<>> valorant_resets;

  // ---- Rows of the action feed overlays ---------------------------------------------------------
  ActionRows action_rows;
  std::uint64_t action_seq = 0;  // the last row's number
};

// The card overlay's queue, made with the gap and viewer window of `timing` on its first request
// (a chat command's or a launch's).
[[nodiscard]] CardRequests& card_queue_of(LiveData& live, const std::string& overlay_id, const CardTiming& timing,
                                          std::uint64_t hash_seed);

class TriggerSoundPlayer;
class CardBoards;

struct OverlaysState {
  OverlaysState(std::shared_ptr<const overlay_store::OverlayStores> stores, std::shared_ptr<const Clock> clock,
                std::uint64_t hash_seed);

  std::shared_ptr<const overlay_store::OverlayStores> stores;
  std::shared_ptr<const Clock> clock;
  std::uint64_t hash_seed;  // per process: maps keyed by viewer ids or nicks

  Locked<LiveData> live;
  // Raised after a change that the overlay pages must see (their streams wait on it).
  async::ChangeSignal changed;
  DockShared dock;
  GameStatusPublisher statuses;

  // ---- Scene rules and gift names, set at start-up ------------------------------------------------
  // The gift rules of a scene (its id; empty: the active scene), for the win counters and the
  // timers; empty while unset.
  HookSlot<std::vector<SceneGiftRule>(std::string_view scene_id)> scene_gift_rules_hook;
  // The gift catalogue's name of a gift id, when it knows one.
  HookSlot<std::optional<std::string>(std::uint64_t gift_id)> gift_name_hook;
  // The labels of a game action, (action, game), as the action feed shows them; the ids while
  // unset.
  HookSlot<std::pair<std::string, std::string>(std::string_view game, std::string_view action)> action_labels_hook;

  // The current instance list (a shared, immutable snapshot).
  [[nodiscard]] overlay_store::InstanceSnapshot instances() const { return stores->instances->snapshot(); }
  [[nodiscard]] std::uint64_t now_ms() const { return clock->now_ms(); }

  // ---- Previews' demonstrations, set at start-up ---------------------------------------------------
  // The gift list the demonstrations pick their gifts from; none while unset.
  HookSlot<std::vector<DemoGift>()> demo_gifts_hook;

  // ---- Sounds and linked scene rules, installed at start-up ---------------------------------------
  // The sound player (none: sounds are dropped).
  std::atomic<std::shared_ptr<TriggerSoundPlayer>> sound_player;
  // Runs the scene rule linked to an overlay's result.
  HookSlot<void(const LinkedRun&)> linked_hook;
  // The name of the scene a link points to, for the tests of the interface.
  HookSlot<std::optional<std::string>(const RuleLink&)> scene_lookup_hook;

  // ---- Launches ---------------------------------------------------------------------------------
  // The draws of wheels and slot machines, one at a time.
  Locked<std::unique_ptr<RandomSource>> random_source;
  // The boards a viewer card looks its viewer up in (none: the card shows the asking viewer).
  std::atomic<std::shared_ptr<CardBoards>> card_boards;
  // The media library that media overlays show from, set at start-up (none: no media is found).
  std::shared_ptr<const audio::MediaLibrary> media_library;
  // Told the warnings a launch gives (a full show queue); none: they are only logged.
  HookSlot<void(const std::string&)> notice_hook;
  // Shows a screen page (its id, the payload): the text it shows or the refusal; installed by the
  // screens when they start.
  HookSlot<std::expected<std::string, std::string>(const std::string& page_id, const std::string& payload)>
      screen_launcher;

  // ---- What the overlay pages' snapshots look up, set at start-up ----------------------------------
  // The gift catalogue's picture of a gift id as a data URL, when it has one.
  HookSlot<std::optional<std::string>(std::uint64_t gift_id)> gift_image_lookup;
  // The compiled blocked words of each chat overlay, with the word list they were compiled from.
  struct CompiledBlockedWords {
    std::vector<std::string> words;
    std::shared_ptr<const BlockedWords> matcher;
  };
  // A cache: the pages' engine fills it while it only reads the rest of this state.
  mutable Locked<std::map<std::string, CompiledBlockedWords, std::less<>>> blocked_words_cache;
  // A gift of the catalogue by its id, as the pages name and price it.
  HookSlot<std::optional<GiftFacts>(std::uint64_t gift_id)> gift_facts_hook;
  // The statistics' viewer profiles the viewer cards read (follow date, team, watch time); none
  // until the start-up hands them on (`set_viewer_profiles`).
  std::atomic<std::shared_ptr<const stats::ViewerProfiles>> viewer_profiles;
  // The rank each card overlay last showed, by overlay id: a page that refreshes often reuses it
  // for a quarter of a second instead of ranking the whole board at every snapshot.
  struct CardRank {
    std::string viewer_id;
    std::uint64_t seq = 0;
    PointsPeriod period = PointsPeriod::toujours;
    std::uint64_t computed_ms = 0;
    std::optional<std::uint32_t> rank;
  };
  mutable Locked<std::map<std::string, CardRank, std::less<>>> card_ranks;
};

// Hands on the viewer profiles the viewer cards read.
inline void set_viewer_profiles(OverlaysState& state, std::shared_ptr<const stats::ViewerProfiles> profiles) {
  state.viewer_profiles.store(std::move(profiles));
}

}  // namespace trovalen::overlay_live
