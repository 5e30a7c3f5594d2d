#include "overlay_engine/source.h"

#include <algorithm>

namespace trovalen::overlay_engine {

using overlay::PreviewMode;
using overlay_store::OverlayKind;

bool frozen_shows_demo(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::alerts:
    case OverlayKind::score:
    case OverlayKind::tap_card:
    case OverlayKind::id_card:
    case OverlayKind::cannon:
    case OverlayKind::hearts:
    case OverlayKind::media: return true;
    default: return false;
  }
}

bool needs_content_tests(PreviewMode mode, bool stored, OverlayKind kind) {
  if (mode == PreviewMode::none || !stored) return false;
  return !(mode == PreviewMode::frozen && frozen_shows_demo(kind));
}

SourceChoice choose_source(const SourceInputs& in) {
  SourceChoice choice;
  if (in.mode == PreviewMode::none) {
    // A test shown on the ordinary pages lasts until its end, which is when they are rebuilt.
    if (in.page_test_end_ms && in.now_ms < *in.page_test_end_ms) {
      choice.source = ContentSource::simulation;
      choice.refresh_at_ms = in.page_test_end_ms;
    }
    return choice;
  }
  const bool frozen = in.mode == PreviewMode::frozen;
  choice.demo_frozen = frozen;
  if (frozen && frozen_shows_demo(in.kind)) {
    choice.source = ContentSource::demo;
    choice.demo_with_test = in.stored;
    return choice;
  }
  if (!in.stored) {
    choice.source = ContentSource::demo;
    choice.demo_refresh = true;
    return choice;
  }
  if (in.simulation_has_content) {
    choice.source = ContentSource::simulation;
  } else if (in.live_has_content) {
    choice.source = ContentSource::live;
  } else {
    choice.source = ContentSource::demo;
    choice.demo_with_test = true;
    choice.demo_refresh = true;
  }
  return choice;
}

MediaDemoShow media_demo_cycle(std::uint64_t now_ms, std::uint64_t duration_ms, bool frozen) {
  constexpr std::uint64_t kFrozenShowMs = 3'600'000;
  constexpr std::uint64_t kGapMs = 1'500;
  MediaDemoShow show;
  if (frozen) {
    show.visible = true;
    show.seq = 1;
    show.start_ms = now_ms;
    show.end_ms = now_ms + kFrozenShowMs;
    return show;
  }
  const std::uint64_t period = duration_ms == 0 ? kGapMs + 1 : duration_ms + kGapMs;
  const std::uint64_t cycle = now_ms / period;
  show.start_ms = cycle * period;
  show.end_ms = show.start_ms + duration_ms;
  show.seq = cycle + 1;
  // A media of no duration is never visible.
  show.visible = now_ms < show.end_ms;
  show.refresh_at_ms = show.visible ? show.end_ms : (cycle + 1) * period;
  return show;
}

std::optional<std::uint64_t> earliest(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace trovalen::overlay_engine
