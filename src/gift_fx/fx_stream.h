// The gift animation page's stream ("/o/fx/events" and its WebSocket twin "/o/fx/ws"): the
// settings, the animation a preview shows in a loop, every play addressed to the page's target
// and, for a preview, whether the real page is open. A real page without a screen that is the
// settings' target consumes the gift animation queue while its stream lasts.
#pragma once

#include "async/change_channel.h"
#include "gift_fx/playback.h"
#include "overlay/route_registry.h"

#include <memory>
#include <optional>
#include <string>

namespace trovalen::gift_fx {

// What the stream reads of the gift animations.
struct FxStreamSource {
  std::shared_ptr<GiftFxPlayer> player;
  std::shared_ptr<FxSettingsStore> settings;
  async::ChangeSignal settings_changed;
  std::filesystem::path fx_dir;
  std::function<std::vector<FxGift>()> list_gifts;
};

// The name a page is counted under among the open pages: "fx", or "fx@<screen>".
[[nodiscard]] std::string fx_page_key(const std::optional<std::string>& screen);

// The preview's looping item: the effect asked for when installed, else the smallest installed
// one, else the most expensive gift with an animation and an image (the later of equals); none
// without any.
[[nodiscard]] std::optional<FxPlay> fx_loop_item(const FxStreamSource& source, std::optional<std::uint64_t> effet);

// The handler of "/o/fx/events" and "/o/fx/ws": 404 "Introuvable." without a player, 503 at the
// open-stream limit, else the stream, from one feed per kind of page (its parameters).
[[nodiscard]] overlay::RouteHandler gift_effects_stream_handler(std::shared_ptr<const FxStreamSource> source);

}  // namespace trovalen::gift_fx
