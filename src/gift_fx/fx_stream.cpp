#include "gift_fx/fx_stream.h"

#include "async/cancellation_token.h"
#include "gift_fx/effect_store.h"
#include "overlay/pages.h"
#include "overlay/streams.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/json.hpp>

#include <variant>

namespace trovalen::gift_fx {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using overlay::StreamEvent;

StreamEvent settings_event(const FxSettings& settings, bool retry) {
  return StreamEvent{"settings", boost::json::serialize(fx_settings_view(settings)), retry};
}

StreamEvent play_event(std::string name, const FxPlay& play) {
  return StreamEvent{std::move(name), boost::json::serialize(fx_play_json(play))};
}

// A real page is the target when its screen is the settings' screen (both none counting as equal).
bool is_target(const overlay::PageParams& params, const FxSettings& settings) {
  return !params.apercu && params.ecran == settings.screen;
}

// What a real page holds while its stream lasts: its registration among the open pages, and for
// the queue's target its place among the queue's consumers.
struct RealPage {
  RealPage(std::shared_ptr<overlay::OpenPageRegistry> pages, std::string key, std::shared_ptr<FxQueue> queue)
      : pages(std::move(pages)), key(std::move(key)), queue(std::move(queue)) {
    if (this->pages) this->pages->add(this->key);
    if (this->queue) this->queue->attach_page();
  }
  RealPage(const RealPage&) = delete;
  RealPage& operator=(const RealPage&) = delete;
  ~RealPage() {
    if (queue) queue->detach_page();
    if (pages) pages->remove(key);
  }
  std::shared_ptr<overlay::OpenPageRegistry> pages;
  std::string key;
  std::shared_ptr<FxQueue> queue;
};

bool page_open(const overlay::OpenPageRegistry* pages, const FxSettings& settings) {
  return pages && pages->count(fx_page_key(settings.screen)) > 0;
}

using PlayReceiver = async::Broadcast<std::shared_ptr<const FxPlay>>::Receiver;
// A play, a settings change, or a change of the open pages (whether the signal still runs).
using Which = std::variant<async::Received<std::shared_ptr<const FxPlay>>, bool, bool>;

asio::awaitable<Which> next_source(PlayReceiver& plays, async::ChangeSignal::Subscriber& settings,
                                   std::optional<async::ChangeSignal::Subscriber>& pages) {
  if (pages) co_return co_await (plays.receive() || settings.changed() || pages->changed());
  auto got = co_await (plays.receive() || settings.changed());
  if (got.index() == 0) co_return Which(std::in_place_index<0>, std::get<0>(std::move(got)));
  co_return Which(std::in_place_index<1>, std::get<1>(got));
}

asio::awaitable<void> fx_stream_task(std::shared_ptr<const FxStreamSource> source, overlay::PageParams params,
                                     std::vector<StreamEvent> opening, std::shared_ptr<RealPage> real,
                                     std::shared_ptr<overlay::OpenPageRegistry> watched, std::optional<bool> open_sent,
                                     PlayReceiver plays, async::ChangeSignal::Subscriber settings_changes,
                                     std::optional<async::ChangeSignal::Subscriber> page_changes,
                                     std::shared_ptr<overlay::EventQueue> queue, async::CancellationToken token) {
  (void)real;  // held for the stream's life
  for (StreamEvent& event : opening) queue->push(std::move(event));
  for (;;) {
    std::optional<Which> which =
        co_await async::run_until_cancelled(token, next_source(plays, settings_changes, page_changes));
    if (!which) co_return;
    const std::shared_ptr<const FxSettings> settings = source->settings->snapshot();
    if (which->index() == 0) {
      const auto& received = std::get<0>(*which);
      if (!received.item) co_return;
      const FxPlay& play = **received.item;
      // A play for one screen goes only to the animation page inside that screen's page.
      const bool wanted = params.apercu ? play.test && !params.effet && !play.screen
                          : play.screen ? params.ecran == play.screen
                                        : is_target(params, *settings);
      if (wanted) queue->push(play_event("play", play));
      continue;
    }
    if (which->index() == 1) {
      if (!std::get<1>(*which)) co_return;
      queue->push(settings_event(*settings, false));
    } else if (!std::get<2>(*which)) {
      co_return;
    }
    if (open_sent) {
      const bool open = page_open(watched.get(), *settings);
      if (open != *open_sent) {
        open_sent = open;
        queue->push(overlay::zeza_open_event(open));
      }
    }
  }
}

}  // namespace

