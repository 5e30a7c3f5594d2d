// The instance behind a page id: a stored overlay, or for previews an overlay that does not exist
// (a demonstration of a kind, "demo-<word>", or a stored overlay dressed in a built-in template,
// "m--<template>--<overlay>"). Nothing is stored: each call builds a fresh instance.
#pragma once

#include "overlay_store/instance.h"

#include <optional>
#include <string_view>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

struct PageInstance {
  overlay_store::OverlayInstance instance;
  bool stored = true;  // false: made for a preview (a demonstration or a template's look)
};

// The stored instance with this id (it wins over any look-alike), else with `apercu` a template
// preview or a demonstration instance, else none.
[[nodiscard]] std::optional<PageInstance> demo_overlay_instance(const overlay_live::OverlaysState& state,
                                                                std::string_view page_id, bool apercu);

// "m--", a built-in template's id, "--" and a stored overlay's id whose kind the template suits:
// that overlay (with the settings its preview is trying) in the template's design and style,
// under the whole page id.
[[nodiscard]] std::optional<overlay_store::OverlayInstance> template_preview_instance(
    const overlay_live::OverlaysState& state, std::string_view page_id);

// "demo-" and a kind's word (the kind's name with "-" for "_", or one of the leaderboard words
// "lb-..."): an unnamed instance of design 1, no look and the kind's default settings.
[[nodiscard]] std::optional<overlay_store::OverlayInstance> demo_overlay_for_kind(std::string_view page_id);

}  // namespace trovalen::overlay_engine
