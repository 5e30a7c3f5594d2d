// The analytics import commands: backstage_preview reads an export and shows, row by row, the
// recorded live it pairs with; backstage_apply reads it again and writes the paired rows'
// impressions and views into the lives (keeping or replacing what a live holds, as the streamer
// chose), leaving the writing to the history's saves.
#pragma once

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::history {

class HistoryStore;

void register_backstage_commands(commands::CommandTable& table, std::shared_ptr<HistoryStore> history);

}  // namespace trovalen::history
