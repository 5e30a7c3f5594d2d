#include "creations/creation_stream.h"

#include "async/cancellation_token.h"
#include "async/spawn_blocking.h"
#include "base/files.h"
#include "creation_kit/image_names.h"
#include "creations/images.h"
#include "overlay/page_feed.h"
#include "overlay/pages.h"
#include "presets/scene_store.h"

#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace trovalen::creations {
namespace {

namespace asio = boost::asio;
using overlay::StreamEvent;

const Creation* find_in(const CreationList& list, std::string_view key) {
  for (const Creation& creation : list) {
    if (creation.key == key) return &creation;
  }
  return nullptr;
}

// The scenes as the streams read them: one copy per revision of the scene store, shared.
class SceneCopies {
 public:
  explicit SceneCopies(std::shared_ptr<const presets::SceneStore> scenes) : scenes_(std::move(scenes)) {}

  [[nodiscard]] bool present() const { return scenes_ != nullptr; }
  [[nodiscard]] const presets::SceneStore* store() const { return scenes_.get(); }

  [[nodiscard]] std::shared_ptr<const presets::PresetsFile> current() {
    if (!scenes_) return nullptr;
    const std::uint64_t version = scenes_->revision().version();
    std::lock_guard lock(mutex_);
    if (!copy_ || version != version_) {
      copy_ = std::make_shared<const presets::PresetsFile>(scenes_->presets_snapshot());
      version_ = version;
    }
    return copy_;
  }

 private:
  std::shared_ptr<const presets::SceneStore> scenes_;
  std::mutex mutex_;
  std::uint64_t version_ = 0;
  std::shared_ptr<const presets::PresetsFile> copy_;
};

struct StreamShared {
  explicit StreamShared(CreationStreamSources given) : sources(std::move(given)), scenes(sources.scenes) {}
  CreationStreamSources sources;
  SceneCopies scenes;
};

// The hits of one creation's pages: each live event that lights some of its elements.
class CreationHits final : public overlay::FeedEvents {
 public:
  CreationHits(std::shared_ptr<StreamShared> shared, std::string key)
      : shared_(std::move(shared)), key_(std::move(key)), zeza_(shared_->sources.store->subscribe_zeza()) {}

  asio::awaitable<std::optional<StreamEvent>> next() override {
    for (;;) {
      async::Received<SharedZezaEvent> received = co_await zeza_.receiver.receive();
      if (!received.item) co_return std::nullopt;  // the live's feed closed: no more hits
      const ZezaEvent& event = **received.item;
      const std::shared_ptr<const CreationList> list = shared_->sources.store->snapshot();
      const Creation* creation = find_in(*list, key_);
      if (!creation) continue;
      const std::shared_ptr<const presets::PresetsFile> scenes = shared_->scenes.current();
      std::vector<HitTarget> targets = creation_hits(*creation, event, scenes.get());
      if (!targets.empty()) co_return StreamEvent{"hit", creation_hit_json(targets, event), false};
    }
  }

 private:
  std::shared_ptr<StreamShared> shared_;
  std::string key_;
  CreationsStore::ZezaSubscription zeza_;
};

// The turns of one creation's pages: the page JSON, followed by the pictures it names that the
// pages do not have yet. A still preview gets neither pictures nor hits.
class CreationFeedSource final : public overlay::FeedSource {
 public:
  CreationFeedSource(std::shared_ptr<StreamShared> shared, const overlay::FeedKey& key)
      : shared_(std::move(shared)), key_(key.key), still_(key.mode == overlay::PreviewMode::frozen) {}

  asio::awaitable<std::optional<overlay::FeedPicture>> next_picture(asio::any_io_executor blocking) override {
    co_return co_await async::spawn_blocking(std::move(blocking), [this] { return picture(); });
  }

  [[nodiscard]] bool greets() const override { return !still_; }

  asio::awaitable<std::vector<StreamEvent>> greeting(asio::any_io_executor blocking) override {
    co_return co_await async::spawn_blocking(std::move(blocking), [this] { return resolved(pictures_); });
  }

