#include "screens/screen_routes.h"

#include "base/json.h"
#include "base/media_files.h"
#include "overlay/assets.h"
#include "overlay/file_responder.h"
#include "overlay/pages.h"
#include "overlay/route_registry.h"
#include "screens/store.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <optional>
#include <variant>

namespace trovalen::screens {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using overlay::PreviewMode;
using overlay::Response;
using overlay::RouteCall;
using overlay::StreamEvent;

constexpr std::string_view kNotFound = "Introuvable.";

std::string page_key_of(std::string_view screen_id) { return "ecran-" + std::string(screen_id); }

StreamEvent play_event(const ScreenPlay& play) { return StreamEvent{"play", play_json(play)}; }

// The plays of one screen for one kind of page, and for a preview whether a real page is open.
class ScreenPageEvents final : public overlay::FeedEvents {
 public:
  ScreenPageEvents(const ScreensStore& store, std::string screen_id, bool preview,
                   std::shared_ptr<overlay::OpenPageRegistry> registry)
      : plays_(store.feed().subscribe()),
        screen_id_(std::move(screen_id)),
        preview_(preview),
        registry_(preview ? std::move(registry) : nullptr) {
    if (registry_) registry_changes_ = registry_->changed().subscribe();
  }

  asio::awaitable<std::optional<StreamEvent>> next() override {
    if (registry_ && !open_) co_return open_event();
    for (;;) {
      if (registry_) {
        std::variant<async::Received<std::shared_ptr<const ScreenPlay>>, bool> which =
            co_await (plays_.receive() || registry_changes_->changed());
        if (const bool* changed = std::get_if<bool>(&which)) {
          if (!*changed) co_return std::nullopt;
          const bool open = is_open();
          if (open != *open_) co_return open_event();
          continue;
        }
        if (auto event = play_of(std::get<0>(which))) co_return event;
        if (!std::get<0>(which).item) co_return std::nullopt;
        continue;
      }
      async::Received<std::shared_ptr<const ScreenPlay>> received = co_await plays_.receive();
      if (auto event = play_of(received)) co_return event;
      if (!received.item) co_return std::nullopt;
    }
  }

 private:
  bool is_open() const { return registry_->count(page_key_of(screen_id_)) > 0; }

  StreamEvent open_event() {
    open_ = is_open();
    return overlay::zeza_open_event(*open_);
  }

  // The play event when the play is for this page (a lagging page loses the plays it missed).
  std::optional<StreamEvent> play_of(const async::Received<std::shared_ptr<const ScreenPlay>>& received) const {
    if (!received.item) return std::nullopt;
    const ScreenPlay& play = **received.item;
    if (play.screen != screen_id_ || (preview_ && !play.test)) return std::nullopt;
    return play_event(play);
  }

