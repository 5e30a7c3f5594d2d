#include "overlay_store/export_commands.h"

#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "overlay_store/export.h"
#include "overlay_store/store.h"

namespace trovalen::overlay_store {

namespace asio = boost::asio;
using commands::CommandContext;
using Object = boost::json::object;

void register_export_commands(commands::CommandTable& table, const InstanceCommandDeps& deps) {
  commands::restrict_file_writing(table, "overlays_export");
  table.add("overlays_export", [store = deps.store](CommandContext& ctx, const Object& args) -> asio::awaitable<Json> {
    auto id = commands::arg<std::string>(args, "id");
    auto file = commands::chosen_file(ctx, commands::arg<std::string>(args, "path"));
    if (!file) throw commands::CommandError(file.error());
    auto work = [&store, &id, &file] { return export_overlay_file(*store, id, *file); };
    auto written = co_await async::spawn_blocking(ctx.blocking, std::move(work));
    if (!written) throw commands::CommandError(written.error());
    co_return nullptr;
  });
  commands::restrict_file_reading(table, "overlays_import");
  table.add("overlays_import",
            [store = deps.store, clock = deps.clock](CommandContext& ctx, const Object& args) -> asio::awaitable<Json> {
              std::filesystem::path path(commands::arg<std::string>(args, "path"));
              auto work = [&store, &clock, &path] { return import_overlay_file(*store, path, clock->now_ms()); };
              auto imported = co_await async::spawn_blocking(ctx.blocking, std::move(work));
              if (!imported) throw commands::CommandError(imported.error());
              store->publish_changed();
              co_return write_overlay_instance(*imported);
            });
}

}  // namespace trovalen::overlay_store
