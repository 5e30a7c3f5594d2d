#include "base/json.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snapshot.h"
#include "overlay_store/style.h"

#include <array>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::OverlayKind;

constexpr std::array<KindSteps, overlay_store::kKindCount> make_table() {
  std::array<KindSteps, overlay_store::kKindCount> table{};
  auto set = [&](OverlayKind kind, KindSteps steps) { table[static_cast<std::size_t>(kind)] = steps; };
  set(OverlayKind::jar, {write_jar_snapshot, jar_has_content});
  set(OverlayKind::goal_bar, {write_goal_bar_snapshot, goal_bar_has_content});
  set(OverlayKind::word_board, {write_word_board_snapshot, word_board_has_content});
  return table;
}

constexpr std::array<KindSteps, overlay_store::kKindCount> kSteps = make_table();

}  // namespace

const KindSteps& kind_steps(OverlayKind kind) { return kSteps[static_cast<std::size_t>(kind)]; }

void write_snapshot(SnapshotContext& ctx, std::string& out) {
  const OverlayKind kind = ctx.instance.kind();
  JsonOut writer(out);
  writer.begin_object();
  writer.field("kind", overlay_store::enum_name(kind));
  writer.field("id", ctx.instance.id);
  writer.field("design", ctx.instance.design);
  // The style holds only names, colours and numbers: its stored form is its snapshot form.
  writer.key("style").raw(json::to_compact(overlay_store::write_overlay_style(ctx.instance.style)));
  if (const KindSteps& steps = kind_steps(kind); steps.write) steps.write(ctx, writer);
  writer.end_object();
}

}  // namespace trovalen::overlay_engine
