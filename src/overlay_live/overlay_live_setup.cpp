#include "overlay_live/overlay_live_setup.h"

#include "async/runtime.h"
#include "audio/audio_state.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "live_records/dispatch_job.h"
#include "overlay_live/consumer.h"
#include "overlay_live/dock_start.h"
#include "overlay_live/game_commands.h"
#include "overlay_live/game_statuses.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/goal_commands.h"
#include "overlay_live/launch_commands.h"
#include "overlay_live/linked_rules.h"
#include "overlay_live/overlay_launch.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/preview_commands.h"
#include "overlay_live/preview_runner.h"
#include "overlay_live/tick.h"
#include "overlay_live/win_commands.h"
#include "overlay_live/word_board_commands.h"
#include "platform/random.h"
#include "presets/scene_store.h"
#include "startup/startup_context.h"

namespace trovalen::overlay_live {
namespace {

// The overlays' sound player, also the audio state's queue of rule sounds.
void install_trigger_sounds(StartupContext& ctx, const std::shared_ptr<OverlaysState>& state, TriggerSoundDeps sounds) {
  if (!sounds.audio || !sounds.library) return;
  if (!sounds.blocking && ctx.runtime != nullptr) sounds.blocking = ctx.runtime->blocking_pool();
  auto audio = sounds.audio;
  auto player = std::make_shared<TriggerSoundPlayer>(state, std::move(sounds));
  state->sound_player = player;
  audio->install_trigger_queue(std::move(player));
}

}  // namespace

std::shared_ptr<OverlaysState> setup_overlay_live(StartupContext& ctx,
                                                  std::shared_ptr<const overlay_store::OverlayStores> stores,
                                                  OverlayLiveLinks links) {
  const auto& games = stores->state.games;
  // Maps keyed by viewer ids or nicks hash with a seed of their own per run.
  const std::uint64_t seed = platform::random_u64().value_or(ctx.clock->now_ms() * 0x9E3779B97F4A7C15ull);
  auto state = std::make_shared<OverlaysState>(stores, ctx.clock, seed);
  state->media_library = std::move(links.media);
  if (UiEvents* ui = ctx.ui) {
    state->statuses.set_hook([ui](const GameStatuses& map) {
      emit_or_log(*ui, "overlay_games", write_game_statuses(map), "trovalen_app::overlays_v2::games");
    });
  }
  stores->deletions->add([handle = std::weak_ptr(state)](const std::string& id) {
    if (auto live = handle.lock()) {
      forget_previews(*live, id);
      live->card_ranks.with([&](auto& ranks) { ranks.erase(id); });
      live->statuses.publish();
    }
  });
  ctx.commands.add(
      "overlays_game_statuses",
      [games](commands::CommandContext&, const boost::json::object&) -> boost::asio::awaitable<json::Json> {
        co_return write_game_statuses(overlay_store::game_statuses(*games));
      });
  install_gift_hooks(*state, std::move(links.scenes), std::move(links.gifts));
  // The dock page shows the demonstration until a live fills it (its gift names from the catalogue).
  start_overlays_dock(*state);
  register_overlays_consumer(ctx, state);
  register_game_commands(ctx.commands, state);
  register_goal_commands(ctx.commands, state, ctx.day_clock);
  register_launch_commands(ctx.commands, state, std::move(links.settings));
  register_win_commands(ctx.commands, state);
  register_preview_commands(ctx.commands, state, std::move(links.preview));
  register_word_board_commands(ctx.commands, state);
  install_trigger_sounds(ctx, state, std::move(links.sounds));
  start_overlay_tick(ctx, state);
  if (links.router) register_overlay_game(*links.router, state, overlay_game_deps(state));
  install_linked_hook(
      *state,
      LinkedRuleContext{
          .find_rule = [scenes = links.scenes](std::string_view scene_id,
                                               std::string_view rule_id) -> std::optional<LinkedRule> {
            if (!scenes) return std::nullopt;
            return find_linked_rule(scenes->presets_snapshot(), scene_id, rule_id);
          },
          .state = state,
          .submit_linked_jobs =
              [control = links.live_control](std::vector<DispatchJob> jobs) {
                return control && send_zeza_control(*control, ZezaControl{ZezaControl::Dispatch{std::move(jobs)}});
              },
          .report_dispatch =
              [ui = ctx.ui](DispatchReport report) {
                if (ui)
                  emit_or_log(*ui, "dispatch_result", dispatch_report_json(report), "trovalen_app::overlays_v2::rules");
              },
          .emit_overlay_result =
              [ui = ctx.ui](const OverlayResult& result) {
                if (ui)
                  emit_or_log(*ui, "overlay_result", overlay_result_json(result), "trovalen_app::overlays_v2::rules");
              },
          .launch = overlay_launcher(state),
      });
  ctx.keep(state);
  return state;
}

}  // namespace trovalen::overlay_live
