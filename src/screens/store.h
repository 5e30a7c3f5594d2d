// The screens store: the one owner of every screen (1 to 20 of them, kept in screens.json, their
// media under "screens/<id>/"), and of what hangs off them while the application runs: the rules
// that match live events against the items' triggers, the viewers already seen arriving, the feed
// of plays to the screen pages, the change signal, the animation screen, the gift animations
// service and the play queue of each screen with its player.
//
// Readers get copies. Every change goes through `modify`, which holds one commit lock from the
// copy of the list to the save and the swap, so that two commands changing screens at the same
// time both keep their change. Every other field has its own lock, held only for a copy, a
// replacement or a look-up; no two are held at once but the queue registry's before one queue's.
#pragma once

#include "async/broadcast.h"
#include "async/change_channel.h"
#include "base/clock.h"
#include "base/hook_slot.h"
#include "base/locked.h"
#include "engine/rules_engine.h"
#include "play_queue/play_queue.h"
#include "screens/gift_animations.h"
#include "screens/play.h"
#include "screens/records.h"

#include <boost/asio/any_io_executor.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace trovalen::screens {

inline constexpr std::size_t kMaxScreens = 20;
inline constexpr std::size_t kMaxItems = 200;
inline constexpr std::size_t kFeedCapacity = 4096;
inline constexpr std::string_view kScreensFileName = "screens.json";
inline constexpr std::string_view kMediaFolderName = "screens";

// "{} écrans au maximum.", "{} médias au maximum par écran.".
[[nodiscard]] std::string too_many_screens_text();
[[nodiscard]] std::string too_many_items_text();

// What the store starts with: the list read from screens.json (a bare list too) with the screens
// of invalid ids and those past the 20th left out (the file keeps them until the next save), or
// the default screen "Écran 1", written at once, when none is left. `notice` for the start-up
// warnings when the file was unreadable.
struct LoadedScreens {
  std::vector<Screen> screens;
  std::optional<std::string> notice;
};
[[nodiscard]] LoadedScreens load_screens(const std::filesystem::path& data_folder);

// The file's text written through the store files' atomic save; the system's text on failure.
[[nodiscard]] std::expected<void, std::string> save_screens(const std::filesystem::path& path,
                                                            const std::vector<Screen>& screens);

// The screen "Écran 1" with a new id.
[[nodiscard]] Screen default_screen();

// How the store runs its players: where they run (none: no queue, every play goes straight to
// the pages) and the queues' clock and limits.
struct PlayerSetup {
  std::optional<boost::asio::any_io_executor> executor;
  play_queue::QueueOptions queue;
};

class ScreensStore : public std::enable_shared_from_this<ScreensStore> {
 public:
  struct Options {
    std::filesystem::path path;       // screens.json
    std::filesystem::path media_dir;  // the "screens" folder
    std::shared_ptr<const Clock> clock;
    PlayerSetup players;
    // How long a play waits for its gift animation to download before it is given up.
    std::chrono::milliseconds animation_wait{10'000};
  };

  // The store over `screens`, its rules built once.
  [[nodiscard]] static std::shared_ptr<ScreensStore> create(std::vector<Screen> screens, Options options);

  ScreensStore(std::vector<Screen> screens, Options options);
  ScreensStore(const ScreensStore&) = delete;
  ScreensStore& operator=(const ScreensStore&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return options_.path; }
  [[nodiscard]] const std::filesystem::path& media_dir() const { return options_.media_dir; }
  // The media folder of a screen (the id must be valid).
  [[nodiscard]] std::filesystem::path screen_folder(std::string_view screen_id) const;

  // ---- The list ------------------------------------------------------------------------------
  [[nodiscard]] std::vector<Screen> list() const;
  // The first screen with that id, byte for byte.
  [[nodiscard]] std::optional<Screen> find(std::string_view id) const;
  // The first screen the display window shows (`irl`).
  [[nodiscard]] std::optional<Screen> find_irl() const;

  // Runs `read` on the list under its lock (for readers that take only a few fields).
  template <class F>
  decltype(auto) read(F&& read) const {
    return screens_.with(std::forward<F>(read));
  }

  // A change of the list: `change` gets a copy, changes it or refuses (its French error); the
  // changed copy is saved, then put in place, the rules rebuilt, the change signal moved and the
  // listener told. The commit lock is held from the copy to the end, so that concurrent changes
  // follow one another. The list after the change, or the refusal or the save's error ("Écrans
  // non enregistrés : ..."), in which case nothing changed.
  using Change = std::function<std::expected<void, std::string>(std::vector<Screen>& screens)>;
  [[nodiscard]] std::expected<std::vector<Screen>, std::string> modify(const Change& change);

