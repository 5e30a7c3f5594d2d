#include "gift_fx/fx_stream.h"

#include "gift_fx/effect_store.h"
#include "overlay/page_feed.h"
#include "overlay/pages.h"
#include "overlay/streams.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace trovalen::gift_fx {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using overlay::StreamEvent;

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

// The feed key of a page's parameters, and back: "<apercu 0|1>|<effet>|<ecran>".
std::string key_of_params(const overlay::PageParams& params) {
  return fmt::format("{}|{}|{}", params.apercu ? 1 : 0, params.effet ? std::to_string(*params.effet) : "",
                     params.ecran.value_or(""));
}

overlay::PageParams params_of_key(std::string_view key) {
  overlay::PageParams params;
  const std::size_t first = key.find('|');
  const std::size_t second = key.find('|', first + 1);
  params.apercu = key.substr(0, first) == "1";
  const std::string_view effet = key.substr(first + 1, second - first - 1);
  if (!effet.empty()) params.effet = std::stoull(std::string(effet));
  const std::string_view ecran = key.substr(second + 1);
  if (!ecran.empty()) params.ecran = std::string(ecran);
  return params;
}

using PlayReceiver = async::Broadcast<std::shared_ptr<const FxPlay>>::Receiver;
// A play, a settings change, or a change of the open pages (whether the signal still runs).
using Which = std::variant<async::Received<std::shared_ptr<const FxPlay>>, bool, bool>;

// The plays addressed to one kind of page and, for a preview that follows the real page, whether
// that page is open.
class FxPageEvents final : public overlay::FeedEvents {
 public:
  FxPageEvents(std::shared_ptr<const FxStreamSource> source, overlay::PageParams params,
               std::shared_ptr<overlay::OpenPageRegistry> watched)
      : source_(std::move(source)),
        params_(std::move(params)),
        plays_(source_->player->plays().subscribe()),
        settings_changes_(source_->settings_changed.subscribe()),
        watched_(std::move(watched)) {
    if (watched_) {
      page_changes_.emplace(watched_->changed().subscribe());
      open_sent_ = page_open(watched_.get(), *source_->settings->snapshot());
    }
  }

  asio::awaitable<std::optional<StreamEvent>> next() override {
    for (;;) {
      Which which = co_await next_source();
      const std::shared_ptr<const FxSettings> settings = source_->settings->snapshot();
      if (which.index() == 0) {
        const auto& received = std::get<0>(which);
        if (!received.item) co_return std::nullopt;
        const FxPlay& play = **received.item;
        // A play for one screen goes only to the animation page inside that screen's page.
        const bool wanted = params_.apercu ? play.test && !params_.effet && !play.screen
                            : play.screen  ? params_.ecran == play.screen
                                           : is_target(params_, *settings);
        if (wanted) co_return play_event("play", play);
        continue;
      }
      if (!(which.index() == 1 ? std::get<1>(which) : std::get<2>(which))) co_return std::nullopt;
      if (!watched_) continue;
      const bool open = page_open(watched_.get(), *settings);
      if (open != open_sent_) {
        open_sent_ = open;
        co_return overlay::zeza_open_event(open);
      }
    }
  }

 private:
  asio::awaitable<Which> next_source() {
    if (page_changes_) co_return co_await (plays_.receive() || settings_changes_.changed() || page_changes_->changed());
    auto got = co_await (plays_.receive() || settings_changes_.changed());
    if (got.index() == 0) co_return Which(std::in_place_index<0>, std::get<0>(std::move(got)));
    co_return Which(std::in_place_index<1>, std::get<1>(got));
  }

  std::shared_ptr<const FxStreamSource> source_;
  overlay::PageParams params_;
  PlayReceiver plays_;
  async::ChangeSignal::Subscriber settings_changes_;
  std::shared_ptr<overlay::OpenPageRegistry> watched_;  // a preview that follows the real page
  std::optional<async::ChangeSignal::Subscriber> page_changes_;
  bool open_sent_ = false;
};

// What a page holds and is greeted with: a preview its loop and whether the real page is open; a
// real page its registration (and for the queue's target its place among the queue's consumers)
// and the play under way.
overlay::PageAttachment attach_page(const FxStreamSource& source, const overlay::FeedKey& key,
                                    const overlay::RouteCall& call) {
  const overlay::PageParams params = params_of_key(key.key);
  const std::shared_ptr<const FxSettings> settings = source.settings->snapshot();
  overlay::PageAttachment attachment;
  if (params.apercu) {
    if (std::optional<FxPlay> loop = fx_loop_item(source, params.effet)) {
      attachment.greeting.push_back(play_event("loop", *loop));
    }
    if (!params.effet && call.server.open_pages) {
      attachment.greeting.push_back(overlay::zeza_open_event(page_open(call.server.open_pages.get(), *settings)));
    }
    return attachment;
  }
  const bool consumes = is_target(params, *settings) && !params.ecran;
  // The play under way is read before the page joins the queue's consumers: a play that its
  // coming starts reaches it as an event of its feed (listening by then), not twice.
  if (consumes) {
    if (std::optional<FxPlay> current = source.player->queue()->current_play()) {
      attachment.greeting.push_back(play_event("play", *current));
    }
  }
  attachment.hold = std::make_shared<RealPage>(call.server.open_pages, fx_page_key(params.ecran),
                                               consumes ? source.player->queue() : nullptr);
  return attachment;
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

overlay::RouteHandler gift_effects_stream_handler(std::shared_ptr<const FxStreamSource> source) {
  overlay::PageFeedSpec feed;
  feed.event = "settings";
  if (source && source->player) {
    feed.signals = [source](const overlay::FeedKey&) {
      return std::vector<async::ChangeSignal>{source->settings_changed};
    };
    feed.snapshot = [source](const overlay::FeedKey&) -> std::optional<overlay::FeedPicture> {
      return overlay::FeedPicture{boost::json::serialize(fx_settings_view(*source->settings->snapshot())),
                                  std::nullopt};
    };
    feed.events = [source](const overlay::FeedKey& key,
                           const overlay::ServerServices& server) -> std::unique_ptr<overlay::FeedEvents> {
      overlay::PageParams params = params_of_key(key.key);
      if (params.apercu && params.effet) return nullptr;  // the effect's preview only loops it
      auto watched = params.apercu ? server.open_pages : nullptr;
      return std::make_unique<FxPageEvents>(source, std::move(params), std::move(watched));
    };
    feed.attach = [source](const overlay::FeedKey& key, const overlay::RouteCall& call) {
      return attach_page(*source, key, call);
    };
  }
  // Every change of the settings is sent, as it always was.
  feed.repeats = overlay::FeedRepeats::sent;
  auto key_of = [found = source && source->player](
                    const overlay::RouteCall& call) -> std::expected<overlay::FeedKey, overlay::Response> {
    if (!found) return std::unexpected(overlay::not_found_text("Introuvable."));
    return overlay::FeedKey{key_of_params(overlay::parse_page_params(call.query)), overlay::PreviewMode::none};
  };
  return overlay::page_feed_stream(std::move(feed), std::move(key_of));
}

}  // namespace trovalen::gift_fx
