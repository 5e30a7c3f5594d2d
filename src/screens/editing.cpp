#include "screens/editing.h"

#include "base/files.h"
#include "base/media_files.h"
#include "base/text.h"
#include "screens/store.h"
#include "screens/triggers.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <system_error>

namespace trovalen::screens {
namespace {

namespace fs = std::filesystem;
using Done = std::expected<void, std::string>;

constexpr std::string_view kScreenNotFound = "Écran introuvable.";
constexpr std::string_view kItemNotFound = "Média introuvable.";
constexpr std::string_view kNobodyWatches =
    "Aucune page n'affiche cet écran : ouvre son aperçu ou ajoute son lien dans TikTok ZEZA Studio / OBS, "
    "puis réessaie.";
constexpr std::size_t kMaxScreenName = 40;
constexpr std::size_t kMaxGiftIds = 50;
constexpr std::uint32_t kMaxCount = 1'000'000;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

Screen* find_in(std::vector<Screen>& list, std::string_view id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Screen& s) { return s.id == id; });
  return it == list.end() ? nullptr : &*it;
}

std::vector<Item>::iterator find_item(Screen& screen, std::string_view id) {
  return std::find_if(screen.items.begin(), screen.items.end(), [&](const Item& i) { return i.id == id; });
}

// Runs `change` on the screen `id` of the copy ("Écran introuvable." without one).
template <class F>
ScreensResult change_screen(ScreensStore& store, std::string_view id, F change) {
  return store.modify([&](std::vector<Screen>& list) -> Done {
    Screen* screen = find_in(list, id);
    if (!screen) return fail(kScreenNotFound);
    return change(*screen);
  });
}

ScreenTrigger clamp_trigger(ScreenTrigger trigger) {
  std::visit(
      [](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ScreenTrigger::Gifts>) {
          std::vector<std::uint64_t> kept;
          for (const std::uint64_t id : value.gift_ids) {
            if (id == 0 || (!kept.empty() && kept.back() == id)) continue;
            kept.push_back(id);
          }
          if (kept.size() > kMaxGiftIds) kept.resize(kMaxGiftIds);
          value.gift_ids = std::move(kept);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::MinGift>) {
          value.coins = std::clamp<std::uint32_t>(value.coins, 1, kMaxCount);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Likes>) {
          value.every = std::clamp<std::uint32_t>(value.every, 1, kMaxCount);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Command>) {
          value.word = normalize_command_word(value.word);
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Arrival>) {
          if (value.pseudo) {
            std::string_view pseudo = trim_white_space(*value.pseudo);
            while (pseudo.starts_with('@')) pseudo.remove_prefix(1);
            std::string cleaned = sanitize_text(pseudo, kMaxScreenName);
            value.pseudo = cleaned.empty() ? std::nullopt : std::optional(std::move(cleaned));
          }
        }
      },
      trigger.value);
  return trigger;
}

Display clamp_display(Display display) {
  display.x = std::min<std::uint32_t>(display.x, 100);
  display.y = std::min<std::uint32_t>(display.y, 100);
  display.size = std::clamp<std::uint32_t>(display.size, 5, 100);
  display.duration_s = std::min<std::uint32_t>(display.duration_s, 120);
  display.volume = std::min<std::uint32_t>(display.volume, 100);
  display.repeat_max = std::clamp<std::uint32_t>(display.repeat_max, 1, 10);
  display.copies = std::clamp<std::uint32_t>(display.copies, 1, 200);
  return display;
}

// Appends `item` to the screen `id` of the store, within the item limit.
ScreensResult append_item(ScreensStore& store, std::string_view screen_id, const Item& item) {
  return change_screen(store, screen_id, [&](Screen& screen) -> Done {
    if (screen.items.size() >= kMaxItems) return std::unexpected(too_many_items_text());
    screen.items.push_back(item);
    return {};
  });
}

}  // namespace

ScreensResult create_screen(ScreensStore& store, std::string_view name) {
  return store.modify([&](std::vector<Screen>& list) -> Done {
    if (list.size() >= kMaxScreens) return std::unexpected(too_many_screens_text());
    std::string cleaned = sanitize_text(name, kMaxScreenName);
    if (trim_white_space(cleaned).empty()) cleaned = fmt::format("Écran {}", list.size() + 1);
    list.push_back(Screen{.id = new_screen_id(), .name = std::move(cleaned)});
    return {};
  });
}

