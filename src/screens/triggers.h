// The road from a live event, a launch target or a test to a screen's pages: which items fire,
// how many plays each firing makes, and whether they wait in the screen's queue or go to the
// pages at once.
#pragma once

#include "screens/live_step.h"
#include "screens/play.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::screens {

class ScreensStore;

// The most plays one firing of an item that repeats makes, and the most sticker plays (of 200
// stickers each) one firing makes.
inline constexpr std::uint32_t kMaxStickerChunks = 10;
inline constexpr std::uint32_t kStickersPerPlay = 200;

// A new play of `item` of `screen_id` with its source and length; `copies` is a sticker play's
// number of stickers.
[[nodiscard]] ScreenPlay make_screen_play(std::string_view screen_id, const Item& item,
                                          const std::optional<std::string>& user, bool test,
                                          std::optional<std::uint64_t> gift, std::uint32_t copies);

// The display window's screen that also shows `item` of another screen: it shows the stickers
// and its own videos of every other screen. None when the item is not mirrored or no screen is
// the display window's.
[[nodiscard]] std::optional<std::string> mirror_screen_of(const ScreensStore& store, const Item& item);

// Fires one item: `plays` plays (at most its display's `repeat_max`), or for a sticker its
// copies times `sticker_count` stickers (at most 10 plays of 200). A test, a simultaneous screen
// or a screen without a queue sends at once; otherwise the plays wait in the screen's queue.
// Stickers and the display window's videos are also sent at once to the display window's
// screen. Nothing happens for an id that matches nothing.
void trigger_screen_item(ScreensStore& store, std::string_view screen_id, std::string_view item_id, std::uint32_t plays,
                         std::optional<std::string> user, bool test, std::optional<std::uint64_t> gift,
                         std::uint32_t sticker_count);

// A launch target "ecran-<screen>" or "ecran-<screen>-<item>" (the screen's first item without
// one): "<screen> · <item>" once fired, or the French refusal.
[[nodiscard]] std::expected<std::string, std::string> launch_screen_media(ScreensStore& store, std::string_view target,
                                                                          const std::optional<std::string>& user);

// Whether a launch target names a screen that exists (and, with an item part, one of its items).
[[nodiscard]] bool screen_target_exists(const ScreensStore& store, std::string_view target);

// Whether an enabled TikTok item shows this gift's animation itself (its trigger lists the gift).
[[nodiscard]] bool screen_plays_gift(const ScreensStore& store, std::uint64_t gift_id);

// Sends a gift animation to the animation screen: at once on a simultaneous one, else into its
// queue. False when there is no animation screen (or it is gone, or has no queue): the caller
// shows it elsewhere.
[[nodiscard]] bool route_gift_to_screen(ScreensStore& store, GiftRequest request);

// The screens as the live's screens step reads them.
[[nodiscard]] std::shared_ptr<ScreenTriggers> live_screen_triggers(std::shared_ptr<ScreensStore> store);

}  // namespace trovalen::screens
