#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"

#include <algorithm>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::ChatLog;
using overlay_live::LiveData;
using overlay_store::ChatSettings;

// A copy of the log (its lines are shared), filtered once the lock is released.
ChatLog chat_log_of(const SnapshotContext& ctx) {
  if (!ctx.from_live()) return ctx.simulation ? ctx.simulation->chat : ChatLog{};
  return ctx.state.live.with([](const LiveData& live) { return live.chat; });
}

std::vector<overlay_live::VisibleChatLine> visible_lines(const SnapshotContext& ctx) {
  const auto& settings = ctx.settings<ChatSettings>();
  const auto matcher = blocked_words_matcher(ctx.state, ctx.instance.id, settings.blocked_words);
  return overlay_live::visible_chat_lines(chat_log_of(ctx), settings, matcher.get(), ctx.now_ms);
}

}  // namespace

std::shared_ptr<const overlay_live::BlockedWords> blocked_words_matcher(const overlay_live::OverlaysState& state,
                                                                        std::string_view instance_id,
                                                                        const std::vector<std::string>& words) {
  return state.blocked_words_cache.with([&](auto& cache) {
    auto found = cache.find(instance_id);
    if (found != cache.end() && found->second.words == words) return found->second.matcher;
    auto matcher = overlay_live::compile_blocked_words(words);
    cache.insert_or_assign(std::string(instance_id), overlay_live::OverlaysState::CompiledBlockedWords{words, matcher});
    return matcher;
  });
}

bool chat_has_content(const SnapshotContext& ctx) { return !visible_lines(ctx).empty(); }

void write_chat_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<ChatSettings>();
  out.field("direction", overlay_store::enum_name(settings.direction));
  out.field("show_avatars", settings.show_avatars);
  out.key("messages").begin_array();
  for (const auto& visible : visible_lines(ctx)) {
    const overlay_live::ChatLine& line = *visible.line;
    out.begin_object();
    out.field("seq", line.seq);
    write_user(out.key("user"), snap_user(line.user));
    out.field("hue", line.hue);
    out.field("moderator", line.moderator);
    out.field("subscriber", line.subscriber);
    out.field("text", visible.text);
    out.end_object();
  }
  out.end_array();
  out.omitted_unless("chat_design", settings.chat_design != 0 ? std::optional(settings.chat_design) : std::nullopt);
}

}  // namespace trovalen::overlay_engine
