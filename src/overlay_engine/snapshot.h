// What one kind's step of the engine receives, and the table of steps by kind. A kind's step
// writes the fields of its snapshot that follow the envelope (`kind`, `id`, `design`, `style`) and
// tells whether the live state or a simulation has content for it (which previews read to choose
// between it and a demonstration). A kind without a step sends the envelope alone.
#pragma once

#include "base/json.h"
#include "overlay/engine_link.h"
#include "overlay_engine/source.h"
#include "overlay_live/state_copies.h"
#include "overlay_store/instance.h"

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

class LeaderboardSource;
class ValorantSource;

struct SnapshotContext {
  const overlay_live::OverlaysState& state;
  // The instance as the page shows it: `id` is the page's id; its design, style and settings are
  // the ones a preview is trying when it tries some.
  const overlay_store::OverlayInstance& instance;
  overlay::PreviewMode mode = overlay::PreviewMode::none;
  std::uint64_t now_ms = 0;  // read once per run: every comparison of the run uses it
  ContentSource source = ContentSource::live;
  // The content when the source is a simulation or a demonstration; none: empty content.
  const overlay_live::PreviewState* simulation = nullptr;
  // When the page must be rebuilt even without a change; the earliest time offered wins.
  std::optional<std::uint64_t> refresh_at_ms;
  // The live statistics' boards; none: every board is empty.
  const LeaderboardSource* leaderboards = nullptr;
  // The Valorant overlays' fetched statistics; none: nothing fetched.
  const ValorantSource* valorant = nullptr;

  void offer_refresh(std::uint64_t at_ms) { refresh_at_ms = earliest(refresh_at_ms, at_ms); }
  [[nodiscard]] bool from_live() const { return source == ContentSource::live; }
  // The settings record of the instance's kind (the step of a kind only runs for that kind).
  template <class Record>
  [[nodiscard]] const Record& settings() const {
    const Record* record = instance.settings.get_if<Record>();
    assert(record != nullptr);
    return *record;
  }
};

// Writes the kind's fields, after the envelope, into the open snapshot object.
using WriteKindSnapshot = void (*)(SnapshotContext& ctx, json::Writer& out);
// Whether the context's source (the live state, or `ctx.simulation`) has content for the kind.
using KindHasContent = bool (*)(const SnapshotContext& ctx);

struct KindSteps {
  WriteKindSnapshot write = nullptr;     // none: the envelope alone
  KindHasContent has_content = nullptr;  // none: never has content (previews show the demonstration)
};

// The steps of a kind, from the one table in kind_table.cpp.
[[nodiscard]] const KindSteps& kind_steps(overlay_store::OverlayKind kind);

// The whole snapshot of the context's instance, appended to `out` as one compact JSON object.
void write_snapshot(SnapshotContext& ctx, std::string& out);

}  // namespace trovalen::overlay_engine
