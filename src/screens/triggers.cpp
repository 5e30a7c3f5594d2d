#include "screens/triggers.h"

#include "base/saturating.h"
#include "base/text.h"
#include "screens/player.h"
#include "screens/store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace trovalen::screens {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kDefaultStickerGift = 5655;

// What a firing reads of a screen: its flags and one item, copied under the list's lock.
struct FiredItem {
  bool irl = false;
  bool simultaneous = false;
  std::string screen_name;
  Item item;
};

std::optional<FiredItem> fired_item(const ScreensStore& store, std::string_view screen_id,
                                    std::optional<std::string_view> item_id) {
  return store.read([&](const std::vector<Screen>& list) -> std::optional<FiredItem> {
    auto screen = std::find_if(list.begin(), list.end(), [&](const Screen& s) { return s.id == screen_id; });
    if (screen == list.end()) return std::nullopt;
    auto item = item_id ? std::find_if(screen->items.begin(), screen->items.end(),
                                       [&](const Item& i) { return i.id == *item_id; })
                        : screen->items.begin();
    if (item == screen->items.end()) return std::nullopt;
    return FiredItem{screen->irl, screen->simultaneous, screen->name, *item};
  });
}

// The copies of each play of one firing.
std::vector<std::uint32_t> firing_chunks(const Item& item, std::uint32_t plays, std::uint32_t sticker_count) {
  if (item.kind == MediaKind::sticker) {
    const auto total = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        mul_saturating(std::max<std::uint32_t>(item.display.copies, 1), std::max<std::uint32_t>(sticker_count, 1)),
        UINT32_MAX));
    std::vector<std::uint32_t> chunks;
    for (std::uint32_t left = total; left > 0 && chunks.size() < kMaxStickerChunks;) {
      const std::uint32_t chunk = std::min(left, kStickersPerPlay);
      chunks.push_back(chunk);
      left -= chunk;
    }
    return chunks;
  }
  // A combo plays a repeating item at most `repeat_max` times (1 to 10, whatever is stored).
  const std::uint32_t most = std::clamp<std::uint32_t>(item.display.repeat_max, 1, 10);
  return std::vector<std::uint32_t>(std::clamp<std::uint32_t>(plays, 1, most), 1);
}

// Publishes the plays of a gift animation once its animation is in the cache.
asio::awaitable<void> deferred_gift_play(ScreenPlay play, std::weak_ptr<ScreensStore> weak,
                                         std::shared_ptr<GiftAnimations> animations, std::size_t copies,
                                         std::chrono::milliseconds wait) {
  std::optional<ScreenPlay> completed = co_await await_gift_animation(std::move(play), std::move(animations), wait);
  if (!completed) co_return;
  std::shared_ptr<ScreensStore> store = weak.lock();
  if (!store) co_return;
  for (std::size_t i = 0; i < copies; ++i) (void)store->publish(*completed);
}

class LiveScreens final : public ScreenTriggers {
 public:
  explicit LiveScreens(std::shared_ptr<ScreensStore> store) : store_(std::move(store)) {}

  Evaluation evaluate(const ZezaEvent& event) override {
    ScreensStore::Evaluation evaluation = store_->evaluate(event);
    Evaluation out;
    out.matches.reserve(evaluation.matches.size());
    for (RuleMatch& match : evaluation.matches) {
      out.matches.push_back(Match{std::move(match.action.game), std::move(match.action.action_id), match.count});
    }
    out.count_override = evaluation.combo_increment;
    return out;
  }

  bool note_arrival(const std::string& viewer_id) override { return store_->note_arrival(viewer_id); }

  std::vector<Screen> list_screens() const override {
    return store_->read([](const std::vector<screens::Screen>& list) {
      std::vector<Screen> out;
      out.reserve(list.size());
      for (const screens::Screen& screen : list) out.push_back(view_of(screen));
      return out;
    });
  }

  std::optional<bool> item_repeats(const std::string& screen_id, const std::string& item_id) const override {
    return store_->read([&](const std::vector<screens::Screen>& list) -> std::optional<bool> {
      for (const screens::Screen& screen : list) {
        if (screen.id != screen_id) continue;
        for (const screens::Item& item : screen.items) {
          if (item.id == item_id) return item.display.repeat;
        }
        return std::nullopt;
      }
      return std::nullopt;
    });
  }

