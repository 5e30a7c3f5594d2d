// The dock's demonstration and the two dock states behind their locks. Before any live, and when
// the streamer asks for a test, the dock page shows a scripted live: a fixed list of events
// applied to a preview state (and, during a replay, to the live state as test rows).
#pragma once

#include "async/change_channel.h"
#include "base/locked.h"
#include "live_records/zeza_event.h"
#include "overlay_live/dock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trovalen::overlay_live {

// The preview shows a live that began this long before its first scripted event.
inline constexpr std::uint64_t kDockDemoLeadMs = 754'000;

// The demonstration's big gift.
struct DockDemoGift {
  std::string name;
  std::uint64_t id = 0;
  std::uint32_t diamonds = 0;
  friend bool operator==(const DockDemoGift&, const DockDemoGift&) = default;
};

// The gift the application offers for the demonstration once the gift catalogue is ready.
using DockDemoGiftHook = std::function<std::optional<DockDemoGift>()>;
// The gift catalogue's name of a gift id, when it knows one.
using DockGiftNames = std::function<std::optional<std::string>(std::uint64_t gift_id)>;

// One event of the script, `offset_ms` after the one before it.
struct DockDemoStep {
  std::uint64_t offset_ms = 0;
  ZezaEvent event;
};

// The demonstration script: arrivals, French chat lines, likes, a follow, a share, a subscription,
// a streak of 30 roses, the big gift (`big_gift`, else the lion) and a combo of 12 finger hearts.
[[nodiscard]] std::vector<DockDemoStep> dock_demo_events(const std::optional<DockDemoGift>& big_gift);

// The time from the script's start to its last event.
[[nodiscard]] std::uint64_t dock_demo_span_ms(std::span<const DockDemoStep> script);

// Puts the whole demonstration in `preview`: a fresh state (next epoch, status "connected", begun
// kDockDemoLeadMs before the script) with every event applied at its time, the last one at now.
void fill_dock_preview(DockState& preview, std::span<const DockDemoStep> script, const DockGiftNames& names,
                       std::uint64_t now_ms, std::uint64_t table_key);

// The dock's two states, each behind its own lock (never both held), and what the page's stream
// waits on.
struct DockShared {
  DockShared(std::uint64_t live_key, std::uint64_t preview_key)
      : preview_key(preview_key), live(new_dock_state(live_key)), preview(new_dock_state(preview_key)) {}

  const std::uint64_t preview_key;  // the hashing key of the preview's viewers table

  async::ChangeSignal changed;  // raised, with no lock held, after a change pages must see
  Locked<DockState> live;       // fed by the live's events
  Locked<DockState> preview;    // fed by the demonstration
  Locked<DockDemoGiftHook> demo_gift_hook;
  std::atomic<bool> demo_running{false};
};

// Puts the demonstration in the preview (fill_dock_preview), its big gift from the hook and its
// gifts' names from `names`, which is asked before the preview is locked. The caller raises the
// change signal.
void start_dock(DockShared& shared, std::uint64_t now_ms, const DockGiftNames& names);

// The big gift the hook offers now (the hook is called outside its lock).
[[nodiscard]] std::optional<DockDemoGift> dock_demo_gift(DockShared& shared);

// Installs the demonstration's gift hook in place of any earlier one; true when the preview should
// now be rebuilt with the hook's gift (no replay is running).
[[nodiscard]] bool install_dock_demo_gift_hook(DockShared& shared, DockDemoGiftHook hook);

// Starts a replay: false when one already runs. Otherwise the preview becomes a fresh state (next
// epoch, "connected", begun now) and the change signal is raised.
[[nodiscard]] bool begin_dock_demo(DockShared& shared, std::uint64_t now_ms, std::uint64_t table_key);

// Applies one scripted event of a replay: to the preview, then to the live state as a test event,
// one lock after the other; raises the change signal when either changed. True when either did.
bool dock_demo_apply(DockShared& shared, const ZezaEvent& event, std::optional<std::string_view> catalogue_name,
                     std::uint64_t now_ms);

// Ends the replay begun by begin_dock_demo.
void end_dock_demo(DockShared& shared);

}  // namespace trovalen::overlay_live
