// The statistics commands: the reset of one period's boards (reset_stats), and over the lives
// history the overview of a period, the boost mark of a live, the lives of a period, the detail
// of one live and the top donors of a period. Each history command works on its own snapshot of
// the lives on the pool for blocking work; today's date comes from the day clock.
#pragma once

#include <memory>

namespace trovalen {
class DayClock;
}
namespace trovalen::commands {
class CommandTable;
}
namespace trovalen::history {
class HistoryStore;
}

namespace trovalen::stats {

class StatsStore;

struct StatsCommandDeps {
  std::shared_ptr<StatsStore> stats;               // none: reset_stats is not registered
  std::shared_ptr<history::HistoryStore> history;  // none: the history commands are not registered
  std::shared_ptr<const DayClock> dates;
};

void register_stats_commands(commands::CommandTable& table, StatsCommandDeps deps);

}  // namespace trovalen::stats
