// The demonstration content that previews show when there is nothing live or simulated: a fresh
// simulation of the instance's kind and, when it moves by itself, when the page must be rebuilt.
#pragma once

#include "overlay_live/overlays_state.h"

#include <cstdint>
#include <optional>

namespace trovalen::overlay_engine {

struct DemoContent {
  overlay_live::PreviewState state;
  std::optional<std::uint64_t> refresh_at_ms;
};

// The demonstration of the instance's kind at `now_ms`: still when `frozen`; `test` is the test
// variant a preview asked for (`PreviewTest::kNone`: none) and when it started.
[[nodiscard]] DemoContent make_demo_content(const overlay_live::OverlaysState& state,
                                            const overlay_store::OverlayInstance& instance, std::uint64_t now_ms,
                                            bool frozen, overlay_live::PreviewTest test);

}  // namespace trovalen::overlay_engine
