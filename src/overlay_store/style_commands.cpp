#include "overlay_store/style_commands.h"

#include "base/clock.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_store/builtin_templates.h"
#include "overlay_store/store.h"
#include "overlay_store/styles_store.h"

namespace trovalen::overlay_store {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using Object = boost::json::object;

template <class T>
T or_fail(std::expected<T, std::string> result) {
  if (!result) throw commands::CommandError(result.error());
  return std::move(*result);
}

}  // namespace

void register_style_commands(commands::CommandTable& table, const StyleCommandDeps& deps) {
  table.add("overlay_styles_list", [styles = deps.styles](CommandContext&, const Object&) -> asio::awaitable<Json> {
    co_return write_saved_styles(*styles->snapshot());
  });
  table.add("overlay_templates_list", [](CommandContext&, const Object&) -> asio::awaitable<Json> {
    boost::json::array list;
    for (const StyleTemplate& entry : builtin_templates()) list.push_back(write_style_template(entry));
    co_return list;
  });
  table.add(
      "overlay_styles_save",
      [styles = deps.styles, clock = deps.clock](CommandContext&, const Object& args) -> asio::awaitable<Json> {
        auto name = commands::arg<std::string>(args, "name");
        auto design = commands::arg<std::uint8_t>(args, "design");
        const Json* style = args.if_contains("style");
        if (!style) throw commands::ArgumentError::missing_key("style");
        co_return write_saved_style(or_fail(styles->save(name, design, parse_overlay_style(*style), clock->now_ms())));
      });
  table.add("overlay_styles_rename",
            [styles = deps.styles](CommandContext&, const Object& args) -> asio::awaitable<Json> {
              auto id = commands::arg<std::string>(args, "id");
              auto name = commands::arg<std::string>(args, "name");
              co_return write_saved_style(or_fail(styles->rename(id, name)));
            });
  table.add("overlay_styles_delete",
            [styles = deps.styles](CommandContext&, const Object& args) -> asio::awaitable<Json> {
              auto id = commands::arg<std::string>(args, "id");
              if (auto removed = styles->remove(id); !removed) throw commands::CommandError(removed.error());
              co_return nullptr;
            });
  table.add(
      "overlay_styles_apply_all",
      [styles = deps.styles, instances = deps.instances](CommandContext&, const Object& args) -> asio::awaitable<Json> {
        auto id = commands::arg<std::string>(args, "id");
        const std::size_t count = or_fail(apply_style_to_all(*styles, *instances, id));
        instances->publish_changed();
        co_return count;
      });
}

}  // namespace trovalen::overlay_store
