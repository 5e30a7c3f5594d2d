#include "top_boards/preview_commands.h"

#include "base/json_mapping.h"
#include "commands/command_table.h"
#include "commands/shared_helpers.h"
#include "top_boards/preview_board.h"

#include <array>
#include <string_view>

namespace trovalen::top_boards {
namespace {

using commands::Json;

constexpr std::array<std::string_view, 3> kSimulationNames = {"gift", "combo", "likes"};

// The kind as its name, or as an object whose one key is the name (with null); anything else is
// refused before the board is touched.
PreviewSimulation simulation_arg(const boost::json::object& args) {
  constexpr std::string_view kExpected = "« gift », « combo » ou « likes »";
  const auto name = commands::kind_name_arg(args, "kind", kExpected);
  if (!name) {
    if (!args.contains("kind")) throw commands::ArgumentError::missing_key("kind");
    throw commands::ArgumentError("kind", json::kind_mismatch(kExpected, nullptr));
  }
  for (std::size_t i = 0; i < kSimulationNames.size(); ++i)
    if (kSimulationNames[i] == *name) return static_cast<PreviewSimulation>(i);
  throw commands::ArgumentError("kind", json::unknown_value(*name, kSimulationNames).message);
}

}  // namespace

void register_top_board_commands(commands::CommandTable& table, std::shared_ptr<StatsPreviewBoard> board) {
  table.add("overlay_simulate",
            [board](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<Json> {
              simulate_preview(*board, simulation_arg(args));
              co_return nullptr;
            });
  table.add("overlay_preview_clear",
            [board](commands::CommandContext&, const boost::json::object&) -> boost::asio::awaitable<Json> {
              clear_preview(*board);
              co_return nullptr;
            });
}

}  // namespace trovalen::top_boards
