#include "overlay_engine/demo.h"

#include "overlay_live/preview_demos.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_store::OverlayKind;

// An animated demonstration plays its next press this often.
constexpr std::uint64_t kDemoPressMs = 4'000;

// How many presses make the kind's demonstration look lived-in (0: the kind has none here).
std::uint64_t presses_shown(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::chat:
    case OverlayKind::events: return 5;
    case OverlayKind::hearts:
    case OverlayKind::win: return 3;
    case OverlayKind::jar: return 8;
    case OverlayKind::goal_bar: return 2;
    case OverlayKind::alerts:
    case OverlayKind::viewers:
    case OverlayKind::cannon:
    case OverlayKind::word_board: return 1;
    default: return 0;
  }
}

// The kinds whose demonstration is a rotation of presses: a frozen preview shows the first ones;
// an animated one shows the latest of a press every few seconds, all played at the press's time.
void fill_press_demo(DemoContent& demo, const overlay_live::OverlaysState& state,
                     const overlay_store::OverlayInstance& instance, std::uint64_t now_ms, bool frozen,
                     overlay_live::PreviewTest test) {
  const std::uint64_t presses = presses_shown(instance.kind());
  if (presses == 0) return;
  const std::vector<overlay_live::DemoGift> gifts =
      state.demo_gifts_hook.call().value_or(std::vector<overlay_live::DemoGift>{});
  overlay_live::AlertFocus focus;
  if (instance.kind() == OverlayKind::alerts &&
      test.variant <= static_cast<std::uint8_t>(overlay_store::AlertType::share))
    focus = static_cast<overlay_store::AlertType>(test.variant);
  const std::uint64_t last = frozen ? presses : now_ms / kDemoPressMs + presses;
  const std::uint64_t at_ms = frozen ? now_ms : (last - presses) * kDemoPressMs;
  for (std::uint64_t n = last - presses + 1; n <= last; ++n)
    (void)apply_demonstration(demo.state, instance, overlay_live::demo_draw(n, gifts), focus, at_ms);
  demo.state.simulations = last;
  if (!frozen) demo.refresh_at_ms = at_ms + kDemoPressMs;
}

}  // namespace

DemoContent make_demo_content(const overlay_live::OverlaysState& state, const overlay_store::OverlayInstance& instance,
                              std::uint64_t now_ms, bool frozen, overlay_live::PreviewTest test) {
  DemoContent demo{overlay_live::new_preview_state(), std::nullopt};
  fill_press_demo(demo, state, instance, now_ms, frozen, test);
  return demo;
}

}  // namespace trovalen::overlay_engine
