// The road from a gift received during a live to its animation on the overlay: the live step's
// questions (settings, catalogue, effect list), the gift animation queue "animations cadeaux" with
// its one player, the play of one request (installing its effect on demand, waiting a while for
// it) and the channel on which every play leaves for the animation pages.
#pragma once

#include "async/broadcast.h"
#include "gift_fx/archive.h"
#include "gift_fx/effect_cache.h"
#include "gift_fx/gift_list.h"
#include "gift_fx/installer.h"
#include "gift_fx/live_step.h"
#include "gift_fx/settings.h"
#include "play_queue/play_queue.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovalen::gift_fx {

// One gift's request to play its animation.
struct FxRequest {
  FxGift gift;                      // the catalogue's record, named after the event when it has no name
  std::optional<std::string> user;  // the viewer's nick, never blank
  std::uint64_t coins = 0;          // diamonds times count
  std::uint32_t count = 1;
};

// One animation as the animation pages play it.
struct FxPlay {
  std::uint64_t seq = 0;
  std::uint64_t gift_id = 0;
  std::string gift_name;
  std::uint64_t coins = 0;
  std::uint32_t count = 1;
  std::optional<std::string> user;
  std::uint64_t effect_id = 0;
  std::optional<VapConfig> config;  // none: the animation is not installed (no video either)
  bool test = false;
  std::optional<std::string> screen;  // for the animation page inside that screen's page only
};

// The play message: {"seq","gift_id","gift_name","coins","count","user","effect_id","video","config","test"}.
[[nodiscard]] boost::json::object fx_play_json(const FxPlay& play);
// The layout as a play carries it: video_w, video_h, w, h, rgb, alpha, frames, has_audio.
[[nodiscard]] boost::json::object vap_config_json(const VapConfig& config);
// How long a play keeps its queue busy: 6.3 s without layout, else its frames at 24 per second
// (at most 58 s) and 300 ms.
[[nodiscard]] std::chrono::milliseconds fx_play_duration(const FxPlay& play);

// The text without white space at its ends is not empty: the text; otherwise nothing.
[[nodiscard]] std::optional<std::string> non_blank_text(std::optional<std::string> text);

using FxQueue = play_queue::PlayQueue<FxRequest, FxPlay>;
inline constexpr std::string_view kFxQueueName = "animations cadeaux";

// The gift animations as the live and the animation pages see them.
class GiftFxPlayer final : public GiftAnimations, public std::enable_shared_from_this<GiftFxPlayer> {
 public:
  using FindGift = std::function<std::optional<FxGift>(std::uint64_t gift_id)>;
  using NowMs = std::function<std::int64_t()>;
  struct Parts {
    std::filesystem::path fx_dir;
    std::shared_ptr<FxSettingsStore> settings;
    std::shared_ptr<EffectCache> cache;
    std::shared_ptr<EffectInstaller> installer;
    FindGift find_gift;
    // Whether an enabled screen item plays this gift's animation itself; none: never.
    std::function<bool(std::uint64_t gift_id)> screen_plays_gift;
    std::shared_ptr<const play_queue::PlayClock> clock;  // none: the steady clock
    std::chrono::milliseconds install_wait{10'000};      // how long a play waits for its installation
    NowMs now_ms;                                        // none: the wall clock
  };

  explicit GiftFxPlayer(Parts parts);
  ~GiftFxPlayer() override;

  // Starts the queue's player on `executor`; it ends when this is dropped.
  void start(const boost::asio::any_io_executor& executor);

  // The live step's questions.
  std::shared_ptr<const Settings> gift_fx_settings() const override;
  bool screen_plays_gift(std::uint64_t gift_id) const override;
  std::optional<Entry> gift_effect_lookup(std::uint64_t gift_id) const override;
  AssetLookup effect_asset(std::uint64_t effect_id, std::uint64_t now_ms) const override;
  void queue_gift_animation(Request request) override;

  // Pushes the request onto the gift animation queue (limit from the settings); false when full.
  bool queue_request(FxRequest request);

  // The message of a request; takes the next sequence number.
  [[nodiscard]] FxPlay build_fx_play(const FxRequest& request, bool test);
  // The request of a live gift as the animations take it.
  [[nodiscard]] static FxRequest fx_request_of(Request request);
  // Plays one request: installs its effect when needed (waiting at most `install_wait`), sends
  // the message on `plays` and gives it back.
  boost::asio::awaitable<FxPlay> play_gift_request(FxRequest request);
  // The same for the animation page inside one screen's page, past the queue (the screen keeps
  // its own).
  boost::asio::awaitable<FxPlay> play_on_screen(FxRequest request, std::string screen_id);
  // Sends a message to the pages without queueing (the test command).
  void send_play(const FxPlay& play) const;

  // Whether the effect's last installation failed less than two minutes ago.
  [[nodiscard]] bool failed_recently(std::uint64_t effect_id) const;

  [[nodiscard]] const std::shared_ptr<FxQueue>& queue() const { return queue_; }
  // Every message played, for the animation pages (64 kept for a page that lags).
  [[nodiscard]] const async::Broadcast<std::shared_ptr<const FxPlay>>& plays() const { return plays_; }

 private:
  static boost::asio::awaitable<void> run_queue(std::weak_ptr<GiftFxPlayer> weak, std::shared_ptr<FxQueue> queue);
  [[nodiscard]] std::int64_t now_ms() const;

  Parts parts_;
  std::shared_ptr<FxQueue> queue_;
  async::Broadcast<std::shared_ptr<const FxPlay>> plays_{64};
  std::atomic<std::uint64_t> play_seq_{0};
  mutable std::mutex settings_mutex_;  // the converted settings only
  mutable std::shared_ptr<const FxSettings> settings_source_;
  mutable std::shared_ptr<const Settings> settings_view_;
};

}  // namespace trovalen::gift_fx
