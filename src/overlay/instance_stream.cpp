#include "overlay/instance_stream.h"

#include "overlay/page_feed.h"
#include "overlay/pages.h"

#include <optional>

namespace trovalen::overlay {

namespace {

// The instance pages' feed over `engine`: its overlay state and live statistics wake it, and a
// run may ask to be woken at a time of the engine's clock.
std::shared_ptr<const PageFeedSpec> instance_feed_spec(std::shared_ptr<OverlayEngine> engine,
                                                       std::chrono::milliseconds pacing) {
  auto spec = std::make_shared<PageFeedSpec>();
  spec->event = "snapshot";
  spec->signals = [engine](const FeedKey&) {
    return std::vector<async::ChangeSignal>{engine->overlay_changes(), engine->stats_changes()};
  };
  spec->snapshot = [engine](const FeedKey& key) -> std::optional<FeedPicture> {
    EngineOutput output = engine->run(key.key, key.mode);
    if (output.gone) return std::nullopt;
    FeedPicture picture{std::move(output.snapshot_json), std::nullopt};
    if (output.next_wake_ms) {
      const std::uint64_t now = engine->now_ms();
      picture.recompute_in = std::chrono::milliseconds(*output.next_wake_ms > now ? *output.next_wake_ms - now : 1);
    }
    return picture;
  };
  spec->pacing.interval = pacing;
  return spec;
}

}  // namespace

InstanceFeeds::InstanceFeeds(async::CancellationToken server_token)
    : server_token_(std::move(server_token)), feeds_(std::make_shared<PageFeeds>()) {}

std::size_t InstanceFeeds::running_for_testing() const { return feeds_->running_for_testing(); }

void InstanceFeeds::open(const InstanceStreamSetup& setup, std::shared_ptr<EventQueue> queue) {
  std::optional<InstancePage> instance;
  if (setup.engine && is_instance_id(setup.page_id))
    instance = setup.engine->find_instance(setup.page_id, setup.apercu);
  if (!instance) {
    // An invalid id or no instance: one "gone", then the end.
    queue->push(StreamEvent{"gone", "{}", true});
    queue->close();
    return;
  }
  PreviewMode mode = !setup.apercu ? PreviewMode::none : setup.fige ? PreviewMode::frozen : PreviewMode::preview;
  feeds_->open(instance_feed_spec(setup.engine, setup.pacing), FeedKey{std::move(instance->id), mode}, std::move(queue),
               FeedRun{setup.executor, setup.blocking, server_token_});
}

}  // namespace trovalen::overlay
