#include "creations/editing.h"

#include "base/text.h"
#include "creation_kit/image_names.h"
#include "creations/images.h"
#include "creations/load.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace trovalen::creations {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPagesLimit = "50 créations au maximum.";

std::size_t count_pages(const CreationList& list) {
  return static_cast<std::size_t>(
      std::count_if(list.begin(), list.end(), [](const Creation& c) { return c.win_of.empty(); }));
}

Creation* find_in(CreationList& list, std::string_view key) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Creation& c) { return c.key == key; });
  return it == list.end() ? nullptr : &*it;
}

bool key_taken(const CreationList& list, std::string_view key) {
  return std::any_of(list.begin(), list.end(), [&](const Creation& c) { return c.key == key; });
}

std::string fresh_key(const EditContext& ctx, const CreationList& list, std::string_view also_taken = {}) {
  std::string key = ctx.new_id();
  while (key_taken(list, key) || key == also_taken) key = ctx.new_id();
  return key;
}

Creation new_creation(const EditContext& ctx, std::string key, std::string name, PageFormat format) {
  Creation creation;
  creation.key = std::move(key);
  creation.name = std::move(name);
  creation.format = format;
  creation.updated_ms = ctx.clock->now_ms();
  return creation;
}

// Removes `keys` from the list (with the promotion of the next page when `first_page` names the
// first page of a tile that has other pages), saves, then deletes the removed creations' pictures.
Edited<CreationList> remove_creations(const EditContext& ctx, std::vector<std::string> keys,
                                      std::optional<std::string> first_page) {
  auto saved = ctx.store->edit([&](CreationList& list) -> Edited<CreationList> {
    if (first_page) {
      const Creation* head = find_in(list, *first_page);
      if (head && head->win_of.empty() && head->tile_of.empty()) {
        auto next = std::find_if(list.begin(), list.end(), [&](const Creation& c) { return c.tile_of == *first_page; });
        if (next != list.end()) {
          const std::string promoted = next->key;
          for (Creation& c : list) {
            if (c.tile_of == *first_page) c.tile_of = c.key == promoted ? std::string() : promoted;
          }
          // The promoted page takes the place of the first page being removed.
          auto first_removed = std::find_if(list.begin(), list.end(), [&](const Creation& c) {
            return std::find(keys.begin(), keys.end(), c.key) != keys.end();
          });
          auto from = std::find_if(list.begin(), list.end(), [&](const Creation& c) { return c.key == promoted; });
          if (first_removed != list.end() && from > first_removed) {
            std::rotate(first_removed, from, from + 1);
          } else if (first_removed != list.end() && from < first_removed) {
            std::rotate(from, from + 1, first_removed);
          }
        }
      }
    }
    const std::size_t before = list.size();
    std::erase_if(list, [&](const Creation& c) { return std::find(keys.begin(), keys.end(), c.key) != keys.end(); });
    if (list.size() == before) return std::unexpected(std::string(kNotFound));
    return list;
  });
  if (!saved) return saved;
  for (const std::string& key : keys) {
    std::error_code ignored;
    if (is_short_id(key)) fs::remove_all(ctx.store->image_folder(key), ignored);
    ctx.store->forget_kept_images(key);
  }
  return saved;
}

