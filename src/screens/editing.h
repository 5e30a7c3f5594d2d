// The changes the commands make to the screens: screens created, renamed, tuned and deleted,
// items brought into range, deleted, moved between screens and added as TikTok animations or
// stickers. Each runs through the store's one change (`ScreensStore::modify`), so that changes
// made at the same time all keep; file work on the media folders comes after the commit and never
// fails the change. Each answers the whole list as committed, or its French error.
#pragma once

#include "screens/records.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::screens {

class ScreensStore;

using ScreensResult = std::expected<std::vector<Screen>, std::string>;

inline constexpr std::uint32_t kMaxGapMs = 3000;
inline constexpr std::size_t kMaxItemName = 80;  // characters

ScreensResult create_screen(ScreensStore& store, std::string_view name);
ScreensResult rename_screen(ScreensStore& store, std::string_view id, std::string_view name);
ScreensResult set_screen_simultaneous(ScreensStore& store, std::string_view id, bool on);
ScreensResult set_screen_gap(ScreensStore& store, std::string_view id, std::uint32_t gap_ms);
// Removes every screen with that id, then (once committed) its media folder and its play queue,
// and stops using it for gift animations. The gift animations' own setting is written after the
// commit, so that a failed commit leaves both as they were.
ScreensResult delete_screen(ScreensStore& store, std::string_view id);

// The word of a chat command that plays an item: trimmed, leading "!" skipped, read up to the
// first white space, only letters, digits, "-" and "_" kept (30 at most), in lower case.
[[nodiscard]] std::string normalize_command_word(std::string_view text);
// The item's name, switch, trigger and display, brought into range; its file, kind, size,
// duration, animation and place in the list stay.
ScreensResult update_screen_item(ScreensStore& store, std::string_view screen_id, const Item& given);
ScreensResult delete_screen_item(ScreensStore& store, std::string_view screen_id, std::string_view item_id);
// Moves the item to the end of `to`, then its media file into `to`'s folder (renamed, or copied
// and removed when the rename fails).
ScreensResult move_screen_item(ScreensStore& store, std::string_view screen_id, std::string_view item_id,
                               std::string_view to);
// Plays an item (the screen's first without an id) at once on the screen's pages, as a test;
// refused when no page (a preview too) follows the screen or the display window's screen that
// shows the item too.
[[nodiscard]] std::expected<void, std::string> test_screen_item(ScreensStore& store, std::string_view screen_id,
                                                                const std::optional<std::string>& item_id);
// The name of a gift of the gift catalogue, when it holds the gift.
using GiftNameOf = std::function<std::optional<std::string>(std::uint64_t gift_id)>;
// Adds a TikTok gift animation item, once the animation is listed (less than 7 days before
// `now_ms`) or downloaded; then puts it into the animation cache in the background.
ScreensResult add_effect_item(ScreensStore& store, const GiftNameOf& gift_name, std::string_view screen_id,
                              std::uint64_t effect_id, std::uint64_t gift_id, std::uint64_t now_ms);
// Adds a sticker item set off by any gift.
ScreensResult add_sticker_item(ScreensStore& store, std::string_view screen_id, std::string_view name);

}  // namespace trovalen::screens
