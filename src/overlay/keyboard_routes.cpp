#include "overlay/keyboard_routes.h"

#include "keyboard/dock.h"
#include "overlay/assets.h"
#include "overlay/page_channel.h"
#include "overlay/pages.h"
#include "overlay/router.h"

namespace trovalen::overlay {

namespace asio = boost::asio;

namespace {

// The settings page's operations go to the keyboard record; when its connection ends, the test
// keys it may have shown on the overlays go with it.
class KeyboardDockChannel final : public PageChannel {
 public:
  explicit KeyboardDockChannel(std::shared_ptr<keyboard::KeyboardZeza> zeza) : zeza_(std::move(zeza)) {}
  std::size_t max_message_bytes() const override { return keyboard::kMaxDockMessageBytes; }
  void on_text(std::string_view text) override { keyboard::apply_dock_op(*zeza_, text); }
  void on_end() override { keyboard::simulate_keys(*zeza_, {}); }

 private:
  std::shared_ptr<keyboard::KeyboardZeza> zeza_;
};

Response keyboard_page(std::string_view name, std::optional<std::string_view> apercu) {
  auto page = page_template(name);
  if (!page) return not_found_text("Introuvable.");
  std::string text(*page);
  if (apercu) replace_all(text, "{{APERCU}}", *apercu);
  return html_response(std::move(text), page_policy(PagePolicy::a));
}

}  // namespace

asio::awaitable<void> keyboard_stream_task(std::unique_ptr<keyboard::KeyboardZezaStream> stream,
                                           std::shared_ptr<EventQueue> queue, async::CancellationToken token) {
  bool first = true;
  std::size_t dropped_seen = queue->dropped();
  for (;;) {
    auto batch = co_await async::run_until_cancelled(token, stream->next_batch());
    if (!batch || !*batch) co_return;
    for (auto& item : (*batch)->items) {
      queue->push(StreamEvent{std::string(item.event), std::move(item.data), first});
      first = false;
    }
    if (queue->dropped() != dropped_seen) {
      // Only what came before a whole state was lost: nothing to catch up.
      if (!(*batch)->full) stream->resync();
      dropped_seen = queue->dropped();
    }
  }
}

Response keyboard_overlay_page(const QueryMap& query) {
  const std::string* apercu = query_value(query, "apercu");
  return keyboard_page("kb.html", apercu && *apercu == "1" ? "1" : "0");
}

Response keyboard_dock_page() { return keyboard_page("kb-dock.html", std::nullopt); }

Response keyboard_stream_response(PageContext& context, KeyboardRoute route, const QueryMap& query) {
  if (!context.keyboard) return not_found_text("Introuvable.");
  auto slot = context.streams->take_slot();
  if (!slot) return too_many_streams_response();
  auto stream =
      std::make_shared<ActiveStream>(std::move(*slot), context.streams->stream_token(), context.timings.queue_capacity);
  auto mode = route == KeyboardRoute::overlay_events ? keyboard::StreamMode::overlay : keyboard::StreamMode::dock;
  std::optional<std::string> pinned;
  if (const std::string* profil = query_value(query, "profil");
      profil && mode == keyboard::StreamMode::overlay && keyboard::is_pinnable_profile_id(*profil)) {
    pinned = *profil;
  }
  spawn_stream_producer(context.executor, stream->queue(),
                        keyboard_stream_task(keyboard::keyboard_zeza_stream(context.keyboard, mode, std::move(pinned)),
                                             stream->queue(), stream->token()));
  Response response = event_stream_response(std::move(stream));
  if (route == KeyboardRoute::dock_socket) response.channel = std::make_shared<KeyboardDockChannel>(context.keyboard);
  return response;
}

}  // namespace trovalen::overlay
