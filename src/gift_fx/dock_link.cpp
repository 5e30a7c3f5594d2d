#include "gift_fx/dock_link.h"

#include "gift_fx/gift_fx_setup.h"
#include "gift_fx/gift_list.h"
#include "overlay_live/dock_start.h"

namespace trovalen::gift_fx {

void link_dock_demo_gift(overlay_live::OverlaysState& overlays, const std::shared_ptr<GiftFxState>& animations) {
  overlay_live::set_dock_gift_hook(
      overlays, [weak = std::weak_ptr(animations)]() -> std::optional<overlay_live::DockDemoGift> {
        const std::shared_ptr<GiftFxState> held = weak.lock();
        if (!held) return std::nullopt;
        auto gift = sample_animated_gift(held->list_gifts(), held->fx_dir);
        if (!gift) return std::nullopt;
        return overlay_live::DockDemoGift{.name = gift->name, .id = gift->id, .diamonds = gift->diamonds};
      });
}

}  // namespace trovalen::gift_fx
