#include "base/text.h"
#include "live_records/zeza_event.h"
#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::WheelSpin;

template <class Case>
void write_cases(json::Writer& out, const std::vector<Case>& cases) {
  out.begin_array();
  for (const auto& one : cases) {
    out.begin_object();
    out.field("text", one.text);
    out.field("color", one.color);
    if (one.team) {
      out.field("team", overlay_store::enum_name(*one.team));
    } else {
      out.key("team").null();
    }
    out.end_object();
  }
  out.end_array();
}

void write_wheel_current(json::Writer& out, const overlay_live::ShownPlay& shown, std::uint64_t now_ms) {
  const auto& spin = std::get<WheelSpin>(shown.item.item);
  const SpinTiming timing = spin_timing(shown, spin.spin_ms, now_ms);
  const std::string nick = sanitize_text(shown.item.viewer.nick, kNickMaxChars);
  // Both arms are views: a `: ""` arm would make the whole condition a temporary string.
  const std::string_view landed =
      spin.index < spin.segments.size() ? std::string_view(spin.segments[spin.index].text) : std::string_view();
  out.begin_object();
  out.field("seq", shown.seq);
  write_cases(out.key("segments"), spin.segments);
  out.field("index", std::uint64_t{spin.index});
  out.field("jitter", spin.jitter);
  out.field("turns", spin.turns);
  out.field("spin_ms", spin.spin_ms);
  out.field("elapsed_ms", timing.elapsed_ms);
  out.field("result_ms", timing.result_ms);
  out.field("revealed", timing.revealed);
  write_text_parts(out.key("text"), overlay_live::render_pseudo_text(spin.result_text, nick, landed));
  write_snap_user(out.key("user"), nick, shown.item.viewer.avatar);
  // A launch carries no note of its own: a test draw shows its result like a live one.
  out.key("test_note").null();
  out.end_object();
}

}  // namespace

bool wheel_has_content(const SnapshotContext& ctx) {
  const LaunchView view = read_launch_view<WheelSpin>(ctx);
  return view.current || view.pending != 0;
}

void write_wheel_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::WheelSettings>();
  const LaunchView view = read_launch_view<WheelSpin>(ctx);
  out.field("shape", overlay_store::enum_name(settings.shape));
  out.field("size", settings.size);
  out.field("pointer", overlay_store::enum_name(settings.pointer));
  out.field("show_launcher", settings.show_launcher);
  write_cases(out.key("segments"), settings.segments);
  if (view.rest) {
    out.key("rest").begin_array();
    out.u64(view.rest->index);
    out.f64(view.rest->position);
    out.end_array();
  } else {
    out.key("rest").null();
  }
  if (view.current) {
    offer_spin_refresh(ctx, *view.current, std::get<WheelSpin>(view.current->item.item).spin_ms);
    write_wheel_current(out.key("current"), *view.current, ctx.now_ms);
  } else {
    out.key("current").null();
  }
  out.field("pending", view.pending);
}

}  // namespace trovalen::overlay_engine
