// The overlays' live state set up as at start-up, with a manual clock and a recording interface,
// for the tests of its commands through the command table.
#pragma once

#include "async/runtime.h"
#include "audio/media_library.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "overlay_live/overlay_live_setup.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/instance.h"
#include "overlay_store/store.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::overlay_live {

// Keeps the game statuses sent to the interface.
class StatusRecordingUi final : public UiEvents {
 public:
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    if (name == "overlay_games") sent.push_back(json::to_compact(payload));
    return {};
  }
  std::vector<std::string> sent;
};

class LiveCommandsTest : public ::testing::Test {
 protected:
  LiveCommandsTest() {
    start.ctx.clock = clock;
    start.ctx.day_clock = clock;
    stores = overlay_store::setup_overlays(start.ctx);
    state = setup_overlay_live(start.ctx, stores, {.settings = settings, .media = media});
    ctx->executor = runtime.executor();
  }
  ~LiveCommandsTest() override { runtime.stop_and_join(); }

  // A new overlay of the kind, its settings as `edit` leaves them; its id.
  std::string add_overlay(overlay_store::OverlayKind kind,
                          const std::function<void(overlay_store::OverlaySettings&)>& edit = {}) {
    auto instance = overlay_store::new_overlay_instance(kind, "", clock->now_ms());
    if (edit) edit(instance.settings);
    return stores->instances->persist(std::move(instance), clock->now_ms()).value().id;
  }

  commands::CommandResult run(std::string_view name, boost::json::object args) {
    return runtime.run_blocking(start.table.call(ctx, name, std::move(args)));
  }

  // The overlay's preview record, none when it has no preview.
  std::optional<PreviewState> preview_of(const std::string& id) const {
    return state->live.with([&](const LiveData& live) -> std::optional<PreviewState> {
      const auto found = live.previews.find(id);
      if (found == live.previews.end()) return std::nullopt;
      return found->second;
    });
  }

  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  StatusRecordingUi ui;
  // No runtime in the start-up: the commands run on `runtime`, but neither the overlay tick nor the
  // state saver runs, so that what a command did is what the test reads.
  trovalen::testing::TestStartup start{dir.path(), nullptr, &ui};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  // The general settings and the media library the launches read.
  std::shared_ptr<SettingsStore> settings =
      std::make_shared<SettingsStore>(dir.path() / "settings.json", AppSettings{}, nullptr, false);
  std::shared_ptr<audio::MediaLibrary> media =
      std::make_shared<audio::MediaLibrary>(dir.path() / "media", audio::MediaEntries{});
  std::shared_ptr<const overlay_store::OverlayStores> stores;
  std::shared_ptr<OverlaysState> state;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
};

}  // namespace trovalen::overlay_live
