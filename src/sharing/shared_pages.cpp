#include "sharing/shared_pages.h"

#include "async/cancellation_token.h"
#include "async/spawn_blocking.h"
#include "base/json.h"
#include "creation_kit/normalize.h"
#include "overlay/page_feed.h"
#include "overlay/pages.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "sharing/codes.h"
#include "sharing/records.h"
#include "sharing/share_copy.h"

#include <mutex>
#include <set>
#include <vector>

namespace trovalen::sharing {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using overlay::StreamEvent;

// The creation of a reply to "o/<id>", or none when the reply cannot be used.
std::optional<creations::Creation> creation_of_reply(const ShareReply& reply, const std::string& id) {
  if (!reply.complete) return std::nullopt;
  auto parsed = json::parse_strict(reply.body, {.max_depth = kServerJsonDepth});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const bj::value* member = parsed->as_object().if_contains("creation");
  if (!member) return std::nullopt;
  auto creation = creations::read_creation(*member);
  if (!creation) return std::nullopt;
  creation->key = id;
  return creations::normalize_creation(std::move(*creation), [] { return presets::new_short_id(); });
}

SharedFetch outcome_of(const std::optional<creations::Creation>& creation) {
  if (!creation) return {SharedFetchOutcome::absent, std::nullopt};
  return {SharedFetchOutcome::creation, creation};
}

// The creation that a share's pages show now, for their hits.
struct ShownCreation {
  std::mutex mutex;
  std::optional<creations::Creation> creation;
};

// The hits of one share's pages: each live event that lights some of the shown creation's elements.
class SharedHits final : public overlay::FeedEvents {
 public:
  SharedHits(std::shared_ptr<const SharedPageSources> sources, std::shared_ptr<ShownCreation> shown)
      : sources_(std::move(sources)), shown_(std::move(shown)), zeza_(sources_->live->subscribe_zeza()) {}

  asio::awaitable<std::optional<StreamEvent>> next() override {
    for (;;) {
      async::Received<creations::SharedZezaEvent> received = co_await zeza_.receiver.receive();
      if (!received.item) co_return std::nullopt;  // the live's feed closed: no more hits
      std::optional<creations::Creation> creation;
      {
        std::lock_guard lock(shown_->mutex);
        creation = shown_->creation;
      }
      if (!creation) continue;
      std::optional<presets::PresetsFile> scenes;
      if (sources_->scenes) scenes = sources_->scenes->presets_snapshot();
      const ZezaEvent& event = **received.item;
      auto targets = creations::creation_hits(*creation, event, scenes ? &*scenes : nullptr);
      if (!targets.empty()) co_return StreamEvent{"hit", creations::creation_hit_json(targets, event), false};
    }
  }

 private:
  std::shared_ptr<const SharedPageSources> sources_;
  std::shared_ptr<ShownCreation> shown_;
  creations::CreationsStore::ZezaSubscription zeza_;
};

// The turns of one share's pages: the creation as the share server gives it, followed by the
// pictures it names that the pages do not have yet. A still preview gets neither pictures nor
// hits.
class SharedFeedSource final : public overlay::FeedSource {
 public:
  SharedFeedSource(std::shared_ptr<const SharedPageSources> sources, const overlay::FeedKey& key)
      : sources_(std::move(sources)),
        id_(key.key),
        preview_(key.mode != overlay::PreviewMode::none),
        still_(key.mode == overlay::PreviewMode::frozen),
        pictures_{sources_->gift_image, sources_->library} {}

  asio::awaitable<std::optional<overlay::FeedPicture>> next_picture(asio::any_io_executor blocking) override {
    const SharedFetch fetched = co_await fetch_shared_creation(sources_->fetch, id_, sources_->max_age, preview_);
    if (fetched.outcome == SharedFetchOutcome::absent) co_return std::nullopt;
    if (fetched.outcome == SharedFetchOutcome::unavailable) {
      // The pages keep what they show; the share server is asked again a little later.
      co_return overlay::FeedPicture{.recompute_in = sources_->retry, .unchanged = true};
    }
    std::optional<presets::PresetsFile> scenes;
    if (sources_->scenes) scenes = sources_->scenes->presets_snapshot();
    const std::string scene = scenes ? scenes->active.value_or("") : "";
    creations::Creation prepared = prepare_shared_creation(*fetched.creation, scene);
    std::string page =
        creations::creation_stream_page_json(prepared, scenes ? &*scenes : nullptr, sources_->board_lookups);
    {
      std::lock_guard lock(shown_->mutex);
      shown_->creation = std::move(prepared);
    }
    if (page == last_json_) co_return overlay::FeedPicture{.unchanged = true};
    overlay::FeedPicture shown{.json = page};
    if (!still_) {
      std::vector<std::string> added;
      for (std::string& reference : creations::picture_references(page)) {
        if (seen_.insert(reference).second) added.push_back(std::move(reference));
      }
      shown.events = co_await async::spawn_blocking(std::move(blocking), [this, &added] { return resolved(added); });
      sent_.insert(sent_.end(), added.begin(), added.end());
    }
    last_json_ = std::move(page);
    co_return shown;
  }