  void play_screen_item(const std::string& screen_id, const std::string& item_id, std::uint32_t plays,
                        const std::optional<std::string>& nick, std::optional<std::uint64_t> gift_id,
                        std::uint32_t count) override {
    trigger_screen_item(*store_, screen_id, item_id, plays, nick, false, gift_id, count);
  }

  void new_live() override { store_->new_live(); }

 private:
  static Screen view_of(const screens::Screen& screen) {
    Screen view{screen.id, {}};
    view.items.reserve(screen.items.size());
    for (const screens::Item& item : screen.items) {
      const auto* arrival = std::get_if<ScreenTrigger::Arrival>(&item.trigger.value);
      view.items.push_back(ScreenTriggers::Item{item.id, item.enabled, arrival != nullptr,
                                                arrival ? arrival->pseudo : std::nullopt, item.display.repeat});
    }
    return view;
  }

  std::shared_ptr<ScreensStore> store_;
};

}  // namespace

ScreenPlay make_screen_play(std::string_view screen_id, const Item& item, const std::optional<std::string>& user,
                            bool test, std::optional<std::uint64_t> gift, std::uint32_t copies) {
  ScreenPlay play;
  play.screen = std::string(screen_id);
  play.item = item.id;
  play.kind = item.kind;
  play.user = user;
  play.test = test;
  play.display = item.display;
  const std::uint32_t seconds = item.display.duration_s;
  const std::string file_src = fmt::format("/o/screen/{}/{}", screen_id, item.file);
  switch (item.kind) {
    case MediaKind::image:
      play.duration_ms = seconds > 0 ? seconds * 1000ULL : 5'000;
      play.src = file_src;
      break;
    case MediaKind::video:
    case MediaKind::audio:
      play.duration_ms = seconds > 0        ? seconds * 1000ULL
                         : item.duration_ms ? std::clamp<std::uint64_t>(*item.duration_ms, 500, 300'000)
                                            : 8'000;
      play.src = file_src;
      break;
    case MediaKind::tiktok:
      play.duration_ms = seconds > 0 ? seconds * 1000ULL : 20'000;
      play.src = fmt::format("/o/fx/v/{}.mp4", item.effect_id.value_or(0));
      play.effect_id = item.effect_id;
      break;
    case MediaKind::sticker: {
      play.duration_ms = seconds > 0 ? seconds * 1000ULL : 4'000;
      const std::uint64_t shown = gift && *gift != 0 ? *gift : kDefaultStickerGift;
      play.src = fmt::format("/o/gift/{}", shown);
      if (gift && *gift != 0) play.gift = gift;
      play.display.copies = std::clamp<std::uint32_t>(copies, 1, kStickersPerPlay);
      break;
    }
  }
  return play;
}

std::optional<std::string> mirror_screen_of(const ScreensStore& store, const Item& item) {
  const bool mirrored = item.kind == MediaKind::sticker ||
                        (item.kind == MediaKind::video && store.is_irl_video(trim_white_space(item.name)));
  if (!mirrored) return std::nullopt;
  return store.read([](const std::vector<Screen>& list) -> std::optional<std::string> {
    for (const Screen& screen : list) {
      if (screen.irl) return screen.id;
    }
    return std::nullopt;
  });
}

void trigger_screen_item(ScreensStore& store, std::string_view screen_id, std::string_view item_id, std::uint32_t plays,
                         std::optional<std::string> user, bool test, std::optional<std::uint64_t> gift,
                         std::uint32_t sticker_count) {
  std::optional<FiredItem> fired = fired_item(store, screen_id, item_id);
  if (!fired) return;
  const Item& item = fired->item;
  const std::vector<std::uint32_t> chunks = firing_chunks(item, plays, sticker_count);
  const std::size_t n = chunks.size();

  if (!fired->irl) {
    if (std::optional<std::string> irl_id = mirror_screen_of(store, item)) {
      for (const std::uint32_t copies : chunks) {
        ScreenPlay play = make_screen_play(screen_id, item, user, test, gift, copies);
        play.screen = *irl_id;
        (void)store.publish(std::move(play));
      }
    }
  }

  std::shared_ptr<GiftAnimations> animations = store.gift_animations();
  if (item.kind == MediaKind::tiktok && (!animations || !item.effect_id)) return;

  if (!test && !fired->simultaneous) {
    if (std::shared_ptr<ScreenQueue> queue = store.queue_for(std::string(screen_id))) {
      for (std::size_t i = 0; i < n; ++i) {
        queue->push(QueuedMedia{make_screen_play(screen_id, item, user, false, gift, chunks[i]),
                                static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(n)});
      }
      return;
    }
  }

  ScreenPlay first = make_screen_play(screen_id, item, user, test, gift, chunks.front());
  std::optional<AnimationLayout> layout;
  if (first.effect_id) {
    layout = animations->cached_animation(*first.effect_id);
    if (!layout) {
      if (store.executor()) {
        asio::co_spawn(
            *store.executor(),
            deferred_gift_play(std::move(first), store.weak_from_this(), animations, n, store.animation_wait()),
            asio::detached);
      }
      return;
    }
  }
  for (const std::uint32_t copies : chunks) {
    ScreenPlay play = first;
    if (play.kind == MediaKind::sticker) play.display.copies = copies;
    if (layout) complete_gift_play(play, *layout);
    (void)store.publish(std::move(play));
  }
}

std::expected<std::string, std::string> launch_screen_media(ScreensStore& store, std::string_view target,
                                                            const std::optional<std::string>& user) {
  if (!target.starts_with("ecran-")) return std::unexpected(std::string("Écran inconnu."));
  std::string_view rest = target.substr(6);
  std::optional<std::string_view> item_id;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    item_id = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
  }
  if (!store.find(rest)) return std::unexpected(std::string("Écran introuvable."));
  std::optional<FiredItem> fired = fired_item(store, rest, item_id);
  if (!fired) return std::unexpected(std::string("Média introuvable sur cet écran."));
  trigger_screen_item(store, rest, fired->item.id, 1, user, false, std::nullopt, 1);
  return fmt::format("{} · {}", fired->screen_name, fired->item.name);
}

