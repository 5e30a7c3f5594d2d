#include "catalog/catalog_commands.h"

#include "catalog/reading.h"
#include "commands/command_table.h"

#include <boost/json/array.hpp>

namespace trovalen::catalog {

Json catalog_list_json(std::span<const GameCatalog> builtin, const CatalogStore& store) {
  boost::json::array list;
  for (const auto& entry : listed_catalogs(builtin, store)) list.push_back(to_json(entry));
  return list;
}

void register_catalog_commands(commands::CommandTable& table, CatalogCommandDeps deps) {
  table.add("get_catalogs",
            [deps](commands::CommandContext&, const boost::json::object&) -> boost::asio::awaitable<Json> {
              co_return catalog_list_json(*deps.builtin, *deps.store);
            });
}

}  // namespace trovalen::catalog
