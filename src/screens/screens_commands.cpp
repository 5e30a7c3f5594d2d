#include "screens/screens_commands.h"

#include "async/spawn_blocking.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "screens/import.h"
#include "screens/store.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

namespace trovalen::screens {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using commands::opt_arg;

constexpr std::size_t kViewedEntries = 100;

Json answer(ScreensResult result) {
  if (!result) throw CommandError(result.error());
  return screens_json(*result);
}

Screen found_or_throw(const ScreensStore& store, std::string_view id) {
  std::optional<Screen> screen = store.find(id);
  if (!screen) throw CommandError("Écran introuvable.");
  return std::move(*screen);
}

Json user_json(const std::optional<std::string>& user) { return user ? Json(*user) : Json(nullptr); }

bj::object media_view(std::uint64_t id, const QueuedMedia& media, const Screen& screen) {
  bj::object view;
  view["id"] = id;
  view["kind"] = media_kind_name(media.play.kind);
  auto item =
      std::find_if(screen.items.begin(), screen.items.end(), [&](const Item& i) { return i.id == media.play.item; });
  view["name"] = item == screen.items.end() ? std::string("Média supprimé") : item->name;
  if (item != screen.items.end()) view["trigger"] = json::to_json(item->trigger);
  view["user"] = user_json(media.play.user);
  view["count"] = media.count;
  view["part"] = media.part;
  return view;
}

bj::object gift_view(std::uint64_t id, const std::string& name, const std::optional<std::string>& user,
                     std::uint32_t count) {
  bj::object view;
  view["id"] = id;
  view["kind"] = "cadeau";
  view["name"] = name;
  view["user"] = user_json(user);
  view["count"] = count;
  view["part"] = 0;
  return view;
}

bj::object entry_view(std::uint64_t id, const ScreenQueueItem& entry, const Screen& screen) {
  if (const auto* media = std::get_if<QueuedMedia>(&entry)) return media_view(id, *media, screen);
  const auto& gift = std::get<GiftRequest>(entry);
  return gift_view(id, gift.entry.name, gift.nick, gift.count);
}

// What plays, under the id it had while it waited: the page keeps its row as it starts.
bj::object current_view(std::uint64_t id, const ScreenCurrent& current, const Screen& screen) {
  if (const auto* media = std::get_if<QueuedMedia>(&current)) return media_view(id, *media, screen);
  const auto& gift = std::get<GiftPlay>(current);
  return gift_view(id, gift.gift_name, gift.user, gift.count);
}

// The commands that change screens save a file: they run on the pool for blocking work.
template <class F>
asio::awaitable<Json> on_pool(CommandContext& ctx, F work) {
  co_return answer(co_await async::spawn_blocking(ctx.blocking, std::move(work)));
}

// The screen `id`'s queue, after the screen itself is found.
std::shared_ptr<ScreenQueue> queue_of_screen(const ScreensStore& store, std::string_view id) {
  (void)found_or_throw(store, id);
  return store.find_queue(id);
}

}  // namespace

bj::value queue_view_json(const ScreensStore& store, const Screen& screen) {
  bj::object view;
  view["screen"] = screen.id;
  std::shared_ptr<ScreenQueue> queue = store.find_queue(screen.id);
  std::optional<play_queue::QueuedEntry<ScreenCurrent>> current = queue ? queue->current_entry() : std::nullopt;
  view["current"] = current ? Json(current_view(current->id, current->item, screen)) : Json(nullptr);
  bj::array pending;
  if (queue) {
    for (const auto& entry : queue->front(kViewedEntries)) pending.push_back(entry_view(entry.id, entry.item, screen));
  }
  view["pending"] = std::move(pending);
  const play_queue::QueueCounts counts = queue ? queue->counts() : play_queue::QueueCounts{};
  view["total"] = counts.pending;
  view["dropped"] = counts.dropped;
  view["pages"] = counts.pages;
  return view;
}

