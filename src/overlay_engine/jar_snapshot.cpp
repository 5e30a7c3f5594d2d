#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/jar_state.h"

#include <algorithm>

namespace trovalen::overlay_engine {
namespace {

overlay_store::JarState jar_of(const SnapshotContext& ctx) {
  if (ctx.from_live()) return overlay_live::copy_jar_state(ctx.state, ctx.instance.id);
  return ctx.simulation ? ctx.simulation->jar : overlay_store::JarState{};
}

}  // namespace

bool jar_has_content(const SnapshotContext& ctx) {
  const overlay_store::JarState jar = jar_of(ctx);
  return !jar.coins.empty() || jar.total_diamonds != 0;
}

void write_jar_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::JarSettings>();
  const overlay_store::JarState jar = jar_of(ctx);
  // A full jar shows its newest coins.
  const std::size_t shown = std::min<std::size_t>(jar.coins.size(), settings.capacity);
  out.key("coins").begin_array();
  for (auto coin = jar.coins.end() - static_cast<std::ptrdiff_t>(shown); coin != jar.coins.end(); ++coin) {
    out.begin_object();
    out.field("s", coin->s);
    out.field("g", coin->g);
    out.end_object();
  }
  out.end_array();
  out.field("total_diamonds", jar.total_diamonds);
  out.field("total_gifts", jar.total_gifts);
  out.field("empty_seq", jar.empty_seq);
  out.field("capacity", settings.capacity);
  out.field("coin_size", settings.coin_size);
  out.field("show_total", settings.show_total);
  out.field("titre", settings.titre);
}

}  // namespace trovalen::overlay_engine
