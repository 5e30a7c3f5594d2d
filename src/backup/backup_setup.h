// The automatic backups' start-up: the roots, "backup.json", the schedule on the runtime and the
// exit entry that stops a run in progress.
#pragma once

#include "backup/backup_state.h"

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::backup {

// Builds the backup context (never fails: a damaged "backup.json" is only logged), starts the
// schedule when the start-up has a runtime, and adds the exit entry. The forced backup before a
// TIK360 import reaches the context through the application state.
[[nodiscard]] std::shared_ptr<BackupContext> setup_backup(StartupContext& ctx);

}  // namespace trovalen::backup
