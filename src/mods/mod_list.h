// The mods screen's list: for each mod-capable game where it is installed and how it was found,
// whether it and its companion run, what the application started for it, its mod's versions and
// whether its build is verified; and the mod versions' reading and order.
#pragma once

#include "mods/mods_state.h"
#include "orchestrator/dispatch_records.h"
#include "orchestrator/game_router.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/array.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::mods {

// A mod version: "v" optional, 1 to 32 characters of decimal numbers separated by dots.
[[nodiscard]] std::optional<std::vector<std::uint64_t>> parse_mod_version(std::string_view text);

// Whether `latest` is greater than `installed` (missing parts count as 0); false when either does
// not read.
[[nodiscard]] bool mod_update_available(std::string_view installed, std::string_view latest);

// What each game's transport last observed of the game, once the router exists.
using ReachabilityLookup = std::function<std::optional<orchestrator::Reachability>(const std::string& game)>;

// The records, one per game in list order (blocking: detection and Steam files); `reachable` is
// left unknown.
[[nodiscard]] boost::json::array collect_mod_list(ModsState& mods, const ProcessSnapshot& snapshot,
                                                  const orchestrator::LastDispatches* last_dispatches);

// The whole list: a new process list (waited for at most 5 s), the records on the blocking pool,
// then each game's reachability.
[[nodiscard]] boost::asio::awaitable<boost::json::array> list_mods(
    std::shared_ptr<ModsState> mods, std::shared_ptr<orchestrator::LastDispatches> last_dispatches,
    ReachabilityLookup reachability);

}  // namespace trovalen::mods
