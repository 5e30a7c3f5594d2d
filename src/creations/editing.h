// The operations that change the set of creations: create, save an edited creation, add the WIN
// page of a page, duplicate, add a page to a tile, rename, set the game of a tile, delete a page
// or a whole tile. Each runs as one edit of the store (see CreationsStore::edit) and answers a
// French sentence when it refuses; the pictures of removed creations go after the save.
#pragma once

#include "base/clock.h"
#include "creation_kit/normalize.h"
#include "creations/store.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::creations {

inline constexpr std::size_t kMaxPagesInTile = 20;
inline constexpr std::size_t kMaxDuplicateNameChars = 32;

// What the operations draw on besides the store.
struct EditContext {
  std::shared_ptr<CreationsStore> store;
  std::shared_ptr<const Clock> clock;  // the time of a change, Unix milliseconds
  NewShortId new_id;                   // keys of new creations and element ids
};

// The key itself, or the page whose WIN page it is; none for an unknown key.
[[nodiscard]] std::optional<std::string> win_owner_key(const CreationsStore& store, std::string_view key);
// The first page of the tile the key (or its WIN page owner) belongs to; none for an unknown key.
[[nodiscard]] std::optional<std::string> tile_main_key(const CreationsStore& store, std::string_view key);

template <class T>
using Edited = std::expected<T, std::string>;

[[nodiscard]] Edited<Creation> create_creation(const EditContext& ctx, std::string_view name, PageFormat format);
// The creation normalised and stored under its key, with the stored links and game kept; the
// pictures its new elements no longer name stay readable for it.
[[nodiscard]] Edited<Creation> save_creation(const EditContext& ctx, Creation creation);
[[nodiscard]] Edited<Creation> add_win_page(const EditContext& ctx, std::string_view key,
                                            std::vector<Element> elements);
[[nodiscard]] Edited<CreationList> delete_creation(const EditContext& ctx, std::string_view key);
[[nodiscard]] Edited<CreationList> delete_tile(const EditContext& ctx, std::string_view key);
[[nodiscard]] Edited<CreationList> rename_creation(const EditContext& ctx, std::string_view key, std::string_view name);
[[nodiscard]] Edited<Creation> duplicate_creation(const EditContext& ctx, std::string_view key);
[[nodiscard]] Edited<Creation> add_page(const EditContext& ctx, std::string_view key);
[[nodiscard]] Edited<CreationList> set_game(const EditContext& ctx, std::string_view key, std::string_view game);

// The name of a copy: the source's first 32 characters, without white space at the end, then
// " (copie)".
[[nodiscard]] std::string copy_name(std::string_view source);

}  // namespace trovalen::creations