  // Told each committed list (the interface event), under its own lock: it must not commit.
  void set_listener(std::function<void(const std::vector<Screen>&)> listener);

  // ---- Live matching -------------------------------------------------------------------------
  // The screens' rules on one event (under the engine's lock), with the combo increment the
  // engine tracked for it.
  struct Evaluation {
    std::vector<RuleMatch> matches;
    std::optional<std::uint32_t> combo_increment;
  };
  [[nodiscard]] Evaluation evaluate(const ZezaEvent& event);
  // Records a viewer's arrival: true the first time in this live.
  [[nodiscard]] bool note_arrival(const std::string& viewer_id);
  // A new live begins: the engine's per-live state and the arrivals start again.
  void new_live();

  // ---- Plays ---------------------------------------------------------------------------------
  // The plays to the screen pages (the latest 4096 kept for the streams that lag).
  [[nodiscard]] const async::Broadcast<std::shared_ptr<const ScreenPlay>>& feed() const { return feed_; }
  // Numbers `play` with the next play number and sends it; the play as sent.
  std::shared_ptr<const ScreenPlay> publish(ScreenPlay play);
  // Moves after every commit and every change of the animation screen.
  [[nodiscard]] const async::ChangeSignal& changed() const { return changed_; }

  // ---- Pages showing a screen ----------------------------------------------------------------
  // Counts one page (a preview too) following the screen's plays while the returned hold lives;
  // the hold may outlive the store.
  [[nodiscard]] std::shared_ptr<void> follow(std::string screen_id);
  // Whether some page (a preview too) follows the screen's plays now.
  [[nodiscard]] bool followed(std::string_view screen_id) const;

  // ---- Gift animations -----------------------------------------------------------------------
  [[nodiscard]] std::optional<std::string> animation_screen() const;
  // Sets the screen gift animations play on, and moves the change signal.
  void set_animation_screen(std::optional<std::string> screen_id);
  [[nodiscard]] std::shared_ptr<GiftAnimations> gift_animations() const;
  void set_gift_animations(std::shared_ptr<GiftAnimations> service);

  // ---- The display window's videos -----------------------------------------------------------
  void set_irl_video_names(std::set<std::string> names);
  [[nodiscard]] bool is_irl_video(std::string_view name) const;

  // ---- Play queues ---------------------------------------------------------------------------
  // The screen's queue, made with its player on first use; none for an invalid id or without an
  // executor.
  [[nodiscard]] std::shared_ptr<ScreenQueue> queue_for(const std::string& screen_id);
  // The screen's queue when it has one.
  [[nodiscard]] std::shared_ptr<ScreenQueue> find_queue(std::string_view screen_id) const;
  // Takes the screen's queue out of the registry and closes it (its entries go, its player ends).
  void remove_queue(std::string_view screen_id);
  // One row per screen, in the list's order; zeros for a screen without a queue.
  struct QueueStatus {
    std::string screen;
    play_queue::QueueCounts counts;
  };
  [[nodiscard]] std::vector<QueueStatus> queue_status() const;
  // What a screen plays now (its queue's current play).
  [[nodiscard]] std::optional<ScreenCurrent> current_play_of(std::string_view screen_id) const;
  [[nodiscard]] const play_queue::PlayClock& play_clock() const;
  // Where the store's own tasks run (players, plays waiting for their animation); none: no task.
  [[nodiscard]] const std::optional<boost::asio::any_io_executor>& executor() const {
    return options_.players.executor;
  }
  [[nodiscard]] std::chrono::milliseconds animation_wait() const { return options_.animation_wait; }
  // The wall clock's Unix milliseconds.
  [[nodiscard]] std::uint64_t now_ms() const;

 private:
  std::expected<std::vector<Screen>, std::string> commit(std::vector<Screen> screens);
  void rebuild_rules();

  const Options options_;
  std::mutex commit_mutex_;
  Locked<std::vector<Screen>> screens_;
  Locked<engine::RulesEngine> engine_;
  Locked<std::unordered_set<std::string>> arrived_;
  async::Broadcast<std::shared_ptr<const ScreenPlay>> feed_{kFeedCapacity};
  async::ChangeSignal changed_;
  HookSlot<void(const std::vector<Screen>&)> listener_;
  Locked<std::optional<std::string>> animation_screen_;
  Locked<std::shared_ptr<GiftAnimations>> gift_animations_;
  Locked<std::map<std::string, std::shared_ptr<ScreenQueue>, std::less<>>> queues_;
  Locked<std::set<std::string, std::less<>>> irl_video_names_;
  using Followers = Locked<std::map<std::string, std::size_t, std::less<>>>;
  std::shared_ptr<Followers> followers_ = std::make_shared<Followers>();
  std::atomic<std::uint64_t> feed_seq_{0};
};

}  // namespace trovalen::screens
