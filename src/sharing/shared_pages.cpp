#include "sharing/shared_pages.h"

#include "async/cancellation_token.h"
#include "async/spawn_blocking.h"
#include "base/json.h"
#include "creations/normalize.h"
#include "creations/page_wake.h"
#include "overlay/pages.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "sharing/codes.h"
#include "sharing/records.h"
#include "sharing/share_copy.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <set>
#include <variant>

namespace trovalen::sharing {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace boost::asio::experimental::awaitable_operators;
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

// What woke a waiting stream.
// Kinds: the source is this page's own list of creations or shares.
using Wake = creations::PageWake;

asio::awaitable<void> shared_stream_task(std::shared_ptr<const SharedPageSources> sources, std::string id,
                                         overlay::PreviewFlags flags, std::shared_ptr<overlay::EventQueue> queue,
                                         async::CancellationToken token, asio::any_io_executor blocking) {
  auto shares = sources->fetch.shared->subscribe_changes();
  std::optional<creations::CreationsStore::ZezaSubscription> zeza;
  if (!flags.fige && sources->live) zeza.emplace(sources->live->subscribe_zeza());
  std::optional<async::ChangeSignal::Subscriber> scene_changes;
  if (sources->scenes) scene_changes.emplace(sources->scenes->revision().subscribe());
  const creations::CreationStreamSources pictures{.gift_image = sources->gift_image, .shared = sources->library};

  std::optional<std::string> last_json;
  std::optional<creations::Creation> shown;
  std::set<std::string, std::less<>> pictures_seen;
  std::deque<std::string> picture_queue;
  bool download_due = true;
  for (;;) {
    if (token.is_cancelled()) co_return;
    if (!picture_queue.empty()) {
      std::string reference = std::move(picture_queue.front());
      picture_queue.pop_front();
      auto event = co_await async::spawn_blocking(
          blocking, [&pictures, &id, &reference] { return creations::resolve_picture(pictures, id, reference); });
      if (event) queue->push(std::move(*event));
      continue;
    }
    if (download_due) {
      download_due = false;
      const SharedFetch fetched = co_await fetch_shared_creation(sources->fetch, id, sources->max_age, flags.apercu);
      if (fetched.outcome == SharedFetchOutcome::absent) {
        queue->push(StreamEvent{"gone", "{}", false});
        co_return;
      }
      if (fetched.outcome == SharedFetchOutcome::unavailable) {
        // The page keeps what it shows; the share server is asked again a little later.
        if (!co_await async::run_until_cancelled(token, creations::page_wake_after(sources->retry))) co_return;
        download_due = true;
        continue;
      }
      std::optional<presets::PresetsFile> scenes;
      if (sources->scenes) scenes = sources->scenes->presets_snapshot();
      const std::string scene = scenes ? scenes->active.value_or("") : "";
      creations::Creation prepared = prepare_shared_creation(*fetched.creation, scene);
      std::string page =
          creations::creation_stream_page_json(prepared, scenes ? &*scenes : nullptr, sources->board_lookups);
      shown = std::move(prepared);
      if (page == last_json) continue;
      if (!flags.fige) {
        for (std::string& reference : creations::picture_references(page)) {
          if (pictures_seen.insert(reference).second) picture_queue.push_back(std::move(reference));
        }
      }
      queue->push(StreamEvent{"creation", page, !last_json.has_value()});
      last_json = std::move(page);
      if (flags.fige) co_return;  // a still preview shows that one frame
      continue;
    }
    std::optional<Wake> wake = co_await async::run_until_cancelled(
        token, creations::next_page_wake(shares, scene_changes, zeza, sources->recheck));
    if (!wake) co_return;
    switch (wake->kind) {
      case Wake::Kind::source:
      case Wake::Kind::scenes:
        if (wake->closed) co_return;
        download_due = true;
        break;
      case Wake::Kind::timeout: download_due = true; break;
      case Wake::Kind::live: {
        if (!wake->live.item) {
          zeza.reset();  // the feed closed: no more hits
          break;
        }
        if (!shown) break;
        std::optional<presets::PresetsFile> scenes;
        if (sources->scenes) scenes = sources->scenes->presets_snapshot();
        const ZezaEvent& event = **wake->live.item;
        auto targets = creations::creation_hits(*shown, event, scenes ? &*scenes : nullptr);
        if (!targets.empty()) queue->push(StreamEvent{"hit", creations::creation_hit_json(targets, event), false});
        break;
      }
    }
  }
}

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
  return [sources](const overlay::RouteCall& call) -> overlay::Response {
    const overlay::PreviewFlags flags = overlay::preview_flags(call.query);
    auto stream = call.server.open_stream();
    if (!stream) return overlay::too_many_streams_response();
    overlay::spawn_stream_producer(call.server.executor, stream->queue(),
                                   shared_stream_task(sources, std::string(call.page_key), flags, stream->queue(),
                                                      stream->token(), call.server.blocking));
    return overlay::event_stream_response(std::move(stream));
  };
}

void register_shared_pages(overlay::RouteRegistry& routes, SharedPageSources sources) {
  auto page = [](const overlay::RouteCall& call) {
    return overlay::render_shared_creation_page(call.page_key, call.query, true);
  };
  routes.add_page_kind(overlay::PageKind::share,
                       {.page = std::move(page), .stream = shared_creation_stream_handler(std::move(sources))});
}

}  // namespace trovalen::sharing