ScreensResult rename_screen(ScreensStore& store, std::string_view id, std::string_view name) {
  std::string cleaned = sanitize_text(name, kMaxScreenName);
  if (trim_white_space(cleaned).empty()) return fail("Donne un nom à l'écran.");
  return change_screen(store, id, [&](Screen& screen) -> Done {
    screen.name = cleaned;
    return {};
  });
}

ScreensResult set_screen_simultaneous(ScreensStore& store, std::string_view id, bool on) {
  return change_screen(store, id, [&](Screen& screen) -> Done {
    screen.simultaneous = on;
    return {};
  });
}

ScreensResult set_screen_gap(ScreensStore& store, std::string_view id, std::uint32_t gap_ms) {
  return change_screen(store, id, [&](Screen& screen) -> Done {
    screen.gap_ms = std::min(gap_ms, kMaxGapMs);
    return {};
  });
}

ScreensResult delete_screen(ScreensStore& store, std::string_view id) {
  ScreensResult committed = store.modify([&](std::vector<Screen>& list) -> Done {
    if (list.size() <= 1) return fail("Il faut garder au moins un écran.");
    if (!find_in(list, id)) return fail(kScreenNotFound);
    std::erase_if(list, [&](const Screen& s) { return s.id == id; });
    return {};
  });
  if (!committed) return committed;

  if (valid_screen_id(id)) {
    std::error_code ignored;
    fs::remove_all(store.screen_folder(id), ignored);
  }
  store.remove_queue(id);
  if (store.animation_screen() == id) store.set_animation_screen(std::nullopt);
  // The gift animations' own setting follows the committed list: a screen that is gone plays
  // nothing, so a setting left behind by a failed write only costs the streamer the message.
  if (std::shared_ptr<GiftAnimations> animations = store.gift_animations()) {
    if (animations->settings().screen == id) {
      if (auto cleared = animations->set_animation_screen(std::nullopt); !cleared) return fail(cleared.error());
    }
  }
  return committed;
}

std::string normalize_command_word(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  while (rest.starts_with('!')) rest.remove_prefix(1);
  std::string kept;
  std::size_t count = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
  const auto length = static_cast<std::int32_t>(rest.size());
  for (std::int32_t i = 0; i < length && count < 30;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;
    if (u_isUWhiteSpace(c)) break;
    if (c == U'-' || c == U'_' || is_alphanumeric(static_cast<char32_t>(c))) {
      append_utf8(kept, static_cast<char32_t>(c));
      ++count;
    }
  }
  return to_lower_unicode(kept);
}

ScreensResult update_screen_item(ScreensStore& store, std::string_view screen_id, const Item& given) {
  return change_screen(store, screen_id, [&](Screen& screen) -> Done {
    auto item = find_item(screen, given.id);
    if (item == screen.items.end()) return fail(kItemNotFound);
    if (std::string name = sanitize_text(given.name, kMaxItemName); !name.empty()) item->name = std::move(name);
    item->enabled = given.enabled;
    item->trigger = clamp_trigger(given.trigger);
    item->display = clamp_display(given.display);
    return {};
  });
}

ScreensResult delete_screen_item(ScreensStore& store, std::string_view screen_id, std::string_view item_id) {
  std::string file;
  ScreensResult committed = change_screen(store, screen_id, [&](Screen& screen) -> Done {
    auto item = find_item(screen, item_id);
    if (item == screen.items.end()) return fail(kItemNotFound);
    file = item->file;
    screen.items.erase(item);
    return {};
  });
  if (committed && is_screen_media_name(file) && valid_screen_id(screen_id)) {
    std::error_code ignored;
    fs::remove(store.screen_folder(screen_id) / file, ignored);
  }
  return committed;
}

