#include "overlay_live/preview_commands.h"

#include "base/json_mapping.h"
#include "base/saturating.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/shared_helpers.h"
#include "overlay_live/dock_demo.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/preview_runner.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/settings.h"
#include "overlay_store/store.h"
#include "overlay_store/style.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <chrono>

namespace trovalen::overlay_live {
namespace {

namespace asio = boost::asio;
using json::Json;
using overlay_store::AlertType;

constexpr std::array<std::string_view, 4> kSimulationKinds = {"gift", "combo", "likes", "diamonds"};
constexpr std::array<std::string_view, 4> kAlertTypes = {"gift", "follow", "subscribe", "share"};

std::optional<SimulationKind> simulation_kind_arg(const boost::json::object& args) {
  // The kind comes as its name, or as an object whose one key names it.
  const auto name = commands::kind_name_arg(args, "kind", "« gift », « combo », « likes » ou « diamonds »");
  if (!name) return std::nullopt;
  for (std::size_t i = 0; i < kSimulationKinds.size(); ++i)
    if (kSimulationKinds[i] == *name) return static_cast<SimulationKind>(i);
  throw commands::ArgumentError("kind", json::unknown_value(*name, kSimulationKinds));
}

bool tests_on_pages(const PreviewGates& gates) { return !gates.settings || gates.settings->snapshot().tests_on_pages; }

bool live_running(const PreviewGates& gates) {
  return gates.zeza_status && live_runs(zeza_status_snapshot(*gates.zeza_status));
}

json::Json simulate(OverlaysState& state, const PreviewGates& gates, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  const auto kind = simulation_kind_arg(args);
  const bool silent = commands::opt_arg<bool>(args, "silent").value_or(false);
  const bool on_pages = tests_on_pages(gates);
  const bool live = live_running(gates);
  const bool show = !live && on_pages;
  auto shown = run_preview(state, id, PreviewPress{.kind = kind, .silent = silent, .show_now = show && !silent});
  if (!shown) throw commands::CommandError(shown.error());
  if (live) return "zeza";
  if (!on_pages) return "apercu";
  return *shown ? "pages" : "apercu";
}

template <class Map>
bool erase_entry(Map& map, std::string_view id) {
  const auto found = map.find(id);
  if (found == map.end()) return false;
  map.erase(found);
  return true;
}

std::optional<AlertType> alert_focus(const overlay_store::OverlayInstance& overlay,
                                     const std::optional<std::string>& focus) {
  if (!focus || overlay.kind() != overlay_store::OverlayKind::alerts) return std::nullopt;
  for (std::size_t i = 0; i < kAlertTypes.size(); ++i)
    if (kAlertTypes[i] == *focus) return static_cast<AlertType>(i);
  return std::nullopt;
}

// One step at a time under the live-data lock: the overlay is looked up between the steps, never
// with the lock held, and each step that changed something tells the pages.
json::Json preview_look(OverlaysState& state, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  const auto design = commands::opt_arg<std::uint8_t>(args, "design");
  const Json* style = args.if_contains("style");
  const Json* settings = args.if_contains("settings");
  const auto focus = commands::opt_arg<std::string>(args, "focus");
  if (const auto seq = commands::opt_arg<std::uint64_t>(args, "seq")) {
    const bool stale = state.live.with([&](LiveData& live) {
      auto [entry, added] = live.preview_seqs.try_emplace(id, *seq);
      if (!added && entry->second >= *seq) return true;
      entry->second = *seq;
      return false;
    });
    if (stale) return nullptr;
  }
  const auto find = [&] {
    auto overlay = state.stores->instances->find(id);
    if (!overlay) throw commands::CommandError(kOverlayNotFoundText);
    return std::move(*overlay);
  };
  (void)find();
  if (!design) {
    state.live.with([&](LiveData& live) {
      erase_entry(live.preview_looks, id);
      erase_entry(live.preview_settings, id);
      erase_entry(live.preview_tests, id);
    });
    state.changed.notify();
    return nullptr;
  }
  state.live.with([&](LiveData& live) {
    const std::uint8_t shown = *design >= 1 && *design <= 78 ? *design : 1;
    live.preview_looks.insert_or_assign(
        id, PreviewLook{shown, overlay_store::parse_overlay_style(style != nullptr ? *style : Json(nullptr))});
  });
  state.changed.notify();

  const overlay_store::OverlayInstance overlay = find();
  if (settings == nullptr || settings->is_null()) {
    state.live.with([&](LiveData& live) { erase_entry(live.preview_settings, id); });
    state.changed.notify();
  } else if (auto read = overlay_store::parse_overlay_settings(overlay.kind(), *settings)) {
    // Settings the kind's reader refuses leave the previous ones in place.
    auto normalized = overlay_store::normalize_overlay_settings(std::move(*read));
    state.live.with([&](LiveData& live) { live.preview_settings.insert_or_assign(id, std::move(normalized)); });
    state.changed.notify();
  }

  const std::optional<AlertType> wanted = alert_focus(find(), focus);
  const std::uint64_t now_ms = state.now_ms();
  const bool changed = state.live.with([&](LiveData& live) {
    if (!wanted) return erase_entry(live.preview_tests, id);
    const auto variant = static_cast<std::uint8_t>(*wanted);
    const auto found = live.preview_tests.find(id);
    if (found != live.preview_tests.end() && found->second.variant == variant) return false;
    live.preview_tests.insert_or_assign(id, PreviewTest{variant, now_ms});
    return true;
  });
  if (changed) state.changed.notify();
  return nullptr;
}

// Clears the running flag however the task ends (also when the runtime drops it at exit).
struct DockDemoEnd {
  explicit DockDemoEnd(DockShared& shared) : dock(shared) {}
  DockShared& dock;
  DockDemoEnd(const DockDemoEnd&) = delete;
  DockDemoEnd& operator=(const DockDemoEnd&) = delete;
  ~DockDemoEnd() { end_dock_demo(dock); }
};

// Plays the script at its own pace; begun by the command, which already set the running flag.
asio::awaitable<void> play_dock_demo(std::shared_ptr<OverlaysState> state) {
  const DockDemoEnd end(state->dock);
  const std::vector<DockDemoStep> script = dock_demo_events(dock_demo_gift(state->dock));
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (const DockDemoStep& step : script) {
    if (step.offset_ms > 0) {
      timer.expires_after(std::chrono::milliseconds(step.offset_ms));
      co_await timer.async_wait(asio::use_awaitable);
    }
    std::optional<std::string> name;
    if (const auto* gift = step.event.kind.get_if<ZezaEventKind::Gift>())
      name = catalogue_gift_name(*state, gift->gift_id);
    dock_demo_apply(state->dock, step.event, name, state->now_ms());
  }
}

}  // namespace

bool live_runs(const ZezaStatus& status) {
  // A connection that only tries (connecting, retrying, never through) shows nothing on the
  // broadcast pages: a test may go there.
  return std::holds_alternative<ZezaConnected>(status);
}

void register_preview_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state,
                               PreviewGates gates) {
  table.add("overlays_simulate",
            [state, gates](commands::CommandContext&, const boost::json::object& args) -> asio::awaitable<json::Json> {
              co_return simulate(*state, gates, args);
            });
  table.add("overlays_preview_look",
            [state](commands::CommandContext&, const boost::json::object& args) -> asio::awaitable<json::Json> {
              co_return preview_look(*state, args);
            });
  // The flag is tested and set here, not in the task: two quick presses start one demonstration.
  table.add("dock_test",
            [state](commands::CommandContext& ctx, const boost::json::object&) -> asio::awaitable<json::Json> {
              if (!begin_dock_demo(state->dock, state->now_ms(), state->hash_seed)) co_return false;
              asio::co_spawn(ctx.executor, play_dock_demo(state), asio::detached);
              co_return true;
            });
}

}  // namespace trovalen::overlay_live
