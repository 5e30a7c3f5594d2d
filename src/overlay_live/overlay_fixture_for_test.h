// Overlays for the live state's tests: one of a kind with its default settings, named after its
// id, its settings record changed as the test says.
#pragma once

#include "overlay_store/instance.h"
#include "overlay_store/settings.h"

#include <string>
#include <utility>

namespace trovalen::overlay_live {

inline overlay_store::OverlayInstance overlay_for_test(std::string id, overlay_store::OverlayKind kind) {
  overlay_store::OverlayInstance overlay;
  overlay.name = "Overlay " + id;
  overlay.id = std::move(id);
  overlay.settings = overlay_store::default_overlay_settings(kind);
  return overlay;
}

template <class Settings, class Edit>
overlay_store::OverlayInstance overlay_for_test(std::string id, overlay_store::OverlayKind kind, Edit&& edit) {
  overlay_store::OverlayInstance overlay = overlay_for_test(std::move(id), kind);
  std::forward<Edit>(edit)(*overlay.settings.template get_if<Settings>());
  return overlay;
}

}  // namespace trovalen::overlay_live