  [[nodiscard]] bool greets() const override { return !still_; }

  asio::awaitable<std::vector<StreamEvent>> greeting(asio::any_io_executor blocking) override {
    co_return co_await async::spawn_blocking(std::move(blocking), [this] { return resolved(sent_); });
  }

  std::unique_ptr<overlay::FeedEvents> events(const overlay::ServerServices&) override {
    if (still_ || !sources_->live) return nullptr;
    return std::make_unique<SharedHits>(sources_, shown_);
  }

 private:
  std::vector<StreamEvent> resolved(const std::vector<std::string>& references) const {
    std::vector<StreamEvent> events;
    for (const std::string& reference : references) {
      if (auto event = creations::resolve_outside_picture(pictures_, id_, reference))
        events.push_back(std::move(*event));
    }
    return events;
  }

  std::shared_ptr<const SharedPageSources> sources_;
  std::string id_;
  bool preview_;  // a moderator's preview may show
  bool still_;
  creations::PicturePlaces pictures_;
  std::shared_ptr<ShownCreation> shown_ = std::make_shared<ShownCreation>();
  std::optional<std::string> last_json_;
  std::set<std::string, std::less<>> seen_;
  std::vector<std::string> sent_;  // every picture the pages were sent, in order
};

}  // namespace

asio::awaitable<SharedFetch> fetch_shared_creation(const SharedFetchDeps& deps, std::string id,
                                                   std::chrono::milliseconds max_age, bool preview) {
  if (!is_share_id(id)) co_return SharedFetch{SharedFetchOutcome::absent, std::nullopt};
  std::optional<SharedCreations::Entry> before = deps.shared->find(id);
  // An on-air page never shows a moderator's preview, nor replaces it.
  const bool keep_preview = before && before->moderation && !preview;
  if (keep_preview) before.reset();
  if (before && std::chrono::steady_clock::now() - before->stored < max_age) co_return outcome_of(before->creation);

  auto reply = co_await deps.server->request("o/" + id);
  std::optional<SharedFetch> fetched;
  if (reply && reply->status == 404) {
    fetched = SharedFetch{SharedFetchOutcome::absent, std::nullopt};
  } else if (reply && reply->ok()) {
    if (auto creation = creation_of_reply(*reply, id)) fetched = SharedFetch{SharedFetchOutcome::creation, creation};
  }
  if (keep_preview) co_return fetched.value_or(SharedFetch{});

  if (!fetched) {
    // Unusable answer: what the cache holds stands for another whole age.
    if (!before) co_return SharedFetch{};
    before->stored = std::chrono::steady_clock::now();
    const bool holds = before->creation.has_value();
    SharedFetch kept = outcome_of(before->creation);
    deps.shared->put(id, std::move(*before), false);
    co_return holds ? kept : SharedFetch{};
  }
  const bool changed = !before || before->creation != fetched->creation;
  deps.shared->put(id, {.creation = fetched->creation, .stored = std::chrono::steady_clock::now()}, changed);
  if (changed && deps.images) deps.images->drop_prefix(id + "/");
  co_return std::move(*fetched);
}

overlay::RouteHandler shared_creation_stream_handler(SharedPageSources given) {
  auto sources = std::make_shared<const SharedPageSources>(std::move(given));
  overlay::PageFeedSpec feed;
  feed.event = "creation";
  feed.signals = [sources](const overlay::FeedKey&) {
    std::vector<async::ChangeSignal> signals{sources->fetch.shared->changed()};
    if (sources->scenes) signals.push_back(sources->scenes->revision());
    return signals;
  };
  feed.source = [sources](const overlay::FeedKey& key) { return std::make_shared<SharedFeedSource>(sources, key); };
  feed.pacing.recompute = sources->recheck;
  feed.gone_delay = overlay::GoneDelay::never;
  return overlay::page_feed_stream(std::move(feed));
}

void register_shared_pages(overlay::RouteRegistry& routes, SharedPageSources sources) {
  auto page = [](const overlay::RouteCall& call) {
    return overlay::render_shared_creation_page(call.page_key, call.query, true);
  };
  routes.add_page_kind(overlay::PageKind::share,
                       {.page = std::move(page), .stream = shared_creation_stream_handler(std::move(sources))});
}

}  // namespace trovalen::sharing