std::string fx_page_key(const std::optional<std::string>& screen) { return screen ? "fx@" + *screen : "fx"; }

std::optional<FxPlay> fx_loop_item(const FxStreamSource& source, std::optional<std::uint64_t> effet) {
  const std::vector<FxGift> gifts = source.list_gifts ? source.list_gifts() : std::vector<FxGift>{};
  std::optional<std::uint64_t> effect;
  if (effet && gift_animation_asset(source.fx_dir, *effet)) {
    effect = effet;
  } else {
    for (std::uint64_t id : list_installed_effects(source.fx_dir)) {
      if (gift_animation_asset(source.fx_dir, id)) {
        effect = id;
        break;
      }
    }
  }
  FxGift gift;
  if (effect) {
    gift.effect_id = *effect;
    for (const FxGift& g : gifts) {
      if (g.effect_id == *effect) {
        gift = g;
        break;
      }
    }
  } else {
    const FxGift* best = nullptr;
    for (const FxGift& g : gifts) {
      if (g.effect_id == 0 || !g.image) continue;
      if (!best || g.diamonds >= best->diamonds) best = &g;
    }
    if (!best) return std::nullopt;
    gift = *best;
  }
  const std::uint64_t coins = gift.diamonds;
  return source.player->build_fx_play(FxRequest{.gift = std::move(gift), .user = "Aperçu", .coins = coins, .count = 1},
                                      true);
}

overlay::Response gift_effects_stream(const std::shared_ptr<const FxStreamSource>& source,
                                      const overlay::RouteCall& call) {
  if (!source || !source->player) return overlay::not_found_text("Introuvable.");
  const overlay::PageParams params = overlay::parse_page_params(call.query);
  auto stream = call.server.open_stream();
  if (!stream) return overlay::too_many_streams_response();

  // Subscribed before the opening is read, so that nothing published meanwhile is missed.
  auto plays = source->player->plays().subscribe();
  auto settings_changes = source->settings_changed.subscribe();
  const std::shared_ptr<const FxSettings> settings = source->settings->snapshot();
  std::vector<StreamEvent> opening{settings_event(*settings, true)};
  std::shared_ptr<RealPage> real;
  std::optional<async::ChangeSignal::Subscriber> page_changes;
  std::optional<bool> open_sent;
  if (params.apercu) {
    if (std::optional<FxPlay> loop = fx_loop_item(*source, params.effet)) opening.push_back(play_event("loop", *loop));
    if (!params.effet && call.server.open_pages) {
      page_changes.emplace(call.server.open_pages->changed().subscribe());
      open_sent = page_open(call.server.open_pages.get(), *settings);
      opening.push_back(overlay::zeza_open_event(*open_sent));
    }
  } else {
    const bool consumes = is_target(params, *settings) && !params.ecran;
    real = std::make_shared<RealPage>(call.server.open_pages, fx_page_key(params.ecran),
                                      consumes ? source->player->queue() : nullptr);
    if (consumes) {
      if (std::optional<FxPlay> current = source->player->queue()->current_play()) {
        opening.push_back(play_event("play", *current));
      }
    }
  }
  overlay::spawn_stream_producer(
      call.server.executor, stream->queue(),
      fx_stream_task(source, params, std::move(opening), std::move(real), call.server.open_pages, open_sent,
                     std::move(plays), std::move(settings_changes), std::move(page_changes), stream->queue(),
                     stream->token()));
  return overlay::event_stream_response(std::move(stream));
}

}  // namespace trovalen::gift_fx