  async::Broadcast<std::shared_ptr<const ScreenPlay>>::Receiver plays_;
  std::string screen_id_;
  bool preview_;
  std::shared_ptr<overlay::OpenPageRegistry> registry_;
  std::optional<async::ChangeSignal::Subscriber> registry_changes_;
  std::optional<bool> open_;
};

// What a real page of a screen holds: its place among the queue's pages and the open pages.
struct RealPage {
  RealPage(std::shared_ptr<ScreenQueue> queue, std::shared_ptr<overlay::OpenPageRegistry> registry, std::string key)
      : queue(std::move(queue)), registry(std::move(registry)), key(std::move(key)) {
    if (this->queue) this->queue->attach_page();
    if (this->registry) this->registry->add(this->key);
  }
  RealPage(const RealPage&) = delete;
  RealPage& operator=(const RealPage&) = delete;
  ~RealPage() {
    if (queue) queue->detach_page();
    if (registry) registry->remove(key);
  }
  std::shared_ptr<ScreenQueue> queue;
  std::shared_ptr<overlay::OpenPageRegistry> registry;
  std::string key;
};

// What a page of a screen holds while its stream lasts: its count among the pages following the
// screen (previews too), and for a real page its place among the queue's and the open pages.
struct FollowingPage {
  std::shared_ptr<void> follower;
  std::optional<RealPage> real;
};

overlay::PageAttachment attach_page(ScreensStore& store, const overlay::FeedKey& key, const RouteCall& call) {
  overlay::PageAttachment attachment;
  if (!store.find(key.key)) return attachment;
  auto page = std::make_shared<FollowingPage>();
  page->follower = store.follow(key.key);
  attachment.hold = page;
  if (key.mode != PreviewMode::none) return attachment;
  // The play under way is read before the page joins the screen's queue: a play that its coming
  // starts reaches it as an event of its feed (listening by then), not twice.
  if (std::optional<ScreenCurrent> current = store.current_play_of(key.key)) {
    if (const auto* media = std::get_if<QueuedMedia>(&*current)) attachment.greeting.push_back(play_event(media->play));
  }
  page->real.emplace(store.queue_for(key.key), call.server.open_pages, page_key_of(key.key));
  return attachment;
}

Response screen_page(const ScreensStore& store, std::string_view screen_id, const overlay::QueryMap& query) {
  auto page = overlay::page_template("screen.html");
  if (!store.find(screen_id) || !page) return overlay::blank_page_response(overlay::PagePolicy::c);
  std::string text(*page);
  overlay::replace_all(text, "{{SCREEN}}", screen_id);
  overlay::replace_all(text, "{{APERCU}}", overlay::preview_flags(query).apercu ? "1" : "0");
  return overlay::html_response(std::move(text), overlay::page_policy(overlay::PagePolicy::c));
}

// "/o/screen/:screen/:name": only a stored media name that an item of that screen uses.
Response screen_file(const ScreensStore& store, const RouteCall& call) {
  if (call.captures.size() < 2) return overlay::not_found_text(kNotFound);
  const std::string& screen_id = call.captures[0];
  const std::string& name = call.captures[1];
  if (!valid_screen_id(screen_id) || !is_screen_media_name(name)) return overlay::not_found_text(kNotFound);
  const bool used = store.read([&](const std::vector<Screen>& list) {
    for (const Screen& screen : list) {
      if (screen.id != screen_id) continue;
      return std::any_of(screen.items.begin(), screen.items.end(), [&](const Item& item) { return item.file == name; });
    }
    return false;
  });
  if (!used) return overlay::not_found_text(kNotFound);
  return overlay::file_response(store.screen_folder(screen_id) / name, mime_for_file_name(name), call.request.headers);
}

}  // namespace

std::optional<std::string> screen_settings_json(const ScreensStore& store, std::string_view screen_id) {
  const std::optional<std::string> animation_screen = store.animation_screen();
  std::optional<Screen> screen = store.find(screen_id);
  if (!screen) return std::nullopt;
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.field("id", screen->id);
  out.field("name", screen->name);
  out.field("simultaneous", screen->simultaneous);
  out.field("items", static_cast<std::uint64_t>(screen->items.size()));
  out.field("gift_fx", animation_screen == screen->id);
  out.field("gap_ms", screen->gap_ms);
  out.end_object();
  return text;
}

overlay::PageFeedSpec screen_page_feed(std::shared_ptr<ScreensStore> store) {
  overlay::PageFeedSpec feed;
  feed.event = "settings";
  feed.signals = [store](const overlay::FeedKey&) { return std::vector<async::ChangeSignal>{store->changed()}; };
  feed.snapshot = [store](const overlay::FeedKey& key) -> std::optional<overlay::FeedPicture> {
    std::optional<std::string> settings = screen_settings_json(*store, key.key);
    if (!settings) return std::nullopt;
    return overlay::FeedPicture{std::move(*settings), std::nullopt};
  };
  feed.gone_delay = overlay::GoneDelay::never;
  feed.events = [store](const overlay::FeedKey& key,
                        const overlay::ServerServices& server) -> std::unique_ptr<overlay::FeedEvents> {
    return std::make_unique<ScreenPageEvents>(*store, key.key, key.mode != PreviewMode::none, server.open_pages);
  };
  feed.attach = [store](const overlay::FeedKey& key, const RouteCall& call) { return attach_page(*store, key, call); };
  return feed;
}

void register_screen_routes(overlay::RouteRegistry& routes, std::shared_ptr<ScreensStore> store) {
  auto page = [store](const RouteCall& call) { return screen_page(*store, call.page_key, call.query); };
  routes.add_page_kind(overlay::PageKind::screen,
                       {.page = page, .stream = overlay::page_feed_stream(screen_page_feed(store))});
  routes.add(overlay::RouteId::screen_file, [store](const RouteCall& call) { return screen_file(*store, call); });
}

}  // namespace trovalen::screens
