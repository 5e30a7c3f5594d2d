#include "overlay_engine/engine.h"

#include "overlay_engine/demo.h"
#include "overlay_engine/instances.h"
#include "overlay_engine/leaderboard_source.h"
#include "overlay_engine/media_play.h"
#include "overlay_engine/snapshot.h"
#include "overlay_engine/valorant_view.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_live::LiveData;
using overlay_live::PreviewState;

template <class Map>
const typename Map::mapped_type* entry_of(const Map& map, std::string_view id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

overlay::EngineOutput overlay_engine(const overlay_live::OverlaysState& state, std::string_view id, PreviewMode mode,
                                     const LeaderboardSource* leaderboards, const ValorantSource* valorant) {
  auto found = demo_overlay_instance(state, id, mode != PreviewMode::none);
  if (!found) return overlay::EngineOutput{.gone = true};
  overlay_store::OverlayInstance& instance = found->instance;
  overlay_live::PreviewTest test;
  if (mode != PreviewMode::none && found->stored) {
    state.live.with([&](const LiveData& live) {
      if (const auto* look = entry_of(live.preview_looks, id)) {
        instance.design = look->design;
        instance.style = look->style;
      }
      if (const auto* settings = entry_of(live.preview_settings, id)) instance.settings = *settings;
      if (const auto* asked = entry_of(live.preview_tests, id)) test = *asked;
    });
  }
  const std::uint64_t now_ms = state.now_ms();
  const overlay_store::OverlayKind kind = instance.kind();
  const KindSteps& steps = kind_steps(kind);

  SourceInputs inputs{.mode = mode, .stored = found->stored, .kind = kind, .now_ms = now_ms};
  std::optional<PreviewState> simulation;
  const bool content_tests = needs_content_tests(mode, found->stored, kind);
  if (mode == PreviewMode::none || content_tests) {
    state.live.with([&](const LiveData& live) {
      if (mode == PreviewMode::none) {
        const auto* end = entry_of(live.page_tests, id);
        if (!end || now_ms >= *end) return;
        inputs.page_test_end_ms = *end;
      }
      if (const auto* entry = entry_of(live.previews, id)) simulation = *entry;
    });
  }
  if (content_tests && steps.has_content) {
    SnapshotContext probe{state,   instance,     mode,         now_ms,  ContentSource::simulation,
                          nullptr, std::nullopt, leaderboards, valorant};
    if (simulation) {
      probe.simulation = &*simulation;
      inputs.simulation_has_content = steps.has_content(probe);
    }
    probe.source = ContentSource::live;
    probe.simulation = nullptr;
    inputs.live_has_content = steps.has_content(probe);
  }

  const SourceChoice choice = choose_source(inputs);
  std::optional<std::uint64_t> refresh_at_ms = choice.refresh_at_ms;
  if (choice.source == ContentSource::demo) {
    DemoContent demo = make_demo_content(state, instance, now_ms, choice.demo_frozen,
                                         choice.demo_with_test ? test : overlay_live::PreviewTest{});
    simulation = std::move(demo.state);
    if (choice.demo_refresh) refresh_at_ms = earliest(refresh_at_ms, demo.refresh_at_ms);
    if (const auto* media = instance.settings.get_if<overlay_store::MediaSettings>()) {
      refresh_at_ms =
          earliest(refresh_at_ms, show_media_demo(state, *media, now_ms, choice.demo_frozen, simulation->shows));
    }
  }
  // The instance's id on its page is the one the page asked for (a template preview's whole id).
  instance.id = std::string(id);
  SnapshotContext ctx{
      state,         instance,      mode,
      now_ms,        choice.source, choice.source == ContentSource::live || !simulation ? nullptr : &*simulation,
      refresh_at_ms, leaderboards,  valorant};
  overlay::EngineOutput output;
  write_snapshot(ctx, output.snapshot_json);
  output.next_wake_ms = ctx.refresh_at_ms;
  return output;
}

Engine::Engine(std::shared_ptr<overlay_live::OverlaysState> state,
               std::shared_ptr<const LeaderboardSource> leaderboards, std::shared_ptr<const ValorantSource> valorant)
    : state_(std::move(state)),
      leaderboards_(leaderboards ? std::move(leaderboards) : empty_leaderboard_source()),
      valorant_(std::move(valorant)) {}

std::optional<overlay::InstancePage> Engine::find_instance(std::string_view page_id, bool apercu) {
  auto found = demo_overlay_instance(*state_, page_id, apercu);
  if (!found) return std::nullopt;
  return overlay::InstancePage{std::string(page_id), std::string(overlay_store::enum_name(found->instance.kind())),
                               found->instance.design};
}

overlay::EngineOutput Engine::run(const std::string& instance_id, PreviewMode mode) {
  return overlay_engine(*state_, instance_id, mode, leaderboards_.get(), valorant_.get());
}

async::ChangeSignal Engine::overlay_changes() { return state_->changed; }

async::ChangeSignal Engine::stats_changes() { return leaderboards_->changes(); }

std::uint64_t Engine::now_ms() { return state_->now_ms(); }

}  // namespace trovalen::overlay_engine
