#include "screens/player.h"

#include "async/channel.h"
#include "screens/store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>

namespace trovalen::screens {

namespace asio = boost::asio;
using std::chrono::milliseconds;

milliseconds animation_length(std::uint32_t frames) {
  const std::uint64_t length = static_cast<std::uint64_t>(std::max<std::uint32_t>(frames, 1)) * 1000 / 24;
  return milliseconds(std::min<std::uint64_t>(length, 58'000));
}

void complete_gift_play(ScreenPlay& play, const AnimationLayout& layout) {
  play.config = layout;
  if (play.display.duration_s != 0) return;
  const std::uint64_t length = static_cast<std::uint64_t>(std::max<std::uint32_t>(layout.frames, 1)) * 1000 / 24;
  play.duration_ms = length < 58'000 ? length + 2'000 : 60'000;
}

asio::awaitable<std::optional<ScreenPlay>> await_gift_animation(ScreenPlay play,
                                                                std::shared_ptr<GiftAnimations> animations,
                                                                milliseconds wait) {
  if (!play.effect_id) co_return play;
  if (!animations) co_return std::nullopt;
  if (std::optional<AnimationLayout> cached = animations->cached_animation(*play.effect_id)) {
    complete_gift_play(play, *cached);
    co_return play;
  }
  // The download goes on by itself when this play stops waiting for it.
  auto fetched = std::make_shared<async::Channel<std::optional<AnimationLayout>>>(1);
  auto fetch = [](std::shared_ptr<GiftAnimations> service, std::uint64_t effect_id,
                  std::shared_ptr<async::Channel<std::optional<AnimationLayout>>> out) -> asio::awaitable<void> {
    std::optional<AnimationLayout> layout;
    try {
      layout = co_await service->ensure_animation(effect_id);
    } catch (const std::exception&) {
      layout.reset();
    }
    (void)out->try_send(std::move(layout));
  };
  asio::co_spawn(co_await asio::this_coro::executor, fetch(animations, *play.effect_id, fetched), asio::detached);
  auto received = co_await fetched->receive_until(std::chrono::steady_clock::now() + wait);
  if (!received || !*received || !**received) co_return std::nullopt;
  complete_gift_play(play, ***received);
  co_return play;
}

asio::awaitable<void> screen_player(std::string screen_id, std::weak_ptr<ScreensStore> weak,
                                    std::shared_ptr<ScreenQueue> queue) {
  for (;;) {
    std::optional<play_queue::QueuedEntry<ScreenQueueItem>> entry = co_await queue->next();
    if (!entry) co_return;
    milliseconds pause{0};
    milliseconds wait{0};
    std::shared_ptr<GiftAnimations> animations;
    {
      std::shared_ptr<ScreensStore> store = weak.lock();
      if (!store) co_return;
      std::optional<std::uint32_t> gap =
          store->read([&](const std::vector<Screen>& list) -> std::optional<std::uint32_t> {
            for (const Screen& screen : list) {
              if (screen.id == screen_id) return screen.gap_ms;
            }
            return std::nullopt;
          });
      if (!gap) co_return;
      pause = milliseconds(std::min<std::uint32_t>(*gap, 3'000));
      animations = store->gift_animations();
      wait = store->animation_wait();
    }
    std::optional<ScreenCurrent> current;
    milliseconds length{0};
    if (auto* gift = std::get_if<GiftRequest>(&entry->item)) {
      if (!animations) continue;
      std::optional<GiftPlay> played = co_await animations->play_on_screen(std::move(*gift), screen_id);
      if (!played) continue;
      length = played->layout ? animation_length(played->layout->frames) + milliseconds(300) : milliseconds(6'300);
      current = std::move(*played);
    } else {
      QueuedMedia& media = std::get<QueuedMedia>(entry->item);
      std::optional<ScreenPlay> play = co_await await_gift_animation(std::move(media.play), animations, wait);
      if (!play) continue;
      std::shared_ptr<ScreensStore> store = weak.lock();
      if (!store) co_return;
      length = play->display.duration_s > 0 || !play->config ? milliseconds(play->duration_ms)
                                                             : animation_length(play->config->frames);
      play->count = media.count;
      std::shared_ptr<const ScreenPlay> sent = store->publish(std::move(*play));
      current = QueuedMedia{*sent, media.part, media.count};
    }
    const milliseconds turn = length + pause;
    queue->set_current(std::move(*current), turn, entry->id);
    if (!co_await queue->clock().sleep_for(queue->closing(), turn)) co_return;
  }
}

}  // namespace trovalen::screens
