// The interface's preview controls: a made-up event on an overlay, the look and settings being
// tried on its preview pages, and the dock's demonstration.
#pragma once

#include "live_records/zeza_status.h"
#include "settings/settings.h"

#include <functional>
#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay_live {

struct OverlaysState;

// What the preview button reads besides the overlays: whether a live runs, and whether the
// streamer lets tests reach the broadcast pages. Either missing: no live, tests allowed.
struct PreviewGates {
  std::shared_ptr<const ZezaStatusSlot> zeza_status;
  std::shared_ptr<const SettingsStore> settings;
};

// Whether the status counts as a running live for a test: only a connected one.
[[nodiscard]] bool live_runs(const ZezaStatus& status);

// overlays_simulate, overlays_preview_look, dock_test.
void register_preview_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state, PreviewGates gates);

}  // namespace trovalen::overlay_live
