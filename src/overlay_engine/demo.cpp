#include "overlay_engine/demo.h"

namespace trovalen::overlay_engine {

// The kinds' demonstrations are not written yet: every kind starts from the empty preview record,
// which its step draws as empty content, and never asks for a rebuild.
DemoContent make_demo_content(const overlay_live::OverlaysState&, const overlay_store::OverlayInstance&, std::uint64_t,
                              bool, overlay_live::PreviewTest) {
  return DemoContent{overlay_live::new_preview_state(), std::nullopt};
}

}  // namespace trovalen::overlay_engine
