// What the screens' tests share: a play clock moved by hand, a gift animations service that
// answers from tables, items of every kind, and a store over a throw-away folder.
#pragma once

#include "async/channel.h"
#include "async/runtime.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "play_queue/manual_play_clock_for_test.h"
#include "screens/gift_animations.h"
#include "screens/store.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::screens::testing {

using namespace std::chrono_literals;
using play_queue::testing::ManualPlayClock;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;

// A gift animations service over tables.
class FakeGiftAnimations final : public GiftAnimations {
 public:
  Settings settings() const override {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  std::expected<void, std::string> set_animation_screen(std::optional<std::string> screen) override {
    std::lock_guard lock(mutex_);
    if (fail_settings) return std::unexpected(std::string("Réglages des animations non enregistrés : disque plein"));
    settings_.screen = std::move(screen);
    return {};
  }
  std::optional<AnimationLayout> cached_animation(std::uint64_t effect_id) const override {
    std::lock_guard lock(mutex_);
    auto found = cache.find(effect_id);
    return found == cache.end() ? std::nullopt : std::optional(found->second);
  }
  boost::asio::awaitable<std::optional<AnimationLayout>> ensure_animation(std::uint64_t effect_id) override {
    {
      std::lock_guard lock(mutex_);
      ensured.push_back(effect_id);
      if (auto found = downloads.find(effect_id); found != downloads.end()) {
        cache[effect_id] = found->second;
        co_return found->second;
      }
    }
    co_return std::nullopt;
  }
  bool listed_animation(std::uint64_t effect_id, std::uint64_t) const override {
    std::lock_guard lock(mutex_);
    return listed.contains(effect_id);
  }
  boost::asio::awaitable<std::optional<GiftPlay>> play_on_screen(GiftRequest request, std::string screen_id) override {
    std::lock_guard lock(mutex_);
    played.push_back(request.entry.name + "@" + screen_id);
    GiftPlay play{request.entry.name, request.nick, request.count, layout_of_plays};
    co_return play;
  }

  void set_settings(Settings s) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(s);
  }
  std::vector<std::string> plays_on_screens() const {
    std::lock_guard lock(mutex_);
    return played;
  }

  mutable std::mutex mutex_;
  Settings settings_;
  bool fail_settings = false;
  std::map<std::uint64_t, AnimationLayout> cache;      // downloaded
  std::map<std::uint64_t, AnimationLayout> downloads;  // what a download gives
  std::set<std::uint64_t> listed;
  std::optional<AnimationLayout> layout_of_plays;
  std::vector<std::uint64_t> ensured;
  std::vector<std::string> played;
};

inline AnimationLayout layout_of(std::uint32_t frames) {
  AnimationLayout layout;
  layout.video_w = 720;
  layout.video_h = 1280;
  layout.w = 360;
  layout.h = 640;
  layout.rgb = {0, 0, 360, 640};
  layout.alpha = {360, 0, 360, 640};
  layout.frames = frames;
  layout.has_audio = true;
  return layout;
}

inline Item media_item(std::string id, MediaKind kind, ScreenTrigger trigger = {}) {
  Item item;
  item.id = std::move(id);
  item.name = "Média " + item.id;
  item.kind = kind;
  item.file = "f-0123456789abcdef.png";
  item.bytes = 10;
  item.enabled = true;
  item.trigger = std::move(trigger);
  return item;
}

inline Screen screen_of(std::string id, std::vector<Item> items, bool simultaneous = false) {
  Screen screen;
  screen.id = std::move(id);
  screen.name = "Écran " + screen.id;
  screen.items = std::move(items);
  screen.simultaneous = simultaneous;
  return screen;
}

// A store over a throw-away folder; with `runtime`, its players run there with `clock`.
struct StoreFixture {
  explicit StoreFixture(std::vector<Screen> screens, async::Runtime* runtime = nullptr,
                        std::shared_ptr<const play_queue::PlayClock> clock = nullptr) {
    ScreensStore::Options options{.path = dir.path() / "screens.json",
                                  .media_dir = dir.path() / "screens",
                                  .clock = std::make_shared<ManualClock>(1'700'000'000'000)};
    if (runtime) options.players.executor = runtime->executor();
    options.players.queue.clock = std::move(clock);
    options.animation_wait = 2s;
    store = ScreensStore::create(std::move(screens), std::move(options));
  }
  TempDir dir;
  std::shared_ptr<ScreensStore> store;
};

// The plays sent to the pages, read as they come.
class FeedReader {
 public:
  FeedReader(const ScreensStore& store, async::Runtime& runtime) : receiver_(store.feed().subscribe()) {
    runtime.spawn(read(receiver_, state_));
  }
  std::vector<ScreenPlay> plays() const {
    std::lock_guard lock(state_->mutex);
    return state_->plays;
  }
  bool wait_for(std::size_t count) const {
    return wait_until([&] { return plays().size() >= count; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<ScreenPlay> plays;
  };
  static boost::asio::awaitable<void> read(async::Broadcast<std::shared_ptr<const ScreenPlay>>::Receiver receiver,
                                           std::shared_ptr<State> state) {
    for (;;) {
      auto received = co_await receiver.receive();
      if (!received.item) co_return;
      std::lock_guard lock(state->mutex);
      state->plays.push_back(**received.item);
    }
  }
  async::Broadcast<std::shared_ptr<const ScreenPlay>>::Receiver receiver_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace trovalen::screens::testing