bool screen_target_exists(const ScreensStore& store, std::string_view target) {
  if (!target.starts_with("ecran-")) return false;
  std::string_view rest = target.substr(6);
  std::optional<std::string_view> item_id;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    item_id = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
  }
  if (item_id) return fired_item(store, rest, item_id).has_value();
  return store.read([&](const std::vector<Screen>& list) {
    return std::any_of(list.begin(), list.end(), [&](const Screen& s) { return s.id == rest; });
  });
}

bool screen_plays_gift(const ScreensStore& store, std::uint64_t gift_id) {
  return store.read([&](const std::vector<Screen>& list) {
    for (const Screen& screen : list) {
      for (const Item& item : screen.items) {
        if (!item.enabled || item.kind != MediaKind::tiktok || !item.effect_id) continue;
        const auto* gifts = std::get_if<ScreenTrigger::Gifts>(&item.trigger.value);
        if (gifts && std::find(gifts->gift_ids.begin(), gifts->gift_ids.end(), gift_id) != gifts->gift_ids.end()) {
          return true;
        }
      }
    }
    return false;
  });
}

bool route_gift_to_screen(ScreensStore& store, GiftRequest request) {
  std::shared_ptr<GiftAnimations> animations = store.gift_animations();
  if (!animations) return false;
  const std::optional<std::string> chosen = animations->settings().screen;
  if (!chosen) return false;
  std::optional<bool> simultaneous = store.read([&](const std::vector<Screen>& list) -> std::optional<bool> {
    for (const Screen& screen : list) {
      if (screen.id == *chosen) return screen.simultaneous;
    }
    return std::nullopt;
  });
  if (!simultaneous) return false;
  if (*simultaneous) {
    if (!store.executor()) return false;
    auto play = [](std::shared_ptr<GiftAnimations> service, GiftRequest gift,
                   std::string screen) -> asio::awaitable<void> {
      (void)co_await service->play_on_screen(std::move(gift), std::move(screen));
    };
    asio::co_spawn(*store.executor(), play(animations, std::move(request), *chosen), asio::detached);
    return true;
  }
  std::shared_ptr<ScreenQueue> queue = store.queue_for(*chosen);
  if (!queue) return false;
  (void)queue->push(std::move(request));
  return true;
}

std::shared_ptr<ScreenTriggers> live_screen_triggers(std::shared_ptr<ScreensStore> store) {
  return std::make_shared<LiveScreens>(std::move(store));
}

}  // namespace trovalen::screens
