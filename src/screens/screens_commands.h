// The screens' commands: the screens and their items (answered with the whole list as
// committed), media files brought in, tests, and the play queues watched and emptied.
#pragma once

#include "screens/editing.h"
#include "screens/play.h"

#include <boost/json/value.hpp>

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::screens {

class ScreensStore;

struct ScreenCommandDeps {
  std::shared_ptr<ScreensStore> store;
  GiftNameOf gift_name;  // none: gifts are named "#<id>"
};

// The contents of one screen's queue as `screens_queue_view` answers it: the running play, the
// first 100 waiting entries, their total and the queue's counters. Media entries are named from
// `screen`'s items ("Média supprimé" for an item that is gone).
[[nodiscard]] boost::json::value queue_view_json(const ScreensStore& store, const Screen& screen);

void register_screen_commands(commands::CommandTable& table, ScreenCommandDeps deps);

}  // namespace trovalen::screens