ScreensResult move_screen_item(ScreensStore& store, std::string_view screen_id, std::string_view item_id,
                               std::string_view to) {
  if (screen_id == to) return fail("Choisis un autre écran.");
  std::string file;
  ScreensResult committed = store.modify([&](std::vector<Screen>& list) -> Done {
    Screen* target = find_in(list, to);
    if (!target) return fail("Écran de destination introuvable.");
    Screen* source = find_in(list, screen_id);
    if (!source) return fail(kScreenNotFound);
    auto item = find_item(*source, item_id);
    if (item == source->items.end()) return fail(kItemNotFound);
    if (target->items.size() >= kMaxItems) return std::unexpected(too_many_items_text());
    file = item->file;
    Item moved = std::move(*item);
    source->items.erase(item);
    target->items.push_back(std::move(moved));
    return {};
  });
  if (committed && is_screen_media_name(file) && valid_screen_id(screen_id) && valid_screen_id(to)) {
    const fs::path from = store.screen_folder(screen_id) / file;
    const fs::path into = store.screen_folder(to) / file;
    std::error_code error;
    files::make_folders(into.parent_path(), error);
    error.clear();
    fs::rename(from, into, error);
    // Another file system: a copy, then the old file goes.
    if (error && files::copy_file_as_own(from, into, fs::copy_options::overwrite_existing, error))
      fs::remove(from, error);
  }
  return committed;
}

std::expected<void, std::string> test_screen_item(ScreensStore& store, std::string_view screen_id,
                                                  const std::optional<std::string>& item_id) {
  std::optional<Screen> screen = store.find(screen_id);
  if (!screen) return fail(kScreenNotFound);
  auto item = item_id ? std::find_if(screen->items.begin(), screen->items.end(),
                                     [&](const Item& i) { return i.id == *item_id; })
                      : screen->items.begin();
  if (item == screen->items.end()) return fail("Ajoute d'abord un média à cet écran.");
  // A test goes only to the pages following the screen at that moment: with none it would be
  // lost without a word.
  const std::optional<std::string> mirror = screen->irl ? std::nullopt : mirror_screen_of(store, *item);
  if (!store.followed(screen->id) && !(mirror && store.followed(*mirror))) return fail(kNobodyWatches);
  std::optional<std::uint64_t> gift;
  if (const auto* gifts = std::get_if<ScreenTrigger::Gifts>(&item->trigger.value); gifts && !gifts->gift_ids.empty()) {
    gift = gifts->gift_ids.front();
  }
  trigger_screen_item(store, screen_id, item->id, 1, std::string("Test"), true, gift, 1);
  return {};
}

ScreensResult add_effect_item(ScreensStore& store, const GiftNameOf& gift_name, std::string_view screen_id,
                              std::uint64_t effect_id, std::uint64_t gift_id, std::uint64_t now_ms) {
  std::shared_ptr<GiftAnimations> animations = store.gift_animations();
  if (!animations || (!animations->listed_animation(effect_id, now_ms) && !animations->cached_animation(effect_id))) {
    return fail("Cette animation TikTok n'est pas disponible.");
  }
  std::optional<std::string> name = gift_name ? gift_name(gift_id) : std::nullopt;
  const GiftAnimations::Settings settings = animations->settings();
  if (effect_id == 0) return fail("Cette animation n'existe pas.");

  Item item;
  item.id = new_screen_id();
  item.name = sanitize_text("Animation TikTok · " + name.value_or(fmt::format("#{}", gift_id)), kMaxItemName);
  item.kind = MediaKind::tiktok;
  item.enabled = true;
  item.effect_id = effect_id;
  if (gift_id != 0) item.trigger.value = ScreenTrigger::Gifts{{gift_id}};
  item.display.size = 100;
  item.display.volume = settings.sound ? std::min<std::uint32_t>(settings.volume, 100) : 0;
  ScreensResult committed = append_item(store, screen_id, item);
  if (committed && store.executor()) {
    auto ensure = [](std::shared_ptr<GiftAnimations> service, std::uint64_t effect) -> boost::asio::awaitable<void> {
      (void)co_await service->ensure_animation(effect);
    };
    boost::asio::co_spawn(*store.executor(), ensure(animations, effect_id), boost::asio::detached);
  }
  return committed;
}

ScreensResult add_sticker_item(ScreensStore& store, std::string_view screen_id, std::string_view name) {
  Item item;
  item.id = new_screen_id();
  item.name = sanitize_text(name, kMaxItemName);
  item.kind = MediaKind::sticker;
  item.enabled = true;
  item.trigger.value = ScreenTrigger::MinGift{1};
  item.display.place = DisplayPlace::hasard;
  item.display.size = 15;
  item.display.duration_s = 4;
  item.display.repeat_max = 10;
  return append_item(store, screen_id, item);
}

}  // namespace trovalen::screens
