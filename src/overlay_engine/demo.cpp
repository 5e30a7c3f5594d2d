#include "overlay_engine/demo.h"

#include "overlay_engine/game_demos.h"

namespace trovalen::overlay_engine {

// The kinds without a demonstration yet start from the empty preview record, which their step
// draws as empty content, and never ask for a rebuild.
DemoContent make_demo_content(const overlay_live::OverlaysState&, const overlay_store::OverlayInstance& instance,
                              std::uint64_t now_ms, bool frozen, overlay_live::PreviewTest) {
  if (auto game = game_demo_content(instance, now_ms, frozen, {})) return std::move(*game);
  return DemoContent{overlay_live::new_preview_state(), std::nullopt};
}

}  // namespace trovalen::overlay_engine