  std::unique_ptr<overlay::FeedEvents> events(const overlay::ServerServices&) override {
    if (still_) return nullptr;
    return std::make_unique<CreationHits>(shared_, key_);
  }

 private:
  std::optional<overlay::FeedPicture> picture() {
    const std::shared_ptr<const CreationList> list = shared_->sources.store->snapshot();
    const Creation* creation = find_in(*list, key_);
    if (!creation) return std::nullopt;
    const std::shared_ptr<const presets::PresetsFile> scenes = shared_->scenes.current();
    std::string page = creation_stream_page_json(*creation, scenes.get(), shared_->sources.board_lookups);
    if (page == last_json_) return overlay::FeedPicture{.unchanged = true};
    overlay::FeedPicture shown{.json = page};
    if (!still_) {
      std::vector<std::string> added;
      for (std::string& reference : picture_references(page)) {
        if (seen_.insert(reference).second) added.push_back(std::move(reference));
      }
      shown.events = resolved(added);
      pictures_.insert(pictures_.end(), added.begin(), added.end());
    }
    last_json_ = std::move(page);
    return shown;
  }

  std::vector<StreamEvent> resolved(const std::vector<std::string>& references) const {
    std::vector<StreamEvent> events;
    for (const std::string& reference : references) {
      if (auto event = resolve_picture(shared_->sources, key_, reference)) events.push_back(std::move(*event));
    }
    return events;
  }

  std::shared_ptr<StreamShared> shared_;
  std::string key_;
  bool still_;
  std::optional<std::string> last_json_;
  std::set<std::string, std::less<>> seen_;
  std::vector<std::string> pictures_;  // every picture the pages were sent, in order
};

}  // namespace

std::optional<StreamEvent> resolve_picture(const CreationStreamSources& sources, std::string_view key,
                                           std::string_view reference) {
  // A shared creation's page (no store): its pictures are the share server's.
  if (!sources.store || !is_creation_image_name(reference)) {
    return resolve_outside_picture(PicturePlaces{sources.gift_image, sources.shared}, key, reference);
  }
  const std::string url = creation_picture_url(key, reference);
  std::optional<CreationImage> image = read_creation_image(*sources.store, key, reference);
  if (!image || !image->content_type.starts_with("image/")) return std::nullopt;
  // A picture too large to carry is not read: its size says enough.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(image->path, error);
  if (error || size == 0) return std::nullopt;
  if (size > kMaxStreamPictureBytes) return picture_address_event(url);
  auto bytes = files::read_file_prefix(image->path, kMaxStreamPictureBytes + 1);
  if (!bytes) return std::nullopt;
  return picture_event(image->content_type, *bytes, url);
}

overlay::RouteHandler creation_stream_handler(CreationStreamSources sources) {
  const bool stored = sources.store != nullptr;
  auto shared = std::make_shared<StreamShared>(std::move(sources));
  overlay::PageFeedSpec feed;
  feed.event = "creation";
  if (stored) {
    feed.signals = [shared](const overlay::FeedKey&) {
      std::vector<async::ChangeSignal> signals{shared->sources.store->changed()};
      if (shared->scenes.present()) signals.push_back(shared->scenes.store()->revision());
      return signals;
    };
    feed.source = [shared](const overlay::FeedKey& key) { return std::make_shared<CreationFeedSource>(shared, key); };
  }
  feed.pacing.recompute = shared->sources.refresh;
  feed.gone_delay = overlay::GoneDelay::never;
  feed.still = overlay::StillPreview::follows;
  // A preview shows the page as the real one does: both follow one feed.
  auto key_of = [stored](const overlay::RouteCall& call) -> std::expected<overlay::FeedKey, overlay::Response> {
    if (!stored) return std::unexpected(overlay::not_found_text("Introuvable."));
    const overlay::PreviewMode mode =
        overlay::preview_flags(call.query).fige ? overlay::PreviewMode::frozen : overlay::PreviewMode::none;
    return overlay::FeedKey{std::string(call.page_key), mode};
  };
  return overlay::page_feed_stream(std::move(feed), std::move(key_of));
}

}  // namespace trovalen::creations
