// The commands of the gift animations' settings page.
#pragma once

#include "gift_fx/settings.h"

#include <boost/json/value.hpp>

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::gift_fx {

struct GiftFxState;

// The global settings of gift_fx_set_settings: an object, or an array of six to eight values in
// the order enabled, min_coins, sound, volume, queue_limit, caption, silent_sound, silent_volume.
// A missing required key or a value of another kind is an argument error.
[[nodiscard]] FxGlobal read_fx_global(const boost::json::value& settings);

void register_gift_fx_commands(commands::CommandTable& table, std::shared_ptr<GiftFxState> state);

}  // namespace trovalen::gift_fx