bool is_game_id(std::string_view game) {
  if (game.size() > 40) return false;
  return std::all_of(game.begin(), game.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

}  // namespace

std::optional<std::string> win_owner_key(const CreationsStore& store, std::string_view key) {
  auto creation = store.find_creation(key);
  if (!creation) return std::nullopt;
  return creation->win_of.empty() ? creation->key : creation->win_of;
}

std::optional<std::string> tile_main_key(const CreationsStore& store, std::string_view key) {
  auto owner = win_owner_key(store, key);
  if (!owner) return std::nullopt;
  auto page = store.find_creation(*owner);
  if (!page) return std::nullopt;
  return page->tile_of.empty() ? page->key : page->tile_of;
}

std::string copy_name(std::string_view source) {
  return std::string(trim_white_space(first_chars(source, kMaxDuplicateNameChars))) + " (copie)";
}

Edited<Creation> create_creation(const EditContext& ctx, std::string_view name, PageFormat format) {
  return ctx.store->edit([&](CreationList& list) -> Edited<Creation> {
    if (count_pages(list) >= kMaxPages) return std::unexpected(std::string(kPagesLimit));
    Creation creation =
        new_creation(ctx, fresh_key(ctx, list), clean_creation_name(name, kDefaultCreationName), format);
    list.push_back(creation);
    return creation;
  });
}

Edited<Creation> save_creation(const EditContext& ctx, Creation given) {
  const std::string key = given.key;
  Creation creation = normalize_creation(std::move(given), ctx.new_id);
  creation.key = key;
  creation.updated_ms = ctx.clock->now_ms();
  std::vector<std::string> dropped;
  auto saved = ctx.store->edit([&](CreationList& list) -> Edited<Creation> {
    Creation* stored = find_in(list, key);
    if (!stored) return std::unexpected(std::string(kNotFound));
    const auto before = creation_image_files(stored->elements);
    const auto after = creation_image_files(creation.elements);
    dropped.clear();
    for (std::string_view name : before) {
      if (!after.contains(name)) dropped.emplace_back(name);
    }
    creation.win_of = stored->win_of;
    creation.tile_of = stored->tile_of;
    creation.game = stored->game;
    *stored = creation;
    return creation;
  });
  if (saved) {
    for (const std::string& name : dropped) ctx.store->keep_image(key, name);
  }
  return saved;
}

Edited<Creation> add_win_page(const EditContext& ctx, std::string_view key, std::vector<Element> elements) {
  return ctx.store->edit([&](CreationList& list) -> Edited<Creation> {
    const Creation* owner = find_in(list, key);
    if (!owner) return std::unexpected(std::string(kNotFound));
    if (!owner->win_of.empty()) return std::unexpected(std::string("Cette page est déjà une page WIN."));
    const std::string owner_key = owner->key;
    if (std::any_of(list.begin(), list.end(), [&](const Creation& c) { return c.win_of == owner_key; })) {
      return std::unexpected(std::string("Cette création a déjà sa page WIN."));
    }
    Creation page = new_creation(ctx, ctx.new_id(), owner->name, owner->format);
    page.elements = std::move(elements);
    page = normalize_creation(std::move(page), ctx.new_id);
    page.win_of = owner_key;
    page.tile_of.clear();
    page.game.clear();
    page.updated_ms = ctx.clock->now_ms();
    while (key_taken(list, page.key) || page.key == owner_key) page.key = ctx.new_id();
    list.push_back(page);
    return page;
  });
}

Edited<CreationList> delete_creation(const EditContext& ctx, std::string_view key) {
  std::vector<std::string> keys;
  for (const Creation& c : *ctx.store->snapshot()) {
    if (c.key == key || c.win_of == key) keys.push_back(c.key);
  }
  return remove_creations(ctx, std::move(keys), std::string(key));
}

Edited<CreationList> delete_tile(const EditContext& ctx, std::string_view key) {
  auto head = tile_main_key(*ctx.store, key);
  if (!head) return std::unexpected(std::string(kNotFound));
  const auto list = ctx.store->snapshot();
  std::set<std::string> tile;
  for (const Creation& c : *list) {
    if (c.key == *head || c.tile_of == *head) tile.insert(c.key);
  }
  std::vector<std::string> keys;
  for (const Creation& c : *list) {
    if (tile.contains(c.key) || tile.contains(c.win_of)) keys.push_back(c.key);
  }
  return remove_creations(ctx, std::move(keys), std::nullopt);
}

Edited<CreationList> rename_creation(const EditContext& ctx, std::string_view key, std::string_view name) {
  const std::string cleaned = clean_creation_name(name, kDefaultCreationName);
  auto owner = win_owner_key(*ctx.store, key);
  if (!owner) return std::unexpected(std::string(kNotFound));
  return ctx.store->edit([&](CreationList& list) -> Edited<CreationList> {
    bool found = false;
    for (Creation& c : list) {
      if (c.key == *owner || c.win_of == *owner) {
        c.name = cleaned;
        found = true;
      }
    }
    if (!found) return std::unexpected(std::string(kNotFound));
    return list;
  });
}

Edited<Creation> duplicate_creation(const EditContext& ctx, std::string_view key) {
  return ctx.store->edit([&](CreationList& list) -> Edited<Creation> {
    const Creation* found = find_in(list, key);
    if (!found) return std::unexpected(std::string(kNotFound));
    if (!found->win_of.empty()) {
      return std::unexpected(std::string("Une page WIN se duplique avec sa création : duplique la création."));
    }
    if (count_pages(list) >= kMaxPages) return std::unexpected(std::string(kPagesLimit));
    const Creation source = *found;
    std::optional<Creation> source_win;
    for (const Creation& c : list) {
      if (c.win_of == source.key) {
        source_win = c;
        break;
      }
    }
    const std::uint64_t now = ctx.clock->now_ms();
    Creation copy = source;
    copy.key = fresh_key(ctx, list);
    copy.name = copy_name(source.name);
    copy.tile_of.clear();
    copy.updated_ms = now;
    std::optional<Creation> win_copy;
    if (source_win) {
      win_copy = *source_win;
      win_copy->key = fresh_key(ctx, list, copy.key);
      win_copy->name = copy.name;
      win_copy->win_of = copy.key;
      win_copy->updated_ms = now;
    }
    if (auto copied = copy_creation_images(*ctx.store, source.key, copy.key, source.elements); !copied) {
      return std::unexpected(std::move(copied.error()));
    }
    if (win_copy) {
      if (auto copied = copy_creation_images(*ctx.store, source_win->key, win_copy->key, source_win->elements);
          !copied) {
        discard_copy_images(*ctx.store, copy.key, win_copy->key);
        return std::unexpected(std::move(copied.error()));
      }
    }
    list.push_back(copy);
    if (win_copy) list.push_back(*win_copy);
    return copy;
  });
}

Edited<Creation> add_page(const EditContext& ctx, std::string_view key) {
  auto head_key = tile_main_key(*ctx.store, key);
  if (!head_key) return std::unexpected(std::string(kNotFound));
  return ctx.store->edit([&](CreationList& list) -> Edited<Creation> {
    const Creation* head = find_in(list, *head_key);
    if (!head || !head->win_of.empty() || !head->tile_of.empty()) return std::unexpected(std::string(kNotFound));
    if (count_pages(list) >= kMaxPages) {
      return std::unexpected(std::string("50 pages au maximum en tout (toutes tuiles comprises)."));
    }
    const auto in_tile =
        std::count_if(list.begin(), list.end(), [&](const Creation& c) { return c.tile_of == *head_key; });
    if (static_cast<std::size_t>(in_tile) + 1 >= kMaxPagesInTile) {
      return std::unexpected(std::string("20 pages au maximum dans une tuile."));
    }
    Creation page = new_creation(ctx, fresh_key(ctx, list), head->name, head->format);
    page.game = head->game;
    page.tile_of = *head_key;
    list.push_back(page);
    return page;
  });
}

Edited<CreationList> set_game(const EditContext& ctx, std::string_view key, std::string_view game) {
  const std::string trimmed(trim_white_space(game));
  if (!is_game_id(trimmed)) return std::unexpected(std::string("Jeu inconnu."));
  auto head = tile_main_key(*ctx.store, key);
  if (!head) return std::unexpected(std::string(kNotFound));
  return ctx.store->edit([&](CreationList& list) -> Edited<CreationList> {
    bool found = false;
    for (Creation& c : list) {
      if (c.win_of.empty() && (c.key == *head || c.tile_of == *head)) {
        c.game = trimmed;
        found = true;
      }
    }
    if (!found) return std::unexpected(std::string(kNotFound));
    return list;
  });
}

}  // namespace trovalen::creations