void register_screen_commands(commands::CommandTable& table, ScreenCommandDeps deps) {
  auto shared = std::make_shared<const ScreenCommandDeps>(std::move(deps));

  table.add("screens_list", [shared](CommandContext&, const bj::object&) -> asio::awaitable<Json> {
    co_return screens_json(shared->store->list());
  });
  table.add("screens_create", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto name = arg<std::string>(args, "name");
    auto work = [shared, name] { return create_screen(*shared->store, name); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_rename", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto name = arg<std::string>(args, "name");
    auto work = [shared, id, name] { return rename_screen(*shared->store, id, name); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_set_simultaneous", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto on = arg<bool>(args, "on");
    auto work = [shared, id, on] { return set_screen_simultaneous(*shared->store, id, on); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_set_gap", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto gap = arg<std::uint32_t>(args, "gapMs");
    auto work = [shared, id, gap] { return set_screen_gap(*shared->store, id, gap); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_delete", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto work = [shared, id] { return delete_screen(*shared->store, id); };
    co_return co_await on_pool(ctx, std::move(work));
  });

  table.add("screens_update_item", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto screen = arg<std::string>(args, "screen");
    auto item = arg<Item>(args, "item");
    auto work = [shared, screen, item] { return update_screen_item(*shared->store, screen, item); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_delete_item", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto screen = arg<std::string>(args, "screen");
    auto item = arg<std::string>(args, "item");
    auto work = [shared, screen, item] { return delete_screen_item(*shared->store, screen, item); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_move_item", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto screen = arg<std::string>(args, "screen");
    auto item = arg<std::string>(args, "item");
    auto to = arg<std::string>(args, "to");
    auto work = [shared, screen, item, to] { return move_screen_item(*shared->store, screen, item, to); };
    co_return co_await on_pool(ctx, std::move(work));
  });
  table.add("screens_test", [shared](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    auto screen = arg<std::string>(args, "screen");
    auto item = opt_arg<std::string>(args, "item");
    if (auto tested = test_screen_item(*shared->store, screen, item); !tested) throw CommandError(tested.error());
    co_return nullptr;
  });
  table.add("screens_add_effect", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto screen = arg<std::string>(args, "screen");
    auto effect = arg<std::uint64_t>(args, "effectId");
    auto gift = arg<std::uint64_t>(args, "giftId");
    auto work = [shared, screen, effect, gift] {
      return add_effect_item(*shared->store, shared->gift_name, screen, effect, gift, shared->store->now_ms());
    };
    co_return co_await on_pool(ctx, std::move(work));
  });
  // "screens_add_irl" comes with the IRL animation catalogue (its own module).
  // Paths from a page are copied into a served folder: only the main window's pages may ask.
  commands::restrict_file_reading(table, "screens_add_files");
  table.add("screens_add_files", [shared](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto paths = arg<std::vector<std::string>>(args, "paths");
    if (paths.size() > kMaxImportPaths) throw CommandError("50 fichiers au maximum à la fois.");
    auto work = [shared, id, paths] { return add_files_to_screen(*shared->store, id, paths); };
    auto added = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    if (!added) throw CommandError(added.error());
    bj::object out;
    out["screens"] = screens_json(added->screens);
    out["refused"] = json::to_json(added->refused);
    co_return out;
  });

  table.add("screens_queue_status", [shared](CommandContext&, const bj::object&) -> asio::awaitable<Json> {
    bj::array rows;
    for (const ScreensStore::QueueStatus& row : shared->store->queue_status()) {
      bj::object status;
      status["screen"] = row.screen;
      status["pending"] = row.counts.pending;
      status["dropped"] = row.counts.dropped;
      status["pages"] = row.counts.pages;
      rows.push_back(std::move(status));
    }
    co_return rows;
  });
  table.add("screens_queue_view", [shared](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    co_return queue_view_json(*shared->store, found_or_throw(*shared->store, id));
  });
  table.add("screens_clear_queue", [shared](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    std::shared_ptr<ScreenQueue> queue = queue_of_screen(*shared->store, id);
    co_return queue ? queue->clear() : 0;
  });
  table.add("screens_remove_queued", [shared](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    auto id = arg<std::string>(args, "id");
    auto entry = arg<std::uint64_t>(args, "entry");
    std::shared_ptr<ScreenQueue> queue = queue_of_screen(*shared->store, id);
    co_return queue ? queue->remove(entry) : false;
  });
}

}  // namespace trovalen::screens
